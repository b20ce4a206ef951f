#pragma once
// Sort keys of Windows-1252 texts made with a few table lookups per byte. The
// code page has only 256 characters, so the weights of each (and of the few
// two-character contractions and prefix contexts the locale has) are taken
// from the ICU collator once; a key is then built level by level as ICU
// compares: all primary weights, a separator, the secondary weights, a
// separator, the tertiary weights with the case bits. Weights are renumbered
// densely, so a primary takes one byte and, in most locales, two secondary or
// two tertiary weights one byte. The tables are immutable: one set serves any
// number of threads.
#include <unicode/uversion.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

U_NAMESPACE_BEGIN
class RuleBasedCollator;
U_NAMESPACE_END

namespace karvel {

class ByteCollation
{
public:
    // The tables of `collator`, or null where they could not give exactly its
    // order: script reordering, backwards secondaries, a case level, other
    // settings than Collation's, a contraction or prefix context within the
    // code page of more than two characters or overlapping another, or
    // weights of a shape the tables do not hold.
    static std::unique_ptr<const ByteCollation> Make(const icu::RuleBasedCollator& collator);

    // Appends the key of `ansi`: bytewise comparison of two keys (a shorter
    // prefix first) gives the collator's order, texts it holds equal get equal
    // keys, and no key holds a zero byte.
    void AppendSortKey(std::string_view ansi, std::string& out) const;

private:
    // At most this many weights of one level per byte or pair.
    static constexpr int MaxWeights = 4;

    // One byte, or a pair of two (a contraction or a prefix context): its
    // codes for each level.
    struct Unit
    {
        std::uint8_t primary[MaxWeights] = {};
        std::uint8_t secondary[MaxWeights] = {};
        std::uint8_t tertiary[MaxWeights] = {};
        std::uint8_t primaries = 0, secondaries = 0, tertiaries = 0;
        // The byte ends a pair, so a text with it is read pair by pair.
        bool endsPair = false;
    };

    // The ends of the codes gathered for each level.
    struct Codes
    {
        std::uint8_t* primary;
        std::uint8_t* secondary;
        std::uint8_t* tertiary;
        bool endsPair;
    };

    ByteCollation() = default;

    // Stores the codes of `n` bytes of text from `at` on; with Pairs, a byte
    // and the next one that form a pair give the pair's codes.
    template <bool Pairs> Codes Gather(const unsigned char* text, std::size_t n, Codes at) const;

    // 256 single bytes, then the pairs.
    std::vector<Unit> units_;
    // 1 + the index in pairs_ of the row of each byte that starts pairs, 0
    // for the others.
    std::array<std::uint8_t, 256> pairRow_{};
    // The index in units_ of each pair, by its second byte; 0 where the two
    // bytes are no pair.
    std::vector<std::array<std::uint16_t, 256>> pairs_;
    // Two codes to a byte, where the level has no more than 15 weights.
    bool packSecondaries_ = false, packTertiaries_ = false;
};

} // namespace karvel
