#pragma once
// Text from other programs, in the character set it names, to UTF-8, and
// UTF-8 to the phone book's Windows-1252 with a note of what was lost.
#include <string>
#include <string_view>

namespace karvel {

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool IsUtf8(std::string_view bytes);

// The bytes as UTF-8, read in the named character set: UTF-8, ISO-8859-1,
// Windows-1252 and US-ASCII directly, any other name the ICU converters know
// through them. Without a name, with US-ASCII, with UTF-8 and with a name
// nobody knows, well-formed UTF-8 is taken as it is and anything else as
// Windows-1252, the usual character set of text that is not UTF-8.
std::string ToUtf8(std::string_view bytes, std::string_view charset);
// The same into `out`, which is replaced.
void ToUtf8(std::string_view bytes, std::string_view charset, std::string& out);

// UTF-8 text as Windows-1252, composed first (an "e" followed by a combining
// acute accent is the one character "é"). Each character the code page lacks,
// and each byte that is not well-formed UTF-8, becomes '?' and sets
// `replaced`; otherwise `replaced` is left as it was.
std::string Utf8ToAnsi(std::string_view utf8, bool& replaced);

} // namespace karvel
