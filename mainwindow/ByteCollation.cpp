#include "mainwindow/ByteCollation.h"

#include "store/AnsiText.h"

#include <unicode/coleitr.h>
#include <unicode/tblcoll.h>
#include <unicode/ucol.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>
#include <unicode/usetiter.h>

#include <cstring>
#include <map>
#include <set>

namespace karvel {
namespace {

// One collation element as ICU compares it: the primary, the secondary, and
// the tertiary weight with the case bits above it (with lower case first the
// case bits are compared as they stand).
struct Weights
{
    std::uint32_t primary = 0;
    std::uint32_t secondary = 0;
    std::uint32_t tertiary = 0;
};

// The iterator hands out each 64-bit element as two 32-bit halves; the
// second, when there is one, has both top bits of its low byte set.
bool IsContinuation(std::int32_t half)
{
    return (static_cast<std::uint32_t>(half) & 0xC0) == 0xC0;
}

// The elements of `text`, all-zero ones left out. False when the iterator
// gives something that is not a first half followed by at most one second.
bool ElementsOf(icu::CollationElementIterator& it, const icu::UnicodeString& text,
                std::vector<Weights>& elements)
{
    elements.clear();
    UErrorCode status = U_ZERO_ERROR;
    it.setText(text, status);
    std::int32_t half = it.next(status);
    while (U_SUCCESS(status) && half != icu::CollationElementIterator::NULLORDER) {
        if (IsContinuation(half))
            return false;
        const auto first = static_cast<std::uint32_t>(half);
        std::uint32_t second = 0;
        half = it.next(status);
        if (half != icu::CollationElementIterator::NULLORDER && IsContinuation(half)) {
            second = static_cast<std::uint32_t>(half);
            half = it.next(status);
        }
        Weights w;
        w.primary = (first & 0xFFFF0000) | (second >> 16);
        w.secondary = (first & 0xFF00) | ((second >> 8) & 0xFF);
        w.tertiary = ((first & 0xFF) << 8) | (second & 0x3F);
        if (w.primary || w.secondary || w.tertiary)
            elements.push_back(w);
    }
    return U_SUCCESS(status);
}

// The code page bytes of `text`; false when it has a character outside it.
bool AnsiBytes(const icu::UnicodeString& text, std::string& bytes)
{
    bytes.clear();
    for (int32_t i = 0; i < text.length();) {
        const UChar32 c = text.char32At(i);
        const int b = UnicodeToAnsi(static_cast<char32_t>(c));
        if (b < 0)
            return false;
        bytes += static_cast<char>(b);
        i += U16_LENGTH(c);
    }
    return true;
}

// The codes of one level's distinct weights, in the order of the weights,
// from 2 up: 1 separates the levels. Where a secondary or tertiary level has
// no more than 15 weights they are numbered from 1 and two codes fit a byte,
// whose high half is never 0; 0 pads the last byte of an odd count: it sorts
// first, as the end of the level does.
bool NumberWeights(const std::set<std::uint32_t>& weights, int first,
                   std::map<std::uint32_t, std::uint8_t>& codes)
{
    if (weights.size() > static_cast<std::size_t>(256 - first))
        return false;
    int code = first;
    for (std::uint32_t w : weights)
        codes[w] = static_cast<std::uint8_t>(code++);
    return true;
}

// Writes the codes of one level, two to a byte where `pack`.
std::uint8_t* WriteLevel(const std::uint8_t* codes, const std::uint8_t* end, bool pack,
                         std::uint8_t* out)
{
    if (!pack) {
        const auto count = static_cast<std::size_t>(end - codes);
        std::memcpy(out, codes, count);
        return out + count;
    }
    // Eight codes at a time as one number: each pair becomes one byte of a
    // 16-bit lane, and the four low bytes of the lanes are the packed bytes.
    constexpr std::uint64_t Evens = 0x00FF00FF00FF00FFull;
    for (; end - codes >= 8; codes += 8, out += 4) {
        std::uint64_t eight;
        std::memcpy(&eight, codes, 8);
        std::uint64_t lanes = (eight & Evens) << 4 | (eight >> 8 & Evens);
        lanes = (lanes | lanes >> 8) & 0x0000FFFF0000FFFFull;
        lanes = lanes | lanes >> 16;
        const auto packed = static_cast<std::uint32_t>(lanes);
        std::memcpy(out, &packed, 4);
    }
    for (; codes + 1 < end; codes += 2)
        *out++ = static_cast<std::uint8_t>(codes[0] << 4 | codes[1]);
    if (codes != end)
        *out++ = static_cast<std::uint8_t>(codes[0] << 4);
    return out;
}

} // namespace

std::unique_ptr<const ByteCollation> ByteCollation::Make(const icu::RuleBasedCollator& collator)
{
    // The settings the key layout assumes: three levels with case in the
    // third, lower case first, punctuation weighed, secondaries forwards, no
    // script reordering, digits as characters.
    UErrorCode status = U_ZERO_ERROR;
    const bool plain =
        collator.getAttribute(UCOL_STRENGTH, status) == UCOL_TERTIARY &&
        collator.getAttribute(UCOL_CASE_LEVEL, status) == UCOL_OFF &&
        collator.getAttribute(UCOL_CASE_FIRST, status) == UCOL_LOWER_FIRST &&
        collator.getAttribute(UCOL_ALTERNATE_HANDLING, status) == UCOL_NON_IGNORABLE &&
        collator.getAttribute(UCOL_FRENCH_COLLATION, status) == UCOL_OFF &&
        collator.getAttribute(UCOL_NUMERIC_COLLATION, status) == UCOL_OFF;
    if (U_FAILURE(status) || !plain)
        return nullptr;
    UErrorCode reorderStatus = U_ZERO_ERROR;
    if (collator.getReorderCodes(nullptr, 0, reorderStatus) != 0)
        return nullptr;

    // Contractions and prefix contexts made only of code page characters
    // change the weights of neighbouring bytes; the root collation itself
    // gives a middle dot after l its own weight. A pair of two bytes is
    // looked up as one unit with the next byte, which gives ICU's elements as
    // long as the pairs cannot overlap in a way that the greedy lookup would
    // split differently: the byte before a prefix context must not end
    // another pair, and the byte it weighs must not start one. Anything
    // longer is left to ICU.
    icu::UnicodeSet withPrefixes, contractions;
    ucol_getContractionsAndExpansions(collator.toUCollator(), withPrefixes.toUSet(), nullptr, true,
                                      &status);
    ucol_getContractionsAndExpansions(collator.toUCollator(), contractions.toUSet(), nullptr, false,
                                      &status);
    if (U_FAILURE(status))
        return nullptr;
    std::vector<std::string> pairs, prefixed;
    std::string bytes;
    for (icu::UnicodeSetIterator it(withPrefixes); it.next();) {
        if (!it.isString() || !AnsiBytes(it.getString(), bytes))
            continue;
        if (bytes.size() != 2)
            return nullptr;
        pairs.push_back(bytes);
        if (!contractions.contains(it.getString()))
            prefixed.push_back(bytes);
    }
    std::set<char> firsts, seconds;
    for (const std::string& pair : pairs) {
        firsts.insert(pair[0]);
        seconds.insert(pair[1]);
    }
    for (const std::string& pair : prefixed)
        if (seconds.count(pair[0]) || firsts.count(pair[1]))
            return nullptr;
    if (pairs.size() > 0xFFFF - 256)
        return nullptr;

    // Each byte's elements and each pair's, as ICU gives them.
    std::unique_ptr<icu::CollationElementIterator> it(
        collator.createCollationElementIterator(icu::UnicodeString()));
    if (!it)
        return nullptr;
    std::vector<std::vector<Weights>> elements(256 + pairs.size());
    for (int b = 0; b < 256; ++b) {
        const icu::UnicodeString text(
            static_cast<UChar32>(AnsiToUnicode(static_cast<unsigned char>(b))));
        if (!ElementsOf(*it, text, elements[static_cast<std::size_t>(b)]))
            return nullptr;
    }
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        icu::UnicodeString text;
        for (char c : pairs[k])
            text.append(static_cast<UChar32>(AnsiToUnicode(static_cast<unsigned char>(c))));
        if (!ElementsOf(*it, text, elements[256 + k]))
            return nullptr;
    }

