/*
 * Tests the search behind the contact list: FindAll selects every contact that holds a text,
 * QuickFind selects only the first whose name or company begins with it, and ContactContains
 * decides for a single contact. The table tests build a fresh list for each case and put a
 * selection in it first, so they also show that a search replaces the old selection. Results are
 * compared as row numbers, which ties the expected values to the order in which contacts are
 * added. ScrollRecorder stands in as the list's view to tell whether a search scrolled.
 */
#include "mainwindow/Finding.h"
#include "store/ContactList.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace karvel {
namespace {

// Records the scrolling the list asks of its view.
struct ScrollRecorder : ContactListView
{
    // Rows in call order, so comparing a whole vector checks the number of calls as well as the
    // row.
    std::vector<int> wholly, partly;
    void ContactsReset() override {}
    void ContactsInserted(int, int) override {}
    void ContactsAboutToBeRemoved(int, int) override {}
    void ContactsRemoved(int, int) override {}
    void ContactChanged(int) override {}
    void StateChanged(int, int) override {}
    void MakeVisible(int i) override { partly.push_back(i); }
    void MakeWhollyVisible(int i) override { wholly.push_back(i); }
    void SetViewHidden(bool) override {}
};

Contact Make(std::string name, std::string company = {})
{
    Contact c;
    c.Name = std::move(name);
    c.Company = std::move(company);
    return c;
}

// Rows come out ascending, so expected lists must be written in ascending order too.
std::vector<int> Selected(const ContactList& list)
{
    std::vector<int> out;
    for (int i = 0; i < list.Count(); ++i)
        if (list.IsSelected(i))
            out.push_back(i);
    return out;
}

// The row numbers are the expected results of the cases below; add new contacts at the end, or the
// later rows shift.
void FillFindFixture(ContactList& list)
{
    list.Add(Make("SMITH"));               // 0
    Contact jones = Make("Jones", "Acme"); // 1
    jones.EMail = "bob.smith@example.com";
    list.Add(jones);
    list.Add(Make("Ren\xE9"));            // 2 (é)
    list.Add(Make("REN\xC9"));            // 3 (É)
    Contact every = Make("Al", "Globex"); // 4
    every.Phone = "555-1234";
    every.Fax = "555-9876";
    every.Address = "1 Main St";
    every.Notes = "call after noon";
    list.Add(every);
    Contact last = Make("Zed"); // 5
    last.Category = 14;
    // For "AAB" the try at index 1 reads "aaa" and fails; the match starts at index 2, inside the
    // part already compared.
    last.Notes = "xaaab";
    list.Add(last);
}

TEST(Finding, FindSelectsEveryContactHoldingTheText)
{
    const struct
    {
        const char* text;
        bool matchCase;
        std::vector<int> selected;
    } cases[] = {
        {"smith", false, {0, 1}}, // a name in capitals and an e-mail
        {"smith", true, {1}},
        {"SMITH", true, {0}},
        {"\xE9", false, {2}}, // é is not folded to É
        {"\xC9", false, {3}},
        {"ren\xC9", false, {3}},
        {"acme", false, {1}}, // company
        {"-12", false, {4}},  // phone
        {"9876", false, {4}}, // fax
        {"MAIN", false, {4}}, // address
        {"Noon", false, {4}}, // notes
        {"noon", true, {4}},
        {"Noon", true, {}},
        {"AAB", false, {5}}, // a first letter that matches more than once
        {"14", false, {}},   // the category is not searched
        {"nobody at all", false, {}},
        {"", false, {}},
        {"", true, {}},
    };
    for (const auto& c : cases) {
        ContactList list;
        FillFindFixture(list);
        // Row 2 is selected beforehand and must be dropped even when nothing matches or the text
        // is empty, while the focus on row 5 must survive.
        list.SetSelected(2, true);
        list.SetFocused(5, true);
        EXPECT_EQ(FindAll(list, c.text, c.matchCase), static_cast<int>(c.selected.size()))
            << c.text;
        EXPECT_EQ(Selected(list), c.selected) << c.text << (c.matchCase ? " (case)" : "");
        EXPECT_EQ(list.Focused(), 5) << c.text;
    }
}

// The search skips from one possible first byte to the next; compared with
// folding both texts and searching plainly, on texts made of few letters so
// that near-matches are everywhere.
TEST(Finding, ContainsAgreesWithAPlainSearch)
{
    const char alphabet[] = {'a', 'A', 'b', 'B', '\xE9', '\xC9', ' '};
    unsigned seed = 7;
    // A fixed seed gives the same texts on every run, so a failure can be repeated. The result
    // lies in 0 to bound - 1 and comes from the upper bits, as the low bits of such a generator
    // repeat quickly.
    auto next = [&seed](unsigned bound) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % bound;
    };
    // Lengths run from 0 to longest inclusive, so empty needles occur too.
    auto text = [&](unsigned longest) {
        std::string t(next(longest + 1), ' ');
        for (char& ch : t)
            ch = alphabet[next(sizeof alphabet)];
        return t;
    };
    // Folds ASCII letters only, whatever the locale, so \xE9 and \xC9 stay different.
    auto fold = [](std::string t) {
        for (char& ch : t)
            if (ch >= 'a' && ch <= 'z')
                ch = static_cast<char>(ch - 'a' + 'A');
        return t;
    };
    for (int round = 0; round < 5000; ++round) {
        Contact c;
        c.Notes = text(12);
        const std::string needle = text(4);
        for (bool matchCase : {false, true}) {
            // The empty needle needs its own test: std::string::find reports it at position 0, but
            // the search must not match it.
            const bool expected =
                !needle.empty() &&
                (matchCase ? c.Notes.find(needle) != std::string::npos
                           : fold(c.Notes).find(fold(needle)) != std::string::npos);
            ASSERT_EQ(ContactContains(c, needle, matchCase), expected)
                << '"' << c.Notes << "\" / \"" << needle << '"' << (matchCase ? " case" : "");
        }
    }
}

