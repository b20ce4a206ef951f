// The contact list: what the bound view hears, and how selection and focus
// follow their contacts through inserts, deletes and reorders.
#include "store/ContactList.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace karvel;

namespace {

struct RecordingView : ContactListView
{
    std::vector<std::string> Calls;
    void ContactsReset() override { Calls.push_back("reset"); }
    void ContactsReordered() override { Calls.push_back("reordered"); }
    void ContactsInserted(int first, int count) override
    {
        Calls.push_back("inserted " + std::to_string(first) + " " + std::to_string(count));
    }
    void ContactsAboutToBeRemoved(int first, int count) override
    {
        Calls.push_back("removing " + std::to_string(first) + " " + std::to_string(count));
    }
    void ContactsRemoved(int first, int count) override
    {
        Calls.push_back("removed " + std::to_string(first) + " " + std::to_string(count));
    }
    void ContactChanged(int i) override { Calls.push_back("changed " + std::to_string(i)); }
    void StateChanged(int first, int last) override
    {
        Calls.push_back("state " + std::to_string(first) + " " + std::to_string(last));
    }
    void MakeVisible(int i) override { Calls.push_back("visible " + std::to_string(i)); }
    void MakeWhollyVisible(int i) override { Calls.push_back("wholly " + std::to_string(i)); }
    void SetViewHidden(bool hidden) override { Calls.push_back(hidden ? "hide" : "show"); }
};

Contact Named(const std::string& name)
{
    Contact c;
    c.Name = name;
    return c;
}

void Fill(ContactList& list, int n)
{
    for (int i = 0; i < n; ++i)
        list.Add(Named("c" + std::to_string(i)));
}

std::vector<std::string> Names(const ContactList& list)
{
    std::vector<std::string> names;
    for (int i = 0; i < list.Count(); ++i)
        names.push_back(list.At(i).Name);
    return names;
}

std::vector<int> Selected(const ContactList& list)
{
    std::vector<int> out;
    for (int i = 0; i < list.Count(); ++i)
        if (list.IsSelected(i))
            out.push_back(i);
    return out;
}

} // namespace

