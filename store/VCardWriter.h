#pragma once
// Writes vCard 3.0 text: CR LF line ends, lines folded at 75 octets without
// splitting a UTF-8 character.
#include "store/VCardReader.h"

#include <string>
#include <vector>

namespace karvel {

// Appends one card: BEGIN, VERSION:3.0, the properties in their order, END.
void AppendVCard(std::string& out, const std::vector<VCardProperty>& properties);

// Appends one property line, folded. Parameter values holding a comma,
// semicolon or colon are quoted.
void AppendVCardLine(std::string& out, const VCardProperty& property);

// The longest line, in octets, line break not counted.
inline constexpr std::size_t VCardLineOctets = 75;

} // namespace karvel
