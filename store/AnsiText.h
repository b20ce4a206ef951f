#pragma once
// Windows-1252, the single-byte code page of every stored text. Each byte maps
// to exactly one Unicode character and back, so a round trip through Unicode
// never changes a byte: the five bytes that the code page leaves unassigned
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the control characters of the same
// number.
#include <cstddef>
#include <string>
#include <string_view>

namespace karvel {

// The Unicode character of one code page byte.
char32_t AnsiToUnicode(unsigned char byte);
// The code page byte of a Unicode character, or -1 when the code page lacks it.
int UnicodeToAnsi(char32_t ch);

// Whole texts, to and from UTF-8. A character the code page lacks becomes '?'.
std::string AnsiToUtf8(const std::string& ansi);
std::string Utf8ToAnsi(const std::string& utf8);
// The same into `out`, returning how many characters became '?': those the
// code page lacks and every malformed sequence (one '?' each, the longest
// start of a sequence that could still have been valid taken as one).
std::size_t Utf8ToAnsi(std::string_view utf8, std::string& out);

// The code page's upper-case rule: a..z, the accented small letters
// 0xE0..0xFE except 0xF7, and the few letters of 0x80..0x9F (š œ ž ÿ) become
// their capitals; every other byte is unchanged. ß and µ have no capital here.
unsigned char AnsiUpper(unsigned char byte);
std::string AnsiUpper(const std::string& ansi);

// Folds only the letters a to z to capitals: the rule of case-insensitive
// matching in find and quick find.
inline unsigned char FoldAsciiUpper(unsigned char byte)
{
    return (byte >= 'a' && byte <= 'z') ? static_cast<unsigned char>(byte - 'a' + 'A') : byte;
}

} // namespace karvel
