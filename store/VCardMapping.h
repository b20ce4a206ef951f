#pragma once
// What a vCard means for a contact, and the card a contact makes: the one
// place that decides which property fills which field, shared by the file
// import and export and by anything else that exchanges cards.
#include "store/Contact.h"
#include "store/VCardReader.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace karvel {

// The contact a card describes, its texts in Windows-1252 and uncut. Sets
// `replacedCharacters` when a character of a text it took had to become '?'
// (otherwise leaves it as it was). `categoryNames` are the fifteen captions.
Contact ContactFromVCard(const VCard& card, const std::array<std::string, 15>& categoryNames,
                         bool& replacedCharacters);

// Whether ContactFromVCard looks at properties of that name (in capitals);
// a reader may skip all others.
bool IsMappedVCardProperty(std::string_view name);

// The properties of a contact's card, in the order they are written: N, FN,
// ORG, TEL;TYPE=VOICE, TEL;TYPE=FAX, EMAIL;TYPE=INTERNET, ADR;TYPE=WORK,
// NOTE, CATEGORIES. Empty fields are left out (N and FN, which every card
// must have, never are). Values are UTF-8 with their escapes in place.
std::vector<VCardProperty> VCardPropertiesOf(const Contact& contact,
                                             const std::array<std::string, 15>& categoryNames);

// The same into `card`, whose properties are used again (so that writing
// many cards does not allocate for each).
void AssignVCardProperties(const Contact& contact, const std::array<std::string, 15>& categoryNames,
                           std::vector<VCardProperty>& card);

// A Windows-1252 text as the UTF-8 text value of a card: backslash, comma,
// semicolon escaped, each line break (CR LF, CR or LF) written as \n.
std::string EscapeVCardText(std::string_view ansi);
void AppendEscapedVCardText(std::string& out, std::string_view ansi);

} // namespace karvel
