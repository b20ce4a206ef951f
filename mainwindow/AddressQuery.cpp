#include "mainwindow/AddressQuery.h"

#include "settings/Settings.h"
#include "store/AnsiText.h"
#include "store/FileError.h"
#include "store/PhonebookFile.h"
#include "store/StatusLine.h"

#include <sys/stat.h>

namespace karvel {
namespace {

bool Holds(const std::string& field, const std::string& foldedText)
{
    if (field.size() < foldedText.size())
        return false;
    std::string folded = field;
    for (char& c : folded)
        c = static_cast<char>(FoldAsciiUpper(static_cast<unsigned char>(c)));
    return folded.find(foldedText) != std::string::npos;
}

// A tab or a line break inside a field would split the line for the mail
// program; every control character becomes a blank.
std::string Column(const std::string& ansi)
{
    std::string text = AnsiToUtf8(ansi);
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 32 || c == 127)
            c = ' ';
    return text;
}

} // namespace

bool QueryMatches(const Contact& contact, const std::string& ansiText)
{
    if (ansiText.empty())
        return false;
    std::string folded = ansiText;
    for (char& c : folded)
        c = static_cast<char>(FoldAsciiUpper(static_cast<unsigned char>(c)));
    return Holds(contact.Name, folded) || Holds(contact.Company, folded) ||
           Holds(contact.EMail, folded);
}

int WriteQueryAnswer(const ContactList& contacts, const std::string& utf8Text, std::ostream& out)
{
    out << QueryFirstLine << '\n';
    const std::string text = Utf8ToAnsi(utf8Text);
    // A character the phone book's code page lacks can be in no contact.
    if (AnsiToUtf8(text) != utf8Text)
        return 0;
    int matches = 0;
    for (int i = 0; i < contacts.Count(); ++i) {
        const Contact& c = contacts.At(i);
        if (!QueryMatches(c, text))
            continue;
        out << Column(c.EMail) << '\t' << Column(c.Name) << '\t' << Column(c.Company) << '\n';
        ++matches;
    }
    return matches;
}

int RunAddressQuery(const std::string& utf8Text, const std::string& phonebookPath,
                    const std::string& settingsPath, std::ostream& out, std::ostream& err)
{
    ContactList contacts;
    struct stat info
    {
    };
    if (::stat(phonebookPath.c_str(), &info) == 0) {
        Settings settings;
        WindowRecord window;
        LoadSettingsFile(settingsPath, settings, window);
        NoStatusLine quiet;
        try {
            // Only read, never written back, so a layout that is a guess
            // needs no one's yes here.
            if (RecognisePhonebookLayout(phonebookPath, settings.NeedRefresh).Layout ==
                PhonebookLayout::Version1)
                ConvertPhonebook(contacts, phonebookPath, quiet);
            else
                LoadPhonebook(contacts, phonebookPath, quiet);
        } catch (const FileError& e) {
            err << "karvel: " << phonebookPath << ": " << e.what() << '\n';
            return 2;
        }
    }
    const int matches = WriteQueryAnswer(contacts, utf8Text, out);
    out.flush();
    return matches > 0 ? 0 : 1;
}

} // namespace karvel