TEST(ContactList, EachSingleChangeIsReportedOnceWithItsRange)
{
    ContactList list;
    RecordingView view;
    list.Bind(&view);

    EXPECT_EQ(list.Add(Named("a")), 0);
    EXPECT_EQ(list.Add(Named("c")), 1);
    list.Insert(1, Named("b"));
    list.Changed(2);
    list.SetSelected(0, true);
    list.SetSelected(0, true); // no change, no call
    list.SetFocused(1, true);
    list.SetFocused(2, true);  // the mark moves: both contacts are repainted
    list.SetFocused(1, false); // 1 is not focused: nothing happens
    list.Delete(0);
    list.MakeVisible(0);
    list.MakeWhollyVisible(1);
    list.SetHidden(true);

    EXPECT_EQ(view.Calls, (std::vector<std::string>{
                              "inserted 0 1", "inserted 1 1", "inserted 1 1", "changed 2",
                              "state 0 0", "state 1 1", "state 1 1", "state 2 2", "removing 0 1",
                              "removed 0 1", "visible 0", "wholly 1", "hide"}));
    EXPECT_EQ(Names(list), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(list.Focused(), 1);
    EXPECT_EQ(list.SelectedCount(), 0);
    EXPECT_FALSE(list.Modified); // the list never sets it; the commands do
}

TEST(ContactList, BulkUpdateSendsOneResetAndOnlyWhenSomethingChanged)
{
    ContactList list;
    RecordingView view;
    list.Bind(&view);

    {
        ContactListUpdate outer(list);
        {
            ContactListUpdate inner(list);
            Fill(list, 10000);
        }
        list.SelectAll(true);
        list.SetFocused(5, true);
        list.Delete(3);
        list.MakeVisible(9000); // waits for the reset
        EXPECT_TRUE(view.Calls.empty());
    }
    EXPECT_EQ(view.Calls, (std::vector<std::string>{"reset", "visible 9000"}));

    view.Calls.clear();
    {
        ContactListUpdate idle(list);
        (void)list.FirstSelected();
    }
    EXPECT_TRUE(view.Calls.empty());

    list.SelectAll(false);
    list.SelectAll(false); // nothing left to change
    EXPECT_EQ(view.Calls, (std::vector<std::string>{"state 0 9998"}));
    list.EndUpdate(); // unmatched: ignored
    list.Add(Named("after"));
    EXPECT_EQ(view.Calls.back(), "inserted 9999 1");
}

TEST(ContactList, SelectionAndFocusFollowInsertsAndDeletes)
{
    ContactList list;
    Fill(list, 8);
    for (int i : {2, 4, 6})
        list.SetSelected(i, true);
    list.SetFocused(4, true);
    EXPECT_EQ(list.FirstSelected(), 2);

    struct Step
    {
        const char* what;
        void (*apply)(ContactList&);
        std::vector<int> selected;
        int focused;
    } steps[] = {
        {"insert before all", [](ContactList& l) { l.Insert(0, Named("new")); }, {3, 5, 7}, 5},
        {"delete the first selected", [](ContactList& l) { l.Delete(3); }, {4, 6}, 4},
        {"deselect the first", [](ContactList& l) { l.SetSelected(4, false); }, {6}, 4},
        {"select before", [](ContactList& l) { l.SetSelected(1, true); }, {1, 6}, 4},
        {"delete the focused", [](ContactList& l) { l.Delete(4); }, {1, 5}, -1},
        {"insert at the end",
         [](ContactList& l) { l.Insert(l.Count(), Named("end")); },
         {1, 5},
         -1},
        {"deselect all one by one",
         [](ContactList& l) {
             l.SetSelected(1, false);
             l.SetSelected(5, false);
         },
         {},
         -1},
    };
    for (const auto& step : steps) {
        step.apply(list);
        EXPECT_EQ(Selected(list), step.selected) << step.what;
        EXPECT_EQ(list.SelectedCount(), static_cast<int>(step.selected.size())) << step.what;
        EXPECT_EQ(list.FirstSelected(), step.selected.empty() ? -1 : step.selected.front())
            << step.what;
        EXPECT_EQ(list.Focused(), step.focused) << step.what;
    }
}

TEST(ContactList, FirstSelectedStaysRightWhileSelectionsAreTakenAwayFromTheTop)
{
    // Delete1Click's pattern: repeatedly take the first selected contact.
    ContactList list;
    Fill(list, 1200);
    for (int i = 0; i < 1200; i += 3)
        list.SetSelected(i, true);
    std::vector<std::string> removed;
    for (int i = list.FirstSelected(); i >= 0; i = list.FirstSelected()) {
        removed.push_back(list.At(i).Name);
        list.Delete(i);
    }
    ASSERT_EQ(removed.size(), 400u);
    for (std::size_t k = 0; k < removed.size(); ++k)
        ASSERT_EQ(removed[k], "c" + std::to_string(3 * k)) << k;
    EXPECT_EQ(list.Count(), 800);
    EXPECT_EQ(list.SelectedCount(), 0);
}

TEST(ContactList, ReorderMovesSelectionAndFocusWithTheirContacts)
{
    ContactList list;
    RecordingView view;
    Fill(list, 5);
    list.SetSelected(1, true);
    list.SetSelected(3, true);
    list.SetFocused(3, true);
    list.Bind(&view);

    list.Reorder({4, 3, 2, 1, 0});
    EXPECT_EQ(Names(list), (std::vector<std::string>{"c4", "c3", "c2", "c1", "c0"}));
    EXPECT_EQ(Selected(list), (std::vector<int>{1, 3}));
    EXPECT_EQ(list.FirstSelected(), 1);
    EXPECT_EQ(list.Focused(), 1);
    EXPECT_EQ(view.Calls, (std::vector<std::string>{"reordered"}));

    list.Reorder({1, 2, 0, 4, 3}); // two cycles
    EXPECT_EQ(Names(list), (std::vector<std::string>{"c3", "c2", "c4", "c0", "c1"}));
    EXPECT_EQ(Selected(list), (std::vector<int>{0, 4}));
    EXPECT_EQ(list.Focused(), 0);

    for (const std::vector<int>& bad : std::vector<std::vector<int>>{
             {0, 1, 2, 3}, {0, 1, 2, 3, 3}, {0, 1, 2, 3, 5}, {-1, 1, 2, 3, 4}}) {
        EXPECT_THROW(list.Reorder(bad), std::invalid_argument);
    }
    EXPECT_EQ(Names(list), (std::vector<std::string>{"c3", "c2", "c4", "c0", "c1"}));
}

// The bulk removal ends where deleting the selected contacts one by one
// would, in the plain and in the reordered (mapped) storage alike.
TEST(ContactList, RemoveSelectedKeepsTheOthersInOrderWithTheirFocus)
{
    struct Case
    {
        const char* what;
        bool reordered;
        std::vector<int> selected;
        int focused;
    };
    const Case cases[] = {
        {"scattered, focus kept", false, {0, 2, 3, 7, 9}, 5},
        {"scattered after a sort, focus kept", true, {1, 4, 8}, 6},
        {"the focused one removed", true, {0, 5, 6}, 5},
        {"all of them", false, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ContactList bulk, single;
        for (ContactList* list : {&bulk, &single}) {
            Fill(*list, 10);
            if (c.reordered)
                list->Reorder({9, 0, 8, 1, 7, 2, 6, 3, 5, 4});
            for (int i : c.selected)
                list->SetSelected(i, true);
            list->SetFocused(c.focused, true);
        }
        for (int i = single.Count() - 1; i >= 0; --i)
            if (single.IsSelected(i))
                single.Delete(i);
        RecordingView view;
        bulk.Bind(&view);
        EXPECT_EQ(bulk.RemoveSelected(), static_cast<int>(c.selected.size()));
        EXPECT_EQ(Names(bulk), Names(single));
        EXPECT_EQ(bulk.Focused(), single.Focused());
        EXPECT_EQ(bulk.SelectedCount(), 0);
        EXPECT_EQ(bulk.FirstSelected(), -1);
        EXPECT_EQ(view.Calls, (std::vector<std::string>{"reset"}));
        // The list goes on working: add, select, delete.
        bulk.Add(Named("new"));
        bulk.SetSelected(bulk.Count() - 1, true);
        EXPECT_EQ(bulk.FirstSelected(), bulk.Count() - 1);
        bulk.Delete(bulk.Count() - 1);
        EXPECT_EQ(Names(bulk), Names(single));
    }
}

// A large list hands the contacts it drops, and the blocks it leaves, to its
// release thread. The list goes on at once, and nothing it still holds may be
// touched there (the sanitizer builds see to that).
TEST(ContactList, ALargeListThinnedOrEmptiedGoesOnWorking)
{
    constexpr int N = 40000; // enough for the work to leave the caller's thread
    const auto longName = [](int i) {
        return "a contact whose name is long, number " + std::to_string(i);
    };
    ContactList list;
    for (int i = 0; i < N; ++i)
        list.Add(Named(longName(i)));
    std::vector<int> reversed(N);
    for (int k = 0; k < N; ++k)
        reversed[static_cast<std::size_t>(k)] = N - 1 - k;
    list.Reorder(reversed);
    std::vector<std::string> expected = Names(list);
    // A few: their slots are left empty, the others stay where they are.
    for (int i = 0; i < N; i += 100)
        list.SetSelected(i, true);
    list.SetFocused(150, true);
    EXPECT_EQ(list.RemoveSelected(), N / 100);
    for (int i = N - 100; i >= 0; i -= 100)
        expected.erase(expected.begin() + i);
    EXPECT_EQ(Names(list), expected);
    EXPECT_EQ(list.Focused(), 148);
    // A third: the others move into a new block.
    const int before = list.Count();
    for (int i = 0; i < before; i += 3)
        list.SetSelected(i, true);
    EXPECT_EQ(list.RemoveSelected(), (before + 2) / 3);
    for (int i = static_cast<int>(expected.size() - 1) / 3 * 3; i >= 0; i -= 3)
        expected.erase(expected.begin() + i);
    EXPECT_EQ(Names(list), expected);

    for (int i = 0; i < list.Count(); ++i)
        list.SetSelected(i, true);
    list.RemoveSelected();
    EXPECT_EQ(list.Count(), 0);
    list.Add(Named(longName(1)));
    EXPECT_EQ(Names(list), std::vector<std::string>{longName(1)});
    // The list ends with its last clean-up perhaps still waiting.
}

TEST(ContactList, BadIndexesAreRefused)
{
    ContactList list;
    Fill(list, 2);
    EXPECT_THROW(list.At(2), std::out_of_range);
    EXPECT_THROW(list.At(-1), std::out_of_range);
    EXPECT_THROW(list.Delete(2), std::out_of_range);
    EXPECT_THROW(list.Insert(3, Named("x")), std::out_of_range);
    EXPECT_THROW(list.SetSelected(5, true), std::out_of_range);
    EXPECT_THROW(list.SetFocused(-1, true), std::out_of_range);
    EXPECT_EQ(list.Count(), 2);
}

TEST(ContactList, AddWithFillsInPlaceAndLeavesNothingWhenTheFillFails)
{
    ContactList list;
    RecordingView view;
    list.Bind(&view);
    EXPECT_EQ(list.AddWith([](Contact& c) { c.Name = "filled"; }), 0);
    EXPECT_THROW(list.AddWith([](Contact& c) {
        c.Name = "half";
        throw std::runtime_error("no room");
    }),
                 std::runtime_error);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"filled"}));
    EXPECT_EQ(view.Calls, (std::vector<std::string>{"inserted 0 1"}));
    list.SetSelected(0, true);
    EXPECT_EQ(list.FirstSelected(), 0);
}

