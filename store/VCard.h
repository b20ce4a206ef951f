#pragma once
// vCard files: the contacts of other address books in, the phone book out.
// File errors throw FileError.
#include "store/ContactList.h"
#include "store/StatusLine.h"

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>

namespace karvel {

struct VCardImport
{
    int Added = 0;
    // Contacts with at least one character the phone book cannot store,
    // which became '?'.
    int WithReplacedCharacters = 0;
};

// A file that holds no vCard at all; what() is a sentence for the user.
class NoVCardError : public std::runtime_error
{
public:
    NoVCardError() : std::runtime_error("The file holds no vCard.") {}
};

// Appends one contact per vCard in the file. Throws FileError on a file
// error, and NoVCardError when the file holds no vCard at all.
VCardImport ImportVCardFile(ContactList&, const std::string& path,
                            const std::array<std::string, 15>& categoryNames, StatusLine&);
// The same, reading the file in windows of `windowBytes` (which grow for a
// longer card), each cut into pieces for several threads from a sixteenth of
// that on, so that tests can make cards cross windows and pieces.
VCardImport ImportVCardFile(ContactList&, const std::string& path,
                            const std::array<std::string, 15>& categoryNames, StatusLine&,
                            std::size_t windowBytes);

// Writes every contact, in list order, as vCard 3.0; the old file is
// replaced only once the new one is complete.
void ExportVCardFile(const ContactList&, const std::string& path,
                     const std::array<std::string, 15>& categoryNames, StatusLine&);

// Whether the file's first line that is not blank is BEGIN:VCARD, in any
// letter case. False for a file that cannot be read.
bool IsVCardFile(const std::string& path);

} // namespace karvel
