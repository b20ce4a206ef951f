// A letter typed in a long list: searched in pieces by the list's workers,
// the answer is still the first match after the current row, wrapping round
// to the top.
#include "mainwindow/ListTypeAhead.h"
#include "store/ContactList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace karvel::test {
namespace {

constexpr int Rows = 100000; // far more than the pieces the workers take

struct TypedCase
{
    const char* what;
    std::vector<int> matching; // the rows whose name begins with "w"
    int current;
    int expected;
};

TEST(ListTypeAhead, ALongListGivesTheFirstMatchAfterTheCurrentRow)
{
    const TypedCase cases[] = {
        {"only far below", {90000}, 10, 90000},
        {"below beats above", {5, 90000}, 10, 90000},
        {"the nearest of several below", {95000, 40000, 70000}, 20000, 40000},
        {"a later piece loses to an earlier one", {99990, 30001}, 30000, 30001},
        {"wrapped round to the top", {5}, 10, 5},
        {"the first row after the last", {0, 99998}, 99999, 0},
        {"only the current row itself", {10}, 10, 10},
        {"none", {}, 10, -1},
        {"no current row: from the top", {77777, 88888}, -1, 77777},
    };
    for (const TypedCase& c : cases) {
        ContactList contacts;
        for (int i = 0; i < Rows; ++i) {
            Contact contact;
            contact.Name = "Name " + std::to_string(i);
            contacts.Add(contact);
        }
        for (int row : c.matching)
            contacts.At(row).Name = (row % 2 ? "W" : "w") + std::to_string(row);
        ListTypeAhead typeAhead(ListTypeAhead::Repeats::OneLetter);
        EXPECT_EQ(typeAhead.Search(contacts, Rows, QStringLiteral("w"), c.current, 0), c.expected)
            << c.what;
    }
}

} // namespace
} // namespace karvel::test
