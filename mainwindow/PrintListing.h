#pragma once
// The printed listing: one line per contact, the columns lined up with
// spaces for a font whose characters all have one width.
#include "common/PrintColumns.h"
#include "store/ContactList.h"

#include <array>
#include <string>
#include <vector>

namespace karvel {

// Name, Company, Phone, Fax, EMail: the longest value of each column over
// every contact of the list, selected or not, plus one. A value longer than
// the phone book file can hold (an import not yet saved) counts in full, up
// to the part of it that the window shows (store/ShownValue.h), as printed.
std::array<int, 5> ComputePrintWidths(const ContactList&);

// The printed line of one contact: Name and Company, then Phone, Fax and
// EMail when switched on, each followed by spaces up to its width, and the
// Address last, with nothing after it, when switched on.
std::string PrintListingLine(const Contact&, const std::array<int, 5>& widths, const PrintColumns&);

// The lines of the whole listing, in list order; with selectionOnly only the
// selected contacts, still with the widths of all of them.
std::vector<std::string> PrintListingLines(const ContactList&, bool selectionOnly,
                                           const PrintColumns&);

} // namespace karvel
