#pragma once
// Comma- and tab-separated text files. Errors throw FileError.
#include "store/ContactList.h"
#include "store/StatusLine.h"
#include "store/TextForm.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace karvel {

// What an import found besides the contacts it appended.
struct DelimitedImport
{
    int Contacts = 0;                 // appended to the list
    bool HeaderSkipped = false;       // the first line was the export's header
    TextForm Form;                    // how the file was written
    long long ReplacedCharacters = 0; // characters the code page lacks, now '?'
    int ContactsWithReplacements = 0; // contacts holding such a '?'
    int LongContacts = 0;             // contacts holding a text longer than its field keeps
};

// Appends one contact per non-empty line. A first line that is exactly the
// header of an export is no contact.
DelimitedImport ImportDelimitedFile(ContactList&, const std::string& path, char separator,
                                    StatusLine&);
// The same, reading the file in windows of `windowBytes` (which grow for a
// longer line), so that tests can make lines cross windows.
DelimitedImport ImportDelimitedFile(ContactList&, const std::string& path, char separator,
                                    StatusLine&, std::size_t windowBytes);
// Writes the header line and one line per contact, replacing the file only
// once the new content is complete.
void ExportDelimitedFile(const ContactList&, const std::string& path, char separator, StatusLine&);

// The first line of every export, without its line end.
inline constexpr std::string_view DelimitedHeader = "Name,Company,Address,Phone,Fax,EMail,Notes";

// The seven values of one line: Name, Company, Address, Phone, Fax, EMail,
// Notes. Inside quotes, two quotes in a row stand for one.
std::array<std::string, 7> SplitDelimitedLine(std::string_view line, char separator);

} // namespace karvel
