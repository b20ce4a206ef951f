// The sort keys made from per-byte tables against ICU's own keys of the same
// collation: sorted by either, the same texts must come out in the same
// order, with the same ties.
#include "mainwindow/Collation.h"
#include "mainwindow/ByteCollation.h"

#include <gtest/gtest.h>
#include <unicode/coll.h>
#include <unicode/tblcoll.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace karvel {
namespace {

std::string Escaped(const std::string& text)
{
    std::string out;
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return "\"" + out + "\"";
}

int Sign(const std::string& a, const std::string& b)
{
    const int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// Sorts the texts by ICU's keys, then checks that the byte keys rise exactly
// where ICU's rise and are equal exactly where ICU's are: the two orders are
// then the same, ties included.
void ExpectSameOrder(const std::string& what, const std::vector<std::string>& texts,
                     const std::vector<std::string>& icuKeys,
                     const std::vector<std::string>& tableKeys)
{
    for (std::size_t k = 0; k < texts.size(); ++k)
        ASSERT_EQ(tableKeys[k].find('\0'), std::string::npos) << what << " " << Escaped(texts[k]);
    std::vector<std::size_t> order(texts.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return icuKeys[a] < icuKeys[b]; });
    int failures = 0;
    for (std::size_t k = 1; k < order.size() && failures < 10; ++k) {
        const std::size_t a = order[k - 1], b = order[k];
        const int byIcu = Sign(icuKeys[a], icuKeys[b]);
        const int byTables = Sign(tableKeys[a], tableKeys[b]);
        if (byIcu != byTables) {
            ++failures;
            ADD_FAILURE() << what << ": " << Escaped(texts[a]) << " / " << Escaped(texts[b])
                          << " ICU " << byIcu << ", tables " << byTables;
        }
    }
}

void ExpectOrderOfIcu(const std::string& locale, const std::vector<std::string>& texts)
{
    const Collation fast(locale), icu(locale, Collation::Keys::Icu);
    ASSERT_FALSE(icu.HasByteKeys());
    std::vector<std::string> icuKeys, tableKeys;
    for (const std::string& t : texts) {
        icuKeys.push_back(icu.SortKey(t));
        tableKeys.push_back(fast.SortKey(t));
    }
    ExpectSameOrder(locale, texts, icuKeys, tableKeys);
}

class CollationByteKeys : public testing::TestWithParam<const char*>
{
};

TEST_P(CollationByteKeys, EveryTextOfOneAndTwoBytes)
{
    std::vector<std::string> texts;
    for (int a = 1; a < 256; ++a) {
        texts.emplace_back(1, static_cast<char>(a));
        for (int b = 1; b < 256; ++b)
            texts.push_back({static_cast<char>(a), static_cast<char>(b)});
    }
    ExpectOrderOfIcu(GetParam(), texts);
}

// Names as people type them: mostly letters of both cases, accented ones,
// blanks, digits, the ignorable hyphen and apostrophes, and now and then any
// byte of 0x80-0x9F or of the rest of the code page.
TEST_P(CollationByteKeys, RandomTexts)
{
    const std::string lower = "abcdefghijklmnopqrstuvwxyz";
    const std::string upper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string accented;
    for (int b = 0xC0; b <= 0xFF; ++b)
        if (b != 0xD7 && b != 0xF7)
            accented += static_cast<char>(b);
    const std::string marks = " 0123456789-'\x92\xB7";
    std::string high, any;
    for (int b = 0x80; b <= 0x9F; ++b)
        high += static_cast<char>(b);
    for (int b = 1; b < 256; ++b)
        any += static_cast<char>(b);
    const struct
    {
        const std::string* bytes;
        int weight;
    } groups[] = {{&lower, 40}, {&upper, 15}, {&accented, 20}, {&marks, 15}, {&high, 6}, {&any, 4}};

    std::mt19937 random(20240611);
    std::vector<std::string> texts;
    for (int n = 0; n < 100000; ++n) {
        std::string text;
        for (int length = static_cast<int>(random() % 13); length > 0; --length) {
            int pick = static_cast<int>(random() % 100);
            for (const auto& g : groups) {
                if (pick < g.weight) {
                    text += (*g.bytes)[random() % g.bytes->size()];
                    break;
                }
                pick -= g.weight;
            }
        }
        texts.push_back(text);
    }
    ExpectOrderOfIcu(GetParam(), texts);
}

// Long texts of one plain letter with a few other characters among them,
// past what a key is built in on the stack.
TEST_P(CollationByteKeys, LongTexts)
{
    const std::string others[] = {"A", "\xE1", "\xC1", "b", "-", "\xB7", "ch", "aa"};
    std::mt19937 random(7);
    std::vector<std::string> texts;
    for (int n = 0; n < 3000; ++n) {
        std::string text(random() % 400, 'a');
        for (int k = static_cast<int>(random() % 4); k > 0 && !text.empty(); --k)
            text.insert(random() % text.size(), others[random() % std::size(others)]);
        texts.push_back(text);
    }
    ExpectOrderOfIcu(GetParam(), texts);
}

// hu_HU and fr_CA are left to ICU (see FallsBackWhereTablesCannotFollow);
// there the comparison checks only that the fallback is whole.
INSTANTIATE_TEST_SUITE_P(Locales, CollationByteKeys,
                         testing::Values("C", "en_US", "de_DE", "sv_SE", "fr_FR", "da_DK", "es_ES",
                                         "cs_CZ", "pl_PL", "hu_HU", "fr_CA"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

TEST(Collation, FallsBackWhereTablesCannotFollow)
{
    const struct
    {
        const char* locale;
        bool tables;
    } cases[] = {
        {"C", true},      {"en_US", true},
        {"sv_SE", true},  {"da_DK", true}, // aa, a contraction of two
        {"cs_CZ", true},                   // ch
        {"hu_HU", false},                  // dzs, ggy: contractions of three
        {"fr_CA", false},                  // accents compared from the end
        {"ru_RU", false},                  // Cyrillic reordered before Latin
    };
    for (const auto& c : cases) {
        const Collation collation(c.locale);
        EXPECT_EQ(collation.HasByteKeys(), c.tables) << c.locale;
        const Collation copy = collation;
        EXPECT_EQ(copy.HasByteKeys(), c.tables) << c.locale;
        EXPECT_FALSE(Collation(c.locale, Collation::Keys::Icu).HasByteKeys()) << c.locale;
    }
}

// Contractions and prefix contexts, from ICU's rules for a locale (keywords
// kept, which Collation's locale names drop) plus a few of our own, with the
// settings Collation gives its collator. Where tables are made, they follow
// ICU over every text of up to four of the characters involved.
TEST(Collation, TablesLeaveLongAndOverlappingContextsToIcu)
{
    const struct
    {
        const char* locale;
        const char16_t* rules;
        bool tables;
    } cases[] = {
        {"root", u"", true},                      // the middle dot after l
        {"root", u"&c<ch<<<Ch<<<CH", true},       // a contraction of two
        {"root", u"&z<b|c", true},                // c after b, apart from other pairs
        {"root", u"&z<bc &z<cb", true},           // contractions may chain
        {"root", u"&a<<b<<c<<h<<l<<z", true},     // more accents than fit half a byte
        {"root", u"&c<cch", false},               // a contraction of three
        {"root", u"&z<ab|c", false},              // a prefix of two
        {"root", u"&z<bl", false},                // ends with the l before a middle dot
        {"root", u"&z<l|b &z<bc", false},         // b after l, and b starts a contraction
        {"es@collation=traditional", u"", false}, // ll overlaps the l before a middle dot
    };
    const std::string alphabet = "abchlzCHL\xB7";
    std::vector<std::string> texts = {""};
    for (std::size_t from = 0, length = 1; length <= 4; ++length) {
        const std::size_t to = texts.size();
        for (std::size_t k = from; k < to; ++k)
            for (char c : alphabet)
                texts.push_back(texts[k] + c);
        from = to;
    }
    for (const auto& c : cases) {
        std::string what = c.locale;
        icu::UnicodeString(c.rules).toUTF8String(what += " ");
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> base(
            icu::Collator::createInstance(icu::Locale::createFromName(c.locale), status));
        ASSERT_TRUE(U_SUCCESS(status)) << what;
        icu::UnicodeString rules = dynamic_cast<icu::RuleBasedCollator&>(*base).getRules();
        rules += icu::UnicodeString(c.rules);
        UParseError parseError{};
        icu::UnicodeString reason;
        icu::RuleBasedCollator collator(rules, parseError, reason, status);
        collator.setStrength(icu::Collator::TERTIARY);
        collator.setAttribute(UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, status);
        collator.setAttribute(UCOL_CASE_FIRST, UCOL_LOWER_FIRST, status);
        ASSERT_TRUE(U_SUCCESS(status)) << what;
        const auto tables = ByteCollation::Make(collator);
        EXPECT_EQ(tables != nullptr, c.tables) << what;
        if (!tables)
            continue;
        std::vector<std::string> icuKeys, tableKeys;
        for (const std::string& t : texts) {
            icu::UnicodeString text;
            for (unsigned char b : t)
                text.append(static_cast<UChar32>(b)); // Latin-1 here, as in Windows-1252
            const int32_t length = collator.getSortKey(text, nullptr, 0);
            std::string key(static_cast<std::size_t>(length), '\0');
            collator.getSortKey(text, reinterpret_cast<uint8_t*>(key.data()), length);
            key.pop_back(); // ICU's terminating zero
            icuKeys.push_back(key);
            tableKeys.emplace_back();
            tables->AppendSortKey(t, tableKeys.back());
        }
        ExpectSameOrder(what, texts, icuKeys, tableKeys);
    }
}

} // namespace
} // namespace karvel
