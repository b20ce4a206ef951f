#include "store/AnsiText.h"

#include <array>

namespace karvel {
namespace {

// Bytes 0x80..0x9F; the rest of the code page equals Latin-1.
constexpr std::array<char32_t, 32> HighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

char32_t AnsiToUnicode(unsigned char byte)
{
    if (byte >= 0x80 && byte <= 0x9F)
        return HighControls[byte - 0x80];
    return byte;
}

int UnicodeToAnsi(char32_t ch)
{
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF))
        return static_cast<int>(ch);
    for (int i = 0; i < 32; ++i)
        if (HighControls[i] == ch)
            return 0x80 + i;
    return -1;
}

std::string AnsiToUtf8(const std::string& ansi)
{
    std::string out;
    out.reserve(ansi.size() + ansi.size() / 4);
    for (unsigned char b : ansi)
        AppendUtf8(out, AnsiToUnicode(b));
    return out;
}

std::string Utf8ToAnsi(const std::string& utf8)
{
    std::string out;
    out.reserve(utf8.size());
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* end = p + utf8.size();
    while (p < end) {
        char32_t c = *p;
        int extra = 0;
        if (c >= 0xF0 && c <= 0xF4) {
            c &= 0x07;
            extra = 3;
        } else if (c >= 0xE0 && c <= 0xEF) {
            c &= 0x0F;
            extra = 2;
        } else if (c >= 0xC2 && c <= 0xDF) {
            c &= 0x1F;
            extra = 1;
        } else if (c >= 0x80) {
            out += '?'; // a stray continuation or invalid lead byte
            ++p;
            continue;
        }
        ++p;
        bool valid = true;
        for (int k = 0; k < extra; ++k) {
            if (p >= end || (*p & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            c = (c << 6) | (*p++ & 0x3F);
        }
        int byte = valid ? UnicodeToAnsi(c) : -1;
        out += byte < 0 ? '?' : static_cast<char>(byte);
    }
    return out;
}

unsigned char AnsiUpper(unsigned char b)
{
    if (b >= 'a' && b <= 'z')
        return static_cast<unsigned char>(b - 32);
    if (b >= 0xE0 && b <= 0xFE && b != 0xF7)
        return static_cast<unsigned char>(b - 32);
    switch (b) {
    case 0x9A: return 0x8A; // š
    case 0x9C: return 0x8C; // œ
    case 0x9E: return 0x8E; // ž
    case 0xFF: return 0x9F; // ÿ
    }
    return b;
}

std::string AnsiUpper(const std::string& ansi)
{
    std::string out = ansi;
    for (char& c : out)
        c = static_cast<char>(AnsiUpper(static_cast<unsigned char>(c)));
    return out;
}

} // namespace karvel
