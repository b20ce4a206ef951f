/*
 * Checks the contact sort and the collation beneath it. SortContacts reorders a ContactList in
 * place, and the order expected of it is the one Collation gives to the texts from SortKeyText,
 * with ties left in their old order. The larger tests store a running number in Phone before
 * sorting and read it back afterwards, which shows lost, doubled or wrongly ordered contacts. The
 * collation tests then compare sort keys with direct comparison and check which locale is chosen.
 * Two of them change the process's environment variables and must put them back for the tests that
 * follow.
 */
#include "mainwindow/Sorting.h"
#include "mainwindow/Collation.h"
#include "mainwindow/PreparedCollation.h"
#include "store/ContactList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace karvel {
namespace {

// The fields the three sorts read. The defaults let a case give just a name, as the name sort
// cases do.
struct Row
{
    std::string name;
    std::string company;
    int category = 0;
};

// Adds the rows in the order given, sorts the list in place and reads the names back by position.
// The result shows names alone, so a case that repeats a name must tell its contacts apart by what
// stands between them.
std::vector<std::string> SortedNames(const std::vector<Row>& rows, SortKind kind,
                                     const Collation& collation)
{
    ContactList list;
    for (const Row& r : rows) {
        Contact c;
        c.Name = r.name;
        c.Company = r.company;
        c.Category = r.category;
        list.Add(c);
    }
    SortContacts(list, kind, collation);
    std::vector<std::string> names;
    for (int i = 0; i < list.Count(); ++i)
        names.push_back(list.At(i).Name);
    return names;
}

struct SortCase
{
    const char* what;
    SortKind kind;
    std::vector<Row> rows;
    std::vector<std::string> expected;
};

TEST(Sorting, OrdersOfTheThreeSorts)
{
    // A named locale keeps the expected orders independent of the environment the tests run in.
    const Collation collation("en_US");
    // The company orders follow from the key text, which is company, blank, \xFF, name. "ABC
    // \xFFY" comes before "ABCD \xFFX" because a blank sorts before D, while "ABC Co \xFFB" comes
    // before "ABC \xFFA" because \xFF sorts with y and so after C. Case counts only when all
    // letters agree, so "abc \xFFAl", "ABC \xFFBob" and "Abc \xFFDi" are settled by the names.
    const std::vector<SortCase> cases = {
        {"no company first, by name; digits before letters",
         SortKind::Company,
         {{"Zed", ""}, {"Al", "Acme"}, {"Bo", ""}, {"Cy", "9 Lives"}},
         {"Bo", "Zed", "Cy", "Al"}},
        {"ABC before ABCD", SortKind::Company, {{"X", "ABCD"}, {"Y", "ABC"}}, {"Y", "X"}},
        {"ABC Co before ABC", SortKind::Company, {{"A", "ABC"}, {"B", "ABC Co"}}, {"B", "A"}},
        {"companies differing in case form one run by name",
         SortKind::Company,
         {{"Bob", "ABC"}, {"Cy", "ABCD"}, {"Al", "abc"}, {"Di", "Abc"}},
         {"Al", "Bob", "Di", "Cy"}},
        {"a company holding \xFF keeps its names",
         SortKind::Company,
         {{"Bob", "Cafy"}, {"Ann", "Caf\xFF"}},
         {"Ann", "Bob"}},
        {"category 2 before 10, by name within a category",
         SortKind::Category,
         {{"A", "", 10}, {"Z", "", 2}, {"B", "", 2}, {"C", "", 14}},
         {"B", "Z", "A", "C"}},
        // "0-1Mid" loses its hyphen in the collation and sorts as "01Mid".
        {"categories outside 0..14 by their key texts",
         SortKind::Category,
         {{"Mid", "", -1},
          {"Any", "", 255},
          {"Zulu", "", 1},
          {"X", "", 14},
          {"Alpha", "", 1},
          {"Q", "", 0}},
         {"Q", "Alpha", "Mid", "Zulu", "X", "Any"}},
        {"co-op next to coop",
         SortKind::Name,
         {{"coop"}, {"cob"}, {"co-op"}, {"cop"}, {"coo"}, {"Ontario"}, {"O'Neil"}, {"Oneida"}},
         {"cob", "coo", "coop", "co-op", "cop", "Oneida", "O'Neil", "Ontario"}},
        {"\xFF sorts with y",
         SortKind::Name,
         {{"\xFF"
           "b"},
          {"z"},
          {"yc"},
          {"x"},
          {"ya"}},
         {"x", "ya",
          "\xFF"
          "b",
          "yc", "z"}},
        {"letters first, then accents, then case with lower first",
         SortKind::Name,
         {{"b"}, {"\xC1"}, {"A"}, {"\xE1"}, {"a"}, {"Ab"}},
         {"a", "A", "\xE1", "\xC1", "Ab", "b"}},
        {"blanks and punctuation before digits, digits before letters",
         SortKind::Name,
         {{"Bob"}, {"1st"}, {" lead"}, {"!bang"}, {"Zoe"}},
         {" lead", "!bang", "1st", "Bob", "Zoe"}},
        {"the name sort ignores the company", SortKind::Name, {{"B", "A"}, {"A", "B"}}, {"A", "B"}},
        // Neighbours with one key text share a key: the same name alone is not enough.
        {"neighbours with one name and other companies",
         SortKind::Company,
         {{"Al", "Zed"}, {"Al", "Acme"}, {"Bo", "Acme"}},
         {"Al", "Bo", "Al"}},
        {"neighbours with one name and other categories",
         SortKind::Category,
         {{"Al", "", 5}, {"Al", "", 2}, {"Bo", "", 2}},
         {"Al", "Bo", "Al"}},
    };
    for (const SortCase& c : cases)
        EXPECT_EQ(SortedNames(c.rows, c.kind, collation), c.expected) << c.what;
}

// Pins the exact text handed to the collation. In these cases a category below 10 gets one 0 in
// front, so 2 gives "02" and sorts before "10". Negative numbers get it too, which makes -12 into
// "0-12", and 255 stays as it is.
TEST(Sorting, KeyTexts)
{
    Contact c;
    c.Name = "Al";
    c.Company = "Acme";
    const struct
    {
        int category;
        SortKind kind;
        std::string key;
    } cases[] = {
        {3, SortKind::Name, "Al"},
        {3, SortKind::Company,
         "Acme \xFF"
         "Al"},
        {2, SortKind::Category, "02Al"},
        {10, SortKind::Category, "10Al"},
        {0, SortKind::Category, "00Al"},
        {255, SortKind::Category, "255Al"},
        {-1, SortKind::Category, "0-1Al"},
        {-12, SortKind::Category, "0-12Al"},
    };
    for (const auto& k : cases) {
        c.Category = k.category;
        EXPECT_EQ(SortKeyText(c, k.kind), k.key) << k.category;
    }
}

// Selection and focus are set by position but belong to the contact there, so they have to move
// with it when the sort changes positions.
TEST(Sorting, SelectionFocusAndEqualKeysFollowTheirContacts)
{
    ContactList list;
    for (const char* name : {"Dora", "Same", "Abe", "Same", "Carl"}) {
        Contact c;
        c.Name = name;
        // Count() is read before Add, so the number is the contact's old position: Dora 0, Same 1,
        // Abe 2, Same 3, Carl 4.
        c.Phone = std::to_string(list.Count()); // tells the two "Same" apart
        list.Add(c);
    }
    list.SetSelected(0, true); // Dora
    list.SetSelected(3, true); // the second Same
    list.SetFocused(2, true);  // Abe

    SortContacts(list, SortKind::Name, Collation("en_US"));

    ASSERT_EQ(list.Count(), 5);
    std::vector<std::string> order;
    for (int i = 0; i < list.Count(); ++i)
        order.push_back(list.At(i).Name + list.At(i).Phone);
    EXPECT_EQ(order, (std::vector<std::string>{"Abe2", "Carl4", "Dora0", "Same1", "Same3"}));
    EXPECT_EQ(list.SelectedCount(), 2);
    // Dora went from position 0 to 2 and the second Same from 3 to 4. The first Same, now at 3,
    // must not have taken over the selection.
    EXPECT_TRUE(list.IsSelected(2));
    EXPECT_TRUE(list.IsSelected(4));
    // Abe held the focus at position 2 and is now first.
    EXPECT_EQ(list.Focused(), 0);
    EXPECT_FALSE(list.Modified); // the window's handler sets it
}

// Enough contacts for the work to be shared among threads: the result must be
// a permutation in collation order with equal keys in their old order. Many
// names share long beginnings or are equal, as in a real phone book, so
// that keys tie over many bytes.
TEST(Sorting, LargeListIsOrderedAndStable)
{
    const Collation collation("en_US");
    ContactList list;
    // Pairs that differ in case or in a hyphen alone give keys that stay alike until the
    // collation's later levels.
    const char* companies[] = {"", "Acme", "acme", "ABC Co", "ABC", "Co-op", "coop", "Zed"};
    const char* stems[] = {"",
                           "Andersson-Fitzgerald ",
                           "Andersson-Fitzgeralds",
                           "Andersson-Fitz",
                           "Andersson-Fitzgerald \xC9",
                           "andersson-fitzgerald "};
    const int n = 60000;
    // A fixed start makes the same contacts in each run, so a failure can be repeated. The
    // arithmetic is unsigned, where overflow wraps and is well defined.
    unsigned seed = 12345;
    for (int i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        Contact c;
        // Sets how varied the two last letters are, not how long the name is. When false there are
        // 3 * 3 = 9 endings, and with six stems at most 54 names for about half the contacts,
        // which gives long runs of ties.
        const bool shortName = (seed >> 12) % 2;
        c.Name = std::string(stems[(seed >> 13) % 6]) +
                 static_cast<char>('A' + (seed >> 16) % (shortName ? 26 : 3)) +
                 static_cast<char>('a' + (seed >> 8) % (shortName ? 26 : 3));
        c.Company = companies[(seed >> 20) % 8];
        // Gives -1 to 15, one step outside 0..14 at both ends. The cast comes before the
        // subtraction, since 0 - 1 in unsigned arithmetic would wrap to a huge number.
        c.Category = static_cast<int>((seed >> 4) % 17) - 1;
        c.Phone = std::to_string(i);
        list.Add(c);
    }
    int count = n;
    // The list is carried from one sort to the next, so ties in the later passes must keep the
    // order the previous sort left, not the order of adding.
    for (SortKind kind : {SortKind::Company, SortKind::Category, SortKind::Name}) {
        if (kind == SortKind::Category) {
            // Deletes after a sort leave empty room among the contacts kept.
            for (int k = 0; k < 100; ++k)
                list.Delete(k * 7);
            // Each Delete moves the later contacts down by one, so index k * 7 hits the contact
            // that stood at k * 8 before the loop: 0, 8, 16 and so on up to 792.
            count -= 100;
        }
        // What runs meanwhile sees the list as it was, once.
        int meanwhileRuns = 0;
        // A copy, because the check inside the callback needs the value from before the sort.
        const std::string firstBefore = list.At(0).Phone;
        SortContacts(list, kind, collation, [&] {
            ++meanwhileRuns;
            EXPECT_EQ(list.At(0).Phone, firstBefore);
        });
        ASSERT_EQ(meanwhileRuns, 1);
        ASSERT_EQ(list.Count(), count);
        // Sized by n, not count: after the deletes the remaining numbers have gaps but still run
        // up to n - 1.
        std::vector<bool> seen(n);
        std::string previous;
        int previousTag = -1;
        for (int i = 0; i < count; ++i) {
            const int tag = std::atoi(list.At(i).Phone.c_str());
            // No number twice, together with the unchanged count, means that no contact was lost
            // or doubled.
            ASSERT_FALSE(seen[tag]);
            seen[tag] = true;
            const std::string key = SortKeyText(list.At(i), kind);
            if (i > 0) {
                // Compares the key texts directly instead of going through SortKey, so the check
                // does not depend on the byte form of the keys.
                const int c = collation.Compare(previous, key);
                ASSERT_LE(c, 0) << i;
                if (c == 0) {
                    ASSERT_LT(previousTag, tag) << i; // the previous sort's order
                }
            }
            previous = key;
            previousTag = tag;
        }
        // Renumber so that the next sort's stability can be checked.
        for (int i = 0; i < count; ++i)
            list.At(i).Phone = std::to_string(i);
    }
}

// A short or empty list runs what is to happen meanwhile once too.
TEST(Sorting, MeanwhileRunsOnceOnShortLists)
{
    const Collation collation("en_US");
    for (int n : {0, 3}) {
        ContactList list;
        for (int i = 0; i < n; ++i) {
            Contact c;
            // Gives "c", "b", "a", the reverse of the sorted order, so the list of three really
            // has to be rearranged.
            c.Name = std::string(1, static_cast<char>('c' - i));
            list.Add(c);
        }
        int runs = 0;
        SortContacts(list, SortKind::Name, collation, [&] { ++runs; });
        EXPECT_EQ(runs, 1) << n;
        // The empty list has no contact at position 0 to look at.
        if (n == 3) {
            EXPECT_EQ(list.At(0).Name, "a");
        }
    }
}

// A phone book where every key begins alike (one company for all) cannot be
// cut into parts by its first key bytes; and sorting it again keeps its
// order, equal keys included.
TEST(Sorting, LargeListWithOneCommonBeginningSortedTwice)
{
    const Collation collation("en_US");
    ContactList list;
    const int n = 60000;
    unsigned seed = 777;
    for (int i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        Contact c;
        // 26 * 4 = 104 different names for 60000 contacts, so hundreds share a name on average and
        // the order among equals is tested heavily.
        c.Name = std::string(1, static_cast<char>('A' + (seed >> 16) % 26)) +
                 static_cast<char>('a' + (seed >> 8) % 4);
        c.Company = "International Business Machines";
        c.Phone = std::to_string(i);
        list.Add(c);
    }
    const auto tags = [&] {
        std::vector<int> t;
        for (int i = 0; i < list.Count(); ++i)
            t.push_back(std::atoi(list.At(i).Phone.c_str()));
        return t;
    };
    SortContacts(list, SortKind::Company, collation);
    const std::vector<int> sorted = tags();
    for (int i = 1; i < n; ++i) {
        // The company is the same for all, so comparing the names is enough to check the order of
        // the whole keys.
        const int c = collation.Compare(list.At(i - 1).Name, list.At(i).Name);
        ASSERT_LE(c, 0) << i;
        if (c == 0) {
            ASSERT_LT(sorted[i - 1], sorted[i]) << i;
        }
    }
    // Sorted apart from the original, which is still needed below. If it holds exactly 0 to n - 1,
    // no contact was lost or doubled.
    std::vector<int> all(sorted);
    std::sort(all.begin(), all.end());
    for (int i = 0; i < n; ++i)
        ASSERT_EQ(all[i], i);

    // The list is already in order, so a stable sort must leave each contact where it is.
    SortContacts(list, SortKind::Company, collation);
    EXPECT_EQ(tags(), sorted);
}

// Keys far longer than a phone book's: the sort's room for them must grow.
TEST(Sorting, VeryLongKeysAreOrderedAndStable)
{
    const Collation collation("en_US");
    ContactList list;
    const int n = 300;
    for (int i = 0; i < n; ++i) {
        Contact c;
        // The first difference comes after 3000 equal bytes. The names repeat every 26 contacts,
        // so 300 contacts hold 26 different names, each 11 or 12 times, and ties occur over the
        // full 4001 bytes.
        c.Name = std::string(3000, 'x') + static_cast<char>('a' + (i * 7) % 26) +
                 std::string(1000, i % 2 ? 'Y' : 'y');
        c.Phone = std::to_string(i);
        list.Add(c);
    }
    SortContacts(list, SortKind::Name, collation);
    ASSERT_EQ(list.Count(), n);
    for (int i = 1; i < n; ++i) {
        const int c = collation.Compare(list.At(i - 1).Name, list.At(i).Name);
        ASSERT_LE(c, 0) << i;
        if (c == 0) {
            ASSERT_LT(std::atoi(list.At(i - 1).Phone.c_str()), std::atoi(list.At(i).Phone.c_str()));
        }
    }
}

// A sort key has to give, by plain byte comparison, the same answer as Compare on the texts
// themselves, or a sort working on keys would order differently from one that compares.
TEST(Collation, SortKeysOrderLikeCompare)
{
    const Collation collation("en_US");
    // The literals are split after \xFF because a hex escape takes in all hex digits that follow:
    // "\xFFBob" would read the B as part of the number.
    std::vector<std::string> words = {"",
                                      "a",
                                      "A",
                                      "\xE1",
                                      "ab",
                                      "co-op",
                                      "coop",
                                      "coo",
                                      " x",
                                      "1",
                                      "\xFF",
                                      "y",
                                      "z",
                                      "O'Neil",
                                      "ONeil",
                                      "Abc \xFF"
                                      "Bob",
                                      "abc \xFF"
                                      "Al",
                                      "ABCD\xFF"
                                      "A"};
    // Every byte of the code page alone, and texts too long for the short buffer.
    for (int b = 1; b < 256; ++b)
        words.emplace_back(1, static_cast<char>(b));
    words.push_back(std::string(300, 'a') + "b");
    words.push_back(std::string(300, 'a') + "C");
    words.push_back(std::string(2000, '\xE9'));
    // Each pair is tried both ways round and each word with itself, so reversed signs and equality
    // are covered too. Some single letters are in the list twice and must compare equal.
    for (const std::string& a : words)
        for (const std::string& b : words) {
            const std::string ka = collation.SortKey(a), kb = collation.SortKey(b);
            // std::string compares its bytes as unsigned, so bytes from 0x80 up come after the
            // lower ones. Compare is held to exactly -1, 0 or 1, not just to the right sign.
            const int byKey = ka < kb ? -1 : ka > kb ? 1 : 0;
            EXPECT_EQ(byKey, collation.Compare(a, b)) << a << " / " << b;
            // Without a zero byte inside, a key can also be handled as zero-terminated text and
            // not be cut short.
            EXPECT_EQ(ka.find('\0'), std::string::npos);
        }
}

// The locale is the user's: Swedish puts ä after z, English beside a.
TEST(Collation, LocaleFromTheEnvironment)
{
    // For the three variables nullptr means unset and "" means set but empty. The last field is
    // the expected result of comparing ä with z.
    struct Env
    {
        const char* all;
        const char* collate;
        const char* lang;
        const char* locale;
        int aUmlautVsZ;
    };
    // The first variable that is set and not empty decides, in the order LC_ALL, LC_COLLATE, LANG.
    // "C" in LC_ALL therefore gives root although LANG names Swedish. The encoding and a suffix
    // such as "@euro" play no part in the locale's name.
    const Env cases[] = {
        {"sv_SE.UTF-8", "en_US.UTF-8", "en_US.UTF-8", "sv", 1},
        {"", "sv_SE.UTF-8", "en_US.UTF-8", "sv", 1},
        {nullptr, nullptr, "sv_SE.UTF-8@euro", "sv", 1},
        {nullptr, "en_US.UTF-8", "sv_SE.UTF-8", "en_US", -1},
        {"C", nullptr, "sv_SE.UTF-8", "root", -1},
        {"POSIX", nullptr, nullptr, "root", -1},
        {"C.UTF-8", nullptr, nullptr, "root", -1},
        {nullptr, nullptr, nullptr, "root", -1},
    };
    const char* names[] = {"LC_ALL", "LC_COLLATE", "LANG"};
    // Copies, since setenv may invalidate what getenv returned. An empty optional keeps "was
    // unset" apart from "was empty" for the restoring below.
    std::optional<std::string> saved[3];
    for (int k = 0; k < 3; ++k)
        if (const char* v = std::getenv(names[k]))
            saved[k] = v;
    for (const Env& e : cases) {
        const char* values[] = {e.all, e.collate, e.lang};
        for (int k = 0; k < 3; ++k) {
            if (values[k])
                setenv(names[k], values[k], 1);
            else
                unsetenv(names[k]);
        }
        // Made inside the loop because the default constructor takes its locale from the
        // environment, which has to be set first.
        const Collation collation;
        EXPECT_EQ(collation.LocaleName(), e.locale) << e.locale;
        EXPECT_EQ(collation.Compare("\xE4", "z"), e.aUmlautVsZ) << e.locale;
    }
    // The checks above are EXPECTs, so a failed one still reaches this restoring. An ASSERT would
    // leave the function early and the changed variables behind.
    for (int k = 0; k < 3; ++k) {
        if (saved[k])
            setenv(names[k], saved[k]->c_str(), 1);
        else
            unsetenv(names[k]);
    }
}

// The window's collation is made ahead; the locale that counts is the one
// the environment names at the first sort.
TEST(Collation, PreparedCollationFollowsTheLocaleAtItsFirstUse)
{
    // LC_ALL alone is saved because it is the one variable this test writes, and it outranks the
    // other two.
    const std::optional<std::string> saved =
        std::getenv("LC_ALL") ? std::optional<std::string>(std::getenv("LC_ALL")) : std::nullopt;
    struct Case
    {
        const char* atPrepare; // nullptr: never prepared
        const char* atUse;
        const char* locale;
    } cases[] = {
        {"sv_SE.UTF-8", "sv_SE.UTF-8", "sv"},
        {"sv_SE.UTF-8", "en_US.UTF-8", "en_US"},
        {nullptr, "sv_SE.UTF-8", "sv"},
    };
    for (const Case& c : cases) {
        // A new object for each case, since it keeps its collation after the first Get.
        PreparedCollation prepared;
        if (c.atPrepare) {
            setenv("LC_ALL", c.atPrepare, 1);
            prepared.Prepare();
        }
        // Set after Prepare: in the second case Swedish was prepared but English is named by now,
        // and English must win.
        setenv("LC_ALL", c.atUse, 1);
        const Collation& first = prepared.Get();
        EXPECT_EQ(first.LocaleName(), c.locale) << c.atUse;
        setenv("LC_ALL", "C", 1);
        // The addresses are compared, not just the locales: a later change of LC_ALL must neither
        // replace the collation nor make a second one.
        EXPECT_EQ(&prepared.Get(), &first) << c.atUse; // kept from then on
    }
    if (saved)
        setenv("LC_ALL", saved->c_str(), 1);
    else
        unsetenv("LC_ALL");
}

TEST(Collation, CopiesCompareAlike)
{
    const Collation original("sv_SE");
    Collation copy = original;
    // Starts as English, where ä against z gives -1, so the 1 expected below shows that the
    // assignment replaced the rules and not the name alone.
    Collation assigned("en_US");
    assigned = copy;
    EXPECT_EQ(copy.Compare("\xE4", "z"), 1);
    EXPECT_EQ(assigned.Compare("\xE4", "z"), 1);
    EXPECT_EQ(assigned.LocaleName(), "sv");
}

} // namespace
} // namespace karvel
