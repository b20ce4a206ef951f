#pragma once
// The mail and fax clips: the template language that fills a text with the
// values of one contact, and how a program setting becomes something to
// start. Texts are Windows-1252 bytes.
#include "store/Contact.h"

#include <functional>
#include <string>
#include <vector>

namespace karvel {

// A dollar sign followed by a rising run of the digits 1..6 stands for the
// contact's Name (1, reordered when givenNameFirst), Company (2), Phone (3),
// Fax (4), EMail (5) and Address (6). The dollar sign itself is never copied;
// any other character is.
std::string ExpandTemplate(const std::string& tmpl, const Contact&, bool givenNameFirst);
// The same, with every inserted value passed through `encode` first.
std::string ExpandTemplate(const std::string& tmpl, const Contact&, bool givenNameFirst,
                           const std::function<std::string(const std::string&)>& encode);

// "Surname Given" becomes "Given Surname": the words after the first space,
// run together, then one space, then the first word.
std::string ReorderName(const std::string& name);

// A program setting split at its first space. Without a space the whole
// setting is the program and there are no parameters.
struct ProgramSetting
{
    std::string Program;
    std::string Parameters;
    bool HasSpace = false;
};
ProgramSetting SplitProgramSetting(const std::string& setting);

// Splits a parameter text into arguments: blanks separate them, double
// quotes group blanks into one argument, and three double quotes in a row
// stand for one literal double quote.
std::vector<std::string> SplitCommandLine(const std::string& command);

// The scheme of an address such as "mailto:..." or "https://...", in lower
// case, or empty when the text does not start with one. A single letter
// before the colon is not taken for a scheme.
std::string UrlScheme(const std::string& text);

// Every byte but the letters, digits, "-._~" and "@" as %XX, after turning
// the Windows-1252 text into UTF-8. Such a value cannot add a field, a
// recipient or a path step to an address.
std::string PercentEncodeValue(const std::string& ansi);

// What a clip command starts, built so that no contact value can add, remove
// or split an argument or pick the program to run.
struct ClipLaunch
{
    enum class Kind {
        // Program named by the setting alone (values can only be in the
        // arguments): an executable, an address or a document.
        Program,
        // The setting's own address with the values inserted percent-encoded;
        // opened by the desktop.
        Address,
        // A document whose name holds values; opened by the desktop, never run.
        Document,
        // Values would name the program, leave the document's folder,
        // begin an argument with "-", where the program would take an option,
        // or add a key to an argument that is a list of key=value pairs.
        Refused,
    };
    Kind kind = Kind::Program;
    std::string Program;                // as the failure message names it
    std::string Target;                 // what is started or opened
    std::vector<std::string> Arguments; // each expanded on its own
    std::string Reason;                 // why a launch is refused, for the user
};
ClipLaunch BuildClipLaunch(const std::string& programSetting, const Contact&, bool givenNameFirst);

} // namespace karvel
