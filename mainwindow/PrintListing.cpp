/*
 * Builds the printed listing as plain strings in two passes over the list: the first measures the
 * columns, the second pads each contact's values to those widths. Both take their text through
 * ShownValue, so the measured lengths match what is appended.
 */
#include "mainwindow/PrintListing.h"

#include "store/ShownValue.h"

#include <algorithm>

namespace karvel {
namespace {

// The column numbers index the widths array, so this order must match the one PrintListingLine
// uses.
const std::string& WidthColumn(const Contact& c, int column)
{
    switch (column) {
    case 0:
        return c.Name;
    case 1:
        return c.Company;
    case 2:
        return c.Phone;
    case 3:
        return c.Fax;
    default:
        return c.EMail;
    }
}

void AppendPadded(std::string& line, const std::string& value, int width)
{
    const std::string_view shown = ShownValue(value);
    line += shown;
    // Every width is at least one more than the longest value, so at least
    // one space follows.
    if (static_cast<std::size_t>(width) > shown.size())
        line.append(static_cast<std::size_t>(width) - shown.size(), ' ');
}

} // namespace

std::array<int, 5> ComputePrintWidths(const ContactList& list)
{
    std::array<std::size_t, 5> longest{};
    for (int i = 0; i < list.Count(); ++i) {
        const Contact& c = list.At(i);
        for (int column = 0; column < 5; ++column)
            longest[column] = std::max(longest[column], ShownValue(WidthColumn(c, column)).size());
    }
    std::array<int, 5> widths{};
    // A longest value of 12 gives width 13; an empty list, or a column empty throughout, gives 1.
    for (int column = 0; column < 5; ++column)
        widths[column] = static_cast<int>(longest[column]) + 1;
    return widths;
}

std::string PrintListingLine(const Contact& c, const std::array<int, 5>& widths,
                             const PrintColumns& columns)
{
    std::string line;
    AppendPadded(line, c.Name, widths[0]);
    AppendPadded(line, c.Company, widths[1]);
    // A column switched off takes its padding with it, so the later ones move left.
    if (columns.Phone)
        AppendPadded(line, c.Phone, widths[2]);
    if (columns.Fax)
        AppendPadded(line, c.Fax, widths[3]);
    if (columns.EMail)
        AppendPadded(line, c.EMail, widths[4]);
    if (columns.Address)
        line += ShownValue(c.Address);
    return line;
}

std::vector<std::string> PrintListingLines(const ContactList& list, bool selectionOnly,
                                           const PrintColumns& columns)
{
    // Measured once here, since each call walks the whole list.
    const std::array<int, 5> widths = ComputePrintWidths(list);
    std::vector<std::string> lines;
    for (int i = 0; i < list.Count(); ++i) {
        if (selectionOnly && !list.IsSelected(i))
            continue;
        lines.push_back(PrintListingLine(list.At(i), widths, columns));
    }
    return lines;
}

} // namespace karvel
