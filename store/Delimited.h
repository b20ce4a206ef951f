#pragma once
// Comma- and tab-separated text files. Errors throw FileError.
#include "store/ContactList.h"
#include "store/StatusLine.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace karvel {

// Appends one contact per non-empty line.
void ImportDelimitedFile(ContactList&, const std::string& path, char separator, StatusLine&);
// The same, reading the file in windows of `windowBytes` (which grow for a
// longer line), so that tests can make lines cross windows.
void ImportDelimitedFile(ContactList&, const std::string& path, char separator, StatusLine&,
                         std::size_t windowBytes);
// Writes the header line and one line per contact, replacing the file only
// once the new content is complete.
void ExportDelimitedFile(const ContactList&, const std::string& path, char separator, StatusLine&);

// The seven values of one line: Name, Company, Address, Phone, Fax, EMail, Notes.
std::array<std::string, 7> SplitDelimitedLine(std::string_view line, char separator);

} // namespace karvel
