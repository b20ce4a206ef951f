/*
 * Checks the text of the printed listing on three small contacts: first the column widths, then
 * the lines padded to them. The fixture fills a new list before each test, so a test can select or
 * change contacts without affecting the others. Expected lines spell out their trailing spaces,
 * since the padding is part of the result.
 */
#include "mainwindow/PrintListing.h"

#include <gtest/gtest.h>

namespace karvel {
namespace {

Contact Make(const char* name, const char* company, const char* phone, const char* fax,
             const char* email, const char* address)
{
    Contact c;
    c.Name = name;
    c.Company = company;
    c.Phone = phone;
    c.Fax = fax;
    c.EMail = email;
    c.Address = address;
    // Filled in for each contact so that a note slipping into a line breaks the exact comparisons.
    c.Notes = "notes are never printed";
    return c;
}

class PrintListingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The longest values are spread out: Barbara has the longest name, Al the longest company
        // and e-mail, Cy the longest phone, and nobody has a fax.
        list.Add(Make("Al", "Acme Corp", "12", "", "al@a.org", "1 Road"));
        list.Add(Make("Barbara", "B", "", "", "b@b.org", ""));
        list.Add(Make("Cy", "", "1234567", "", "", "3 Long Street"));
    }
    ContactList list;
};

TEST_F(PrintListingTest, WidthsAreTheLongestValuePlusOne)
{
    // Name, Company, Phone, Fax and EMail: "Barbara" gives 7 + 1 = 8, and the empty Fax 0 + 1 = 1.
    // Address has no width because it ends the line unpadded.
    const std::array<int, 5> expected = {8, 10, 8, 1, 9};
    EXPECT_EQ(ComputePrintWidths(list), expected);
    ContactList empty;
    EXPECT_EQ(ComputePrintWidths(empty), (std::array<int, 5>{1, 1, 1, 1, 1}));
}

TEST_F(PrintListingTest, LinesByColumnSwitches)
{
    struct Case
    {
        // The switches stand for Phone, Fax, EMail and Address, in that order.
        PrintColumns columns;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        // At start: Phone on, the rest off; each line ends with the Phone's spaces.
        {{},
         {"Al      Acme Corp 12      ", "Barbara B                 ",
          "Cy                1234567 "}},
        // All off: Name and Company, each followed by its spaces.
        {{false, false, false, false},
         {"Al      Acme Corp ", "Barbara B         ", "Cy                "}},
        // An all-empty column (Fax) prints as one space; Address ends the line.
        {{true, true, true, true},
         {"Al      Acme Corp 12       al@a.org 1 Road", "Barbara B                  b@b.org  ",
          "Cy                1234567           3 Long Street"}},
        {{false, false, false, true},
         {"Al      Acme Corp 1 Road", "Barbara B         ", "Cy                3 Long Street"}},
    };
    for (const Case& k : cases)
        EXPECT_EQ(PrintListingLines(list, false, k.columns), k.lines);
}

TEST_F(PrintListingTest, SelectionKeepsTheWidthsOfAllContacts)
{
    list.SetSelected(1, true);
    // 8 for Name, 10 for Company and 1 for Fax make 19 characters. Measured on Barbara alone,
    // Company would shrink to 2.
    const std::vector<std::string> expected = {"Barbara B          "};
    EXPECT_EQ(PrintListingLines(list, true, {false, true, false, false}), expected);
    EXPECT_EQ(PrintListingLines(list, false, {}).size(), 3u);
}

TEST_F(PrintListingTest, LongImportedValueKeepsItsRealWidth)
{
    // Longer than a byte can count: an import not yet saved.
    list.At(0).Name = std::string(300, 'n');
    EXPECT_EQ(ComputePrintWidths(list)[0], 301);
    const std::string line = PrintListingLine(list.At(1), ComputePrintWidths(list), {});
    // "Barbara" takes 7 of the 301 characters, leaving 294 spaces; Company and Phone then add
    // their 10 and 8.
    EXPECT_EQ(line.substr(0, 301), "Barbara" + std::string(294, ' '));
    EXPECT_EQ(line.size(), 301u + 10u + 8u);
}

} // namespace
} // namespace karvel