TEST(ContactList, ClearForgetsSelectionAndFocus)
{
    ContactList list;
    RecordingView view;
    Fill(list, 3);
    list.SetSelected(2, true);
    list.SetFocused(2, true);
    list.Bind(&view);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.SelectedCount(), 0);
    EXPECT_EQ(list.FirstSelected(), -1);
    EXPECT_EQ(list.Focused(), -1);
    EXPECT_EQ(view.Calls, (std::vector<std::string>{"reset"}));
}

// A loaded list fills the contacts' block, which is mapped in 2 MiB steps and
// so has room left after the last contact, while the marks and the position
// map are sized to the count. Adding a contact then must grow those alone and
// leave the contacts where they are: moving a million of them takes a
// quarter of a second.
TEST(ContactList, AddingWhenOnlyTheMarksAreFullLeavesTheContactsInPlace)
{
    constexpr int n = 20000; // a block above the size that is mapped
    ASSERT_NE(n * sizeof(Contact) % (std::size_t{2} << 20), 0u)
        << "the contacts' block must have room after the last one";
    for (const bool ordered : {false, true}) {
        SCOPED_TRACE(ordered ? "after an insert at the top" : "in load order");
        ContactList list;
        list.Reserve(n);
        Fill(list, ordered ? n - 1 : n);
        if (ordered)
            list.Insert(0, Named("top")); // far from the end: enters the position map
        list.SetSelected(n - 1, true);
        const Contact* first = &list.At(0);
        list.Add(Named("added"));
        list.Insert(1, Named("inserted"));
        EXPECT_EQ(&list.At(0), first);
        EXPECT_EQ(list.Count(), n + 2);
        EXPECT_EQ(list.At(1).Name, "inserted");
        EXPECT_EQ(list.At(n + 1).Name, "added");
        EXPECT_EQ(list.SelectedCount(), 1);
        EXPECT_TRUE(list.IsSelected(n));
    }
}