    // Only the weights these texts can have are numbered, which is what makes
    // one byte enough for a primary.
    std::set<std::uint32_t> primaries, secondaries, tertiaries;
    for (const auto& unit : elements)
        for (const Weights& w : unit) {
            if (w.primary)
                primaries.insert(w.primary);
            if (w.secondary)
                secondaries.insert(w.secondary);
            if (w.tertiary)
                tertiaries.insert(w.tertiary);
        }
    std::map<std::uint32_t, std::uint8_t> primary, secondary, tertiary;
    const bool packSecondaries = secondaries.size() <= 15;
    const bool packTertiaries = tertiaries.size() <= 15;
    if (!NumberWeights(primaries, 2, primary) ||
        !NumberWeights(secondaries, packSecondaries ? 1 : 2, secondary) ||
        !NumberWeights(tertiaries, packTertiaries ? 1 : 2, tertiary))
        return nullptr;

    std::unique_ptr<ByteCollation> tables(new ByteCollation);
    tables->packSecondaries_ = packSecondaries;
    tables->packTertiaries_ = packTertiaries;
    tables->units_.resize(elements.size());
    for (std::size_t k = 0; k < elements.size(); ++k) {
        Unit& u = tables->units_[k];
        for (const Weights& w : elements[k]) {
            if (w.primary) {
                if (u.primaries == MaxWeights)
                    return nullptr;
                u.primary[u.primaries++] = primary.at(w.primary);
            }
            if (w.secondary) {
                if (u.secondaries == MaxWeights)
                    return nullptr;
                u.secondary[u.secondaries++] = secondary.at(w.secondary);
            }
            if (w.tertiary) {
                if (u.tertiaries == MaxWeights)
                    return nullptr;
                u.tertiary[u.tertiaries++] = tertiary.at(w.tertiary);
            }
        }
    }
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        const auto first = static_cast<unsigned char>(pairs[k][0]);
        const auto second = static_cast<unsigned char>(pairs[k][1]);
        std::uint8_t& row = tables->pairRow_[first];
        if (!row) {
            if (tables->pairs_.size() == 255)
                return nullptr;
            tables->pairs_.emplace_back();
            tables->pairs_.back().fill(0);
            row = static_cast<std::uint8_t>(tables->pairs_.size());
        }
        tables->pairs_[row - 1u][second] = static_cast<std::uint16_t>(256 + k);
        tables->units_[second].endsPair = true;
    }
    return tables;
}

