#pragma once
// The order in which the program sorts texts: the collation of the user's
// locale (ICU), a case-sensitive word sort. Letters are ordered alphabetically
// first without regard to case or accents, then by accents, then by case with
// lower case before upper case; blanks and punctuation come before digits,
// digits before letters; hyphens and apostrophes carry no weight at all, so
// co-op sorts next to coop. All texts are Windows-1252 bytes.
#include <memory>
#include <string>
#include <string_view>

namespace karvel {

class Collation
{
public:
    // Where sort keys come from. Fast: from per-byte tables taken from the
    // collator when it is made, wherever they give exactly its order, else
    // from ICU; Icu: always from ICU (to check and measure the tables).
    enum class Keys { Fast, Icu };

    // The locale of LC_ALL, else LC_COLLATE, else LANG; the root collation
    // for C, POSIX or when none is set.
    Collation();
    // A locale name such as "en_US", "de_DE.UTF-8" or "sv_SE"; "", "C" and
    // "POSIX" give the root collation, an unknown name the nearest ICU knows.
    explicit Collation(const std::string& locale, Keys keys = Keys::Fast);
    ~Collation();
    Collation(const Collation& other);
    Collation& operator=(const Collation& other);
    Collation(Collation&&) noexcept;
    Collation& operator=(Collation&&) noexcept;

    // <0, 0 or >0 as a sorts before, with or after b. Texts that differ only
    // in ignorable characters (hyphens, apostrophes) compare equal.
    int Compare(const std::string& a, const std::string& b) const;

    // The sort key of a text: comparing two keys bytewise (memcmp, shorter
    // prefix first) gives the same order as Compare. The key holds no zero
    // byte.
    std::string SortKey(const std::string& ansi) const;
    // Appends the sort key of `ansi` to `out`; for building many keys into
    // one buffer.
    void AppendSortKey(std::string_view ansi, std::string& out) const;

    // True when sort keys come from the per-byte tables.
    bool HasByteKeys() const;

    // The ICU locale name the collation was made for ("root" for the root).
    const std::string& LocaleName() const { return localeName_; }

    // The locale name the environment asks for ("" when none).
    static std::string LocaleFromEnvironment();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string localeName_;
};

} // namespace karvel
