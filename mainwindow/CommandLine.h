#pragma once
// The program's command line: `karvel [FILE]`, `karvel --query TEXT`,
// `--help` and `--version`. Qt's own options (-platform, -display, ...) are
// taken off by the application object before the window's command line is
// read, so the parse runs twice: once on everything, for the commands that
// need no window, and once on what Qt left.
#include <string>
#include <vector>

namespace karvel {

struct CommandLine
{
    enum class Action { Run, Help, Version, Query, Error };
    Action action = Action::Run;
    std::string QueryText;  // Query
    std::string ImportFile; // Run: the file to import after the load; empty: none
    std::string Error;      // Error: what is wrong, for a line on standard error
};

// `arguments` without the program's name. "--help" or "-h" anywhere wins,
// then "--version"; "--" ends the options.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// What --help and --version print; `phonebookPath` is the running program's.
std::string UsageText(const std::string& phonebookPath, const std::string& settingsPath);
std::string VersionText();

} // namespace karvel
