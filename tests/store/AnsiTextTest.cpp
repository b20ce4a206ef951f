// The Windows-1252 text of every stored field, to and from Unicode.
#include "store/AnsiText.h"

#include <gtest/gtest.h>

using namespace karvel;

TEST(AnsiText, EveryByteSurvivesTheRoundTripThroughUnicode)
{
    std::string all;
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        EXPECT_EQ(UnicodeToAnsi(AnsiToUnicode(byte)), b) << b;
        all += static_cast<char>(byte);
    }
    EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(all)), all);
}

TEST(AnsiText, TextsAndCharactersTheCodePageLacks)
{
    const struct
    {
        const char* utf8;
        const char* ansi;
    } cases[] = {
        {"Jos\u00e9 M\u00fcller", "Jos\xE9 M\xFCller"},
        {"\u20ac 5 \u2013 \u201cquoted\u201d", "\x80 5 \x96 \x93quoted\x94"}, // euro, dash, quotes
        {"\u0161\u017e\u0153\u0178", "\x9A\x9E\x9C\x9F"},
        {"\u0142\u00f3d\u017a", "?\xF3"
                                "d?"}, // Polish letters outside the code page
        {"\u4e2d\U0001F600", "??"},    // one '?' per character, not per byte
        {"\u0081\u009d", "\x81\x9D"},  // the unassigned bytes' stand-ins
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToAnsi(c.utf8), c.ansi) << c.utf8;
        if (std::string(c.ansi).find('?') == std::string::npos) {
            EXPECT_EQ(AnsiToUtf8(c.ansi), c.utf8) << c.utf8;
        }
    }
}

TEST(AnsiText, UpperCaseRuleOfTheCodePage)
{
    EXPECT_EQ(AnsiUpper("abc xyz 123"), "ABC XYZ 123");
    // Accented small letters get their capitals, the division sign stays.
    EXPECT_EQ(AnsiUpper("\xE0\xE9\xF6\xF7\xF8\xFE"), "\xC0\xC9\xD6\xF7\xD8\xDE");
    // š œ ž ÿ become Š Œ Ž Ÿ; ß and µ have no capital here.
    EXPECT_EQ(AnsiUpper("\x9A\x9C\x9E\xFF\xDF\xB5"), "\x8A\x8C\x8E\x9F\xDF\xB5");
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        EXPECT_EQ(FoldAsciiUpper(byte), b >= 'a' && b <= 'z' ? b - 32 : b) << b;
    }
}

TEST(AnsiText, MalformedUTF8BecomesOneQuestionMarkPerBadPieceAndIsCounted)
{
    const struct
    {
        const char* what;
        std::string utf8;
        std::string ansi;
        std::size_t replaced;
    } cases[] = {
        {"stray continuation", "a\x80z", "a?z", 1},
        {"cut off at the end", "\xC3\xA9\xC3", "\xE9?", 1},
        {"cut off before ASCII",
         "\xE2\x9C"
         "a",
         "?a", 1},
        {"overlong quote", "\xE0\x80\xA2", "???", 3},
        {"overlong slash", "\xC0\xAF", "??", 2},
        {"surrogate", "\xED\xA0\x80", "???", 3},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "????", 4},
        {"lacking from the code page", "\xC5\x81\xE2\x9C\x93", "??", 2},
        {"all fine", "Zo\xC3\xAB \xE2\x82\xAC", "Zo\xEB \x80", 0},
    };
    for (const auto& c : cases) {
        std::string out = "left over";
        EXPECT_EQ(Utf8ToAnsi(c.utf8, out), c.replaced) << c.what;
        EXPECT_EQ(out, c.ansi) << c.what;
    }
}