// Long lists are scanned in slices by several threads: the first match in
// list order must win wherever the matches lie.
TEST(Finding, LongListsFindTheFirstMatch)
{
    const int n = 100000;
    const std::vector<std::vector<int>> placements = {
        {}, {5}, {40000}, {n - 1}, {70000, 50000}, {n - 1, 33000, 90000}, {32767, 32768}};
    // Filled once and shared by all placements, so each round has to put back the names it
    // changed.
    ContactList list;
    for (int i = 0; i < n; ++i)
        list.Add(Make("other", "x"));
    for (const auto& at : placements) {
        for (int i : at)
            list.At(i).Name = "Match";
        // With no match placed, min_element would return end(), which must not be dereferenced.
        // For {70000, 50000} the result is 50000, whatever the order in the braces.
        int first = at.empty() ? -1 : *std::min_element(at.begin(), at.end());
        EXPECT_EQ(QuickFind(list, "mat", QuickFindField::Name), first);
        // "ATC" lies inside "Match", so this also covers matches that are not at the start. The
        // count and the row checks together rule out extra selected rows.
        EXPECT_EQ(FindAll(list, "ATC", false), static_cast<int>(at.size()));
        for (int i : at)
            EXPECT_TRUE(list.IsSelected(i)) << i;
        for (int i : at)
            list.At(i).Name = "other";
    }
}

TEST(Finding, FindLeavesScrollingAlone)
{
    ContactList list;
    ScrollRecorder view;
    FillFindFixture(list);
    // Bound after filling, so only calls made during the search are recorded.
    list.Bind(&view);
    FindAll(list, "Zed", false);
    EXPECT_TRUE(view.wholly.empty());
    EXPECT_TRUE(view.partly.empty());
    // The view is declared after the list and destroyed before it; unbinding keeps the list from
    // holding a pointer to a dead view.
    list.Bind(nullptr);
}

TEST(Finding, QuickFindSelectsTheFirstContactBeginningWithTheText)
{
    const struct
    {
        const char* text;
        QuickFindField field;
        // The row expected, or -1 for no match.
        int found;
    } cases[] = {
        {"b", QuickFindField::Name, 0},
        {"B", QuickFindField::Name, 0},
        {"BR", QuickFindField::Name, 2},
        {"bre", QuickFindField::Name, 2},
        {"brx", QuickFindField::Name, -1},
        {"bob1", QuickFindField::Name, -1}, // longer than the name
        {"be", QuickFindField::Name, 1},
        {"be", QuickFindField::Company, 2}, // the names are not looked at
        {"zeta", QuickFindField::Company, 1},
        {"Bert", QuickFindField::Company, -1},
        {"\xE9", QuickFindField::Name, -1}, // é is not É
        {"\xC9m", QuickFindField::Name, 4},
        {"", QuickFindField::Name, -1},
    };
    for (const auto& c : cases) {
        ContactList list;
        ScrollRecorder view;
        list.Add(Make("bob"));              // 0
        list.Add(Make("Bert", "Zeta"));     // 1
        list.Add(Make("Brenda", "beta"));   // 2
        list.Add(Make("B", "Bo"));          // 3
        list.Add(Make("\xC9mile", "Volt")); // 4
        // Rows 3 and 4 start selected, so a miss must clear them and a hit must leave only the
        // found row.
        list.SetSelected(3, true);
        list.SetSelected(4, true);
        list.Bind(&view);

        EXPECT_EQ(QuickFind(list, c.text, c.field), c.found) << c.text;
        // A miss still empties the selection but must not scroll; a hit selects, focuses and
        // scrolls to the same row, with exactly one MakeWhollyVisible call.
        if (c.found < 0) {
            EXPECT_EQ(list.SelectedCount(), 0) << c.text;
            EXPECT_TRUE(view.wholly.empty()) << c.text;
        } else {
            EXPECT_EQ(Selected(list), std::vector<int>{c.found}) << c.text;
            EXPECT_EQ(list.Focused(), c.found) << c.text;
            EXPECT_EQ(view.wholly, std::vector<int>{c.found}) << c.text;
        }
        list.Bind(nullptr);
    }
}

} // namespace
} // namespace karvel