template <bool Pairs>
ByteCollation::Codes ByteCollation::Gather(const unsigned char* text, std::size_t n, Codes at) const
{
    // Whole copies of a unit's codes are stored and the ends moved by their
    // counts: no branch on what a byte is, which cannot be guessed.
    const Unit* const units = units_.data();
    for (std::size_t i = 0; i < n; ++i) {
        const Unit* u = &units[text[i]];
        if constexpr (Pairs) {
            if (const std::uint8_t row = pairRow_[text[i]]; row && i + 1 < n) {
                if (const std::uint16_t pair = pairs_[row - 1u][text[i + 1]]) {
                    u = &units[pair];
                    ++i;
                }
            }
        }
        std::memcpy(at.primary, u->primary, MaxWeights);
        at.primary += u->primaries;
        std::memcpy(at.secondary, u->secondary, MaxWeights);
        at.secondary += u->secondaries;
        std::memcpy(at.tertiary, u->tertiary, MaxWeights);
        at.tertiary += u->tertiaries;
        at.endsPair |= u->endsPair;
    }
    return at;
}

void ByteCollation::AppendSortKey(std::string_view ansi, std::string& out) const
{
    const std::size_t n = ansi.size();
    // Each byte adds at most MaxWeights codes to each level, and whole copies
    // of MaxWeights are stored; the key is never longer than its codes and
    // the two separators.
    const std::size_t level = n * MaxWeights + MaxWeights;
    const std::size_t needed = 3 * level + 2 + 2 * level;
    std::uint8_t stack[2048];
    std::vector<std::uint8_t> heap;
    std::uint8_t* buffer = stack;
    if (needed > sizeof stack) {
        heap.resize(needed);
        buffer = heap.data();
    }
    std::uint8_t* const key = buffer;
    std::uint8_t* const secondaries = key + 3 * level + 2;
    std::uint8_t* const tertiaries = secondaries + level;

    // Most texts hold no byte that ends a pair and are read byte by byte.
    const auto* text = reinterpret_cast<const unsigned char*>(ansi.data());
    const Codes start{key, secondaries, tertiaries, false};
    Codes end = Gather<false>(text, n, start);
    if (end.endsPair && !pairs_.empty())
        end = Gather<true>(text, n, start);

    std::uint8_t* p = end.primary;
    *p++ = 1;
    p = WriteLevel(secondaries, end.secondary, packSecondaries_, p);
    *p++ = 1;
    p = WriteLevel(tertiaries, end.tertiary, packTertiaries_, p);
    out.append(reinterpret_cast<const char*>(key), static_cast<std::size_t>(p - key));
}

} // namespace karvel
