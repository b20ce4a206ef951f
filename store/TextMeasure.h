#pragma once
// How wide the texts of contacts are in a font known by the advance of each
// of the code page's 256 characters, and the widest text of each column of
// the details list (the name, then the six sub-items). The list fits its
// columns with it; the early read of a large phone book measures each
// contact with it as the contact is decoded, while its texts are at hand.
#include "store/Contact.h"
#include "store/ContactList.h"

#include <array>
#include <string_view>

namespace karvel {

using CharacterAdvances = std::array<int, 256>;

inline constexpr int ColumnCount = 1 + SubItemCount;

// Of each column: the widest text, and how many contacts hold one that wide.
struct ColumnWidest
{
    std::array<int, ColumnCount> width{};
    std::array<int, ColumnCount> holders{};

    // Takes in the widest texts of other contacts than these.
    void Merge(const ColumnWidest& other);
    bool operator==(const ColumnWidest&) const = default;
};

class TextMeasure
{
public:
    explicit TextMeasure(const CharacterAdvances& advances);

    const CharacterAdvances& Advances() const { return advances_; }
    // The width of the shown part of `ansi`.
    int Width(std::string_view ansi) const;
    // The width of each of the contact's column texts.
    std::array<int, ColumnCount> Widths(const Contact& c) const;
    // Takes the contact's texts into `widest`. A text too short to be as
    // wide as the widest so far, whatever its characters, is not measured.
    void Widen(const Contact& c, ColumnWidest& widest) const;

private:
    void Widen(std::size_t column, const std::string& text, ColumnWidest& widest) const;

    CharacterAdvances advances_;
    int widestAdvance_ = 0; // of any character
};

// The widest texts of contacts first .. last - 1 of `contacts`, measured in
// slices on the list's workers when they are many.
ColumnWidest MeasureWidest(const TextMeasure& measure, const ContactList& contacts, int first,
                           int last);

} // namespace karvel
