#include "mainwindow/Finding.h"
#include "store/ContactList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace karvel {
namespace {

// Records the scrolling the list asks of its view.
struct ScrollRecorder : ContactListView
{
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

std::vector<int> Selected(const ContactList& list)
{
    std::vector<int> out;
    for (int i = 0; i < list.Count(); ++i)
        if (list.IsSelected(i))
            out.push_back(i);
    return out;
}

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
        list.SetSelected(2, true);
        list.SetFocused(5, true);
        EXPECT_EQ(FindAll(list, c.text, c.matchCase), static_cast<int>(c.selected.size()))
            << c.text;
        EXPECT_EQ(Selected(list), c.selected) << c.text << (c.matchCase ? " (case)" : "");
        EXPECT_EQ(list.Focused(), 5) << c.text;
    }
}

TEST(Finding, FindLeavesScrollingAlone)
{
    ContactList list;
    ScrollRecorder view;
    FillFindFixture(list);
    list.Bind(&view);
    FindAll(list, "Zed", false);
    EXPECT_TRUE(view.wholly.empty());
    EXPECT_TRUE(view.partly.empty());
    list.Bind(nullptr);
}

TEST(Finding, QuickFindSelectsTheFirstContactBeginningWithTheText)
{
    const struct
    {
        const char* text;
        QuickFindField field;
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
        list.SetSelected(3, true);
        list.SetSelected(4, true);
        list.Bind(&view);

        EXPECT_EQ(QuickFind(list, c.text, c.field), c.found) << c.text;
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
