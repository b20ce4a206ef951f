// A contact's sync key goes wherever the contact goes in the list, and a
// contact added in any way has none.
#include "store/ContactList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace karvel;

namespace {

// The list's contacts as "name=key".
std::vector<std::string> Keys(const ContactList& list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list.Count(); ++i)
        out.push_back(list.At(i).Name + "=" + std::to_string(list.SyncKey(i)));
    return out;
}

void Fill(ContactList& list, int n)
{
    for (int i = 0; i < n; ++i) {
        Contact c;
        c.Name = std::string(1, static_cast<char>('a' + i));
        list.Add(c);
    }
}

TEST(SyncKey, MovesWithItsContactThroughSortsInsertsAndDeletes)
{
    ContactList list;
    Fill(list, 5);
    EXPECT_EQ(Keys(list), (std::vector<std::string>{"a=0", "b=0", "c=0", "d=0", "e=0"}));
    list.SetSyncKey(1, 11);
    list.SetSyncKey(3, 33);

    list.Reorder({4, 3, 2, 1, 0});
    EXPECT_EQ(Keys(list), (std::vector<std::string>{"e=0", "d=33", "c=0", "b=11", "a=0"}));
    list.Insert(1, Contact{"x"});
    list.Delete(3);
    EXPECT_EQ(Keys(list), (std::vector<std::string>{"e=0", "x=0", "d=33", "b=11", "a=0"}));
    list.SetSelected(0, true);
    list.SetSelected(2, true);
    list.RemoveSelected();
    EXPECT_EQ(Keys(list), (std::vector<std::string>{"x=0", "b=11", "a=0"}));
    list.Add(list.At(1)); // a copy is a new contact
    list.AddWith([](Contact& c) { c.Name = "w"; });
    EXPECT_EQ(Keys(list), (std::vector<std::string>{"x=0", "b=11", "a=0", "b=0", "w=0"}));
    list.Clear();
    Fill(list, 2);
    EXPECT_EQ(Keys(list), (std::vector<std::string>{"a=0", "b=0"}));
}

TEST(SyncKey, FollowsItsContactInALargeListMovedThroughThePositionMap)
{
    // Far from the end, inserts and deletes move a map of positions rather
    // than the contacts; the keys must follow all the same.
    ContactList list;
    Fill(list, 1);
    for (int i = 1; i < 10000; ++i)
        list.Add(Contact{"n" + std::to_string(i)});
    list.SetSyncKey(5000, 7);
    list.SetSyncKey(9999, 9);
    list.Insert(0, Contact{"first"});
    list.Delete(10);
    EXPECT_EQ(list.At(5000).Name, "n5000");
    EXPECT_EQ(list.SyncKey(5000), 7u);
    EXPECT_EQ(list.SyncKey(9999), 9u);
    EXPECT_EQ(list.SyncKey(0), 0u);
    EXPECT_THROW(list.SyncKey(10000), std::out_of_range);
}

TEST(SyncKey, BulkAppendsGiveNoKey)
{
    ContactList list;
    Fill(list, 2);
    list.SetSyncKey(1, 5);
    list.AppendBatches({3}, [](std::size_t, Contact* out) {
        for (int k = 0; k < 3; ++k)
            out[k].Name = "z";
        return 3;
    });
    EXPECT_EQ(Keys(list), (std::vector<std::string>{"a=0", "b=5", "z=0", "z=0", "z=0"}));
}

} // namespace
