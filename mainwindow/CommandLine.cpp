/*
 * Turns the program's arguments into one CommandLine that names a single action, and builds the
 * texts for help and version. Parsing reads the list up to three times: for help, then for the
 * version, then for the query and the file. Each of the first two passes returns at its first
 * match, so a later mistake such as an unknown option goes unreported. Nothing is printed or
 * opened here; the caller acts on the result.
 */
#include "mainwindow/CommandLine.h"

namespace karvel {
namespace {

CommandLine Failed(std::string error)
{
    // A fresh line drops whatever was parsed before the mistake, so an Error never carries a query
    // text or a file.
    CommandLine line;
    line.action = CommandLine::Action::Error;
    line.Error = std::move(error);
    return line;
}

} // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments)
{
    bool options = true;
    for (const std::string& a : arguments) {
        if (a == "--")
            break;
        // The scan does not know which arguments are values: "--query --help" shows the help,
        // while "--query=--help" searches for "--help".
        if (a == "--help" || a == "-h") {
            CommandLine line;
            line.action = CommandLine::Action::Help;
            return line;
        }
    }
    for (const std::string& a : arguments) {
        if (a == "--")
            break;
        if (a == "--version") {
            CommandLine line;
            line.action = CommandLine::Action::Version;
            return line;
        }
    }

    CommandLine line;
    std::vector<std::string> files;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (options && a == "--") {
            options = false;
        } else if (options && (a == "--query" || a.rfind("--query=", 0) == 0)) {
            // The action doubles as the mark that a query was seen, so even an empty "--query="
            // counts as the first.
            if (line.action == CommandLine::Action::Query)
                return Failed("--query is given twice");
            line.action = CommandLine::Action::Query;
            if (a == "--query") {
                if (i + 1 >= arguments.size())
                    return Failed("--query needs a text");
                // Stepping i takes the next argument whatever it looks like: "--query -x" searches
                // for "-x" instead of failing as an unknown option.
                line.QueryText = arguments[++i];
            } else {
                // 8 is the length of "--query=", so "--query=ann" gives "ann".
                line.QueryText = a.substr(8);
            }
        } else if (options && a.size() > 1 && a[0] == '-') {
            return Failed("unknown option " + a);
        } else {
            // A lone "-" lands here too, as does everything after "--", even "--query".
            files.push_back(a);
        }
    }
    if (files.size() > 1)
        return Failed("only one file can be imported at a time");
    if (line.action == CommandLine::Action::Query) {
        if (!files.empty())
            return Failed("--query takes a text and no file");
        return line;
    }
    if (!files.empty())
        line.ImportFile = files.front();
    return line;
}

std::string UsageText(const std::string& phonebookPath, const std::string& settingsPath)
{
    return "Usage: karvel [FILE]\n"
           "       karvel --query TEXT\n"
           "Karvel, a desktop phone book.\n"
           "\n"
           "  FILE          import FILE (.csv or .tsv, or .vcf) once the phone book is\n"
           "                loaded, as Tools > Import would\n"
           "  --query TEXT  print every contact whose name, company or e-mail holds TEXT\n"
           "                (the letters a to z in either case) as a line\n"
           "                EMail<TAB>Name<TAB>Company after a first line \"Searching...\",\n"
           "                the format of the query command of mutt, neomutt and aerc;\n"
           "                exit status 1 when nothing matched. The phone book is read\n"
           "                without the password prompt: the file is not encrypted.\n"
           "  --help        show this help and exit\n"
           "  --version     show the version and exit\n"
           "\n"
           "The phone book is KRV36.KRV beside the program when the program runs from a\n"
           "folder its user may write, else in $XDG_DATA_HOME/karvel (by default\n"
           "~/.local/share/karvel). The settings are in $XDG_CONFIG_HOME/KRV36.INI (by\n"
           "default ~/.config/KRV36.INI).\n"
           "  phone book: " +
           phonebookPath +
           "\n"
           "  settings:   " +
           settingsPath + "\n";
}

std::string VersionText()
{
    return "Karvel 2.00\n";
}

} // namespace karvel
