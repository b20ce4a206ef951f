// Large lists: contacts made on several threads join the list in order, a
// failure part-way keeps exactly the contacts before it, the list refuses
// changes while it is being filled, and reordering, growing and loading
// lists big enough to be shared among threads keep every contact whole.
#include "StoreFixture.h"
#include "store/ContactList.h"
#include "store/Delimited.h"
#include "store/FileError.h"
#include "store/PhonebookFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using namespace karvel;
using namespace karvel::test;

namespace {

// Large enough for the work to be shared among threads.
constexpr int Many = 40000;

// A contact whose every text says where it was made; long enough for the
// heap, so that a contact dropped twice or never would show under ASan.
Contact Made(long long position)
{
    Contact c;
    c.Name = "Contact number " + std::to_string(position) + " of the batch test";
    c.Company = "Company " + std::to_string(position);
    // The remainder keeps its sign, so Made(-1) gets 40 backquotes here and category -1, which no
    // position from 0 up can give. The tests use it for a contact that comes from outside the
    // batches.
    c.Notes = std::string(40, static_cast<char>('a' + position % 26));
    c.Category = static_cast<int>(position % 15);
    return c;
}

// Batches of uneven sizes, some empty, adding up to `total`.
std::vector<int> Sizes(int total)
{
    std::vector<int> sizes;
    for (int left = total, k = 0; left > 0; ++k) {
        // The sizes begin 500, 537, 574, 0, 648 and stay below 1400; each k with k % 7 == 3 gives
        // an empty batch. The last one is cut to what is left, so the sum is exact, and a total of
        // 0 gives no batches.
        const int size = std::min(left, k % 7 == 3 ? 0 : 500 + (k * 37) % 900);
        sizes.push_back(size);
        left -= size;
    }
    return sizes;
}

// Sums the sizes before each batch: 500, 537, 574, 0, 648 start at 0, 500, 1037, 1611, 1611. An
// empty batch shares its start with the next one.
std::vector<long long> Starts(const std::vector<int>& sizes)
{
    std::vector<long long> starts(sizes.size());
    long long at = 0;
    for (std::size_t b = 0; b < sizes.size(); ++b) {
        starts[b] = at;
        at += sizes[b];
    }
    return starts;
}

} // namespace

TEST(BulkFill, BatchesJoinInOrderContactByContactAsOneBulkChange)
{
    ContactList list;
    list.Add(Made(-1)); // already there before
    CountingView view;
    // Bound after the first Add, so the view's counts below do not include that one.
    list.Bind(&view);
    const std::vector<int> sizes = Sizes(Many);
    const std::vector<long long> starts = Starts(sizes);

    std::vector<int> joined;
    bool countsMatch = true;
    // Each batch works out its contacts from starts[b] alone, so the result does not depend on
    // which batch is made first. The joined callback writes to a plain vector without a lock,
    // which relies on its calls coming one at a time.
    const long long added = list.AppendBatches(
        sizes,
        [&](std::size_t b, Contact* out) {
            for (int k = 0; k < sizes[b]; ++k)
                out[k] = Made(starts[b] + k);
            return sizes[b];
        },
        [&](int index) {
            joined.push_back(index);
            // When a contact is announced it must be the last one in the list, with none of its
            // successors counted yet.
            countsMatch = countsMatch && list.Count() == index + 1;
        });

    EXPECT_EQ(added, Many);
    ASSERT_EQ(list.Count(), Many + 1);
    EXPECT_EQ(list.At(0), Made(-1));
    for (int i = 0; i < Many; ++i)
        ASSERT_EQ(list.At(i + 1), Made(i)) << i;
    // The indexes run from 1 to 40000, because the contact added beforehand holds index 0.
    std::vector<int> expected(Many);
    std::iota(expected.begin(), expected.end(), 1);
    EXPECT_EQ(joined, expected);
    EXPECT_TRUE(countsMatch);
    // The view hears of the whole append as a single reset, not once per contact or per batch.
    EXPECT_EQ(view.resets, 1);
    EXPECT_EQ(view.others, 0);
    EXPECT_EQ(list.SelectedCount(), 0);
    EXPECT_FALSE(list.IsSelected(Many));
}

TEST(BulkFill, TheFirstShortOrFailedBatchEndsTheAppendAndKeepsWhatCameBefore)
{
    const std::vector<int> sizes(60, 1000);
    struct Case
    {
        const char* what;
        int batch;        // the batch that goes wrong
        bool throws;      // by an exception, else by making fewer
        // The list starts empty, so an index here equals the contact's position. The contact is
        // already in the list when joined is called for it: a throw at 23456 therefore keeps 23457
        // contacts.
        int joinedBreaks; // joined throws at this index instead (-1: never)
        // A short batch keeps what it made, 17 * 1000 + 400 = 17400, while a batch that throws
        // adds nothing of its own and leaves 17000.
        int kept;
    } cases[] = {
        {"short batch", 17, false, -1, 17 * 1000 + 400},
        {"failed batch", 17, true, -1, 17 * 1000},
        {"failed first batch", 0, true, -1, 0},
        {"joined fails", -1, false, 23456, 23457},
    };
    for (const Case& c : cases) {
        ContactList list;
        bool threw = false;
        try {
            list.AppendBatches(
                sizes,
                [&](std::size_t b, Contact* out) {
                    // A batch of -1 matches no b, so in the last case every batch is made in full
                    // and only joined fails.
                    const int wrong = static_cast<int>(b) == c.batch;
                    if (wrong && c.throws)
                        throw std::runtime_error("make failed");
                    const int n = wrong ? 400 : sizes[b];
                    for (int k = 0; k < n; ++k)
                        out[k] = Made(static_cast<long long>(b) * 1000 + k);
                    return n;
                },
                [&](int index) {
                    if (index == c.joinedBreaks)
                        throw std::runtime_error("joined failed");
                });
        } catch (const std::runtime_error&) {
            threw = true;
        }
        // A short batch is an ordinary end of the append and must not throw; an exception from
        // either callback must reach the caller.
        EXPECT_EQ(threw, c.throws || c.joinedBreaks >= 0) << c.what;
        ASSERT_EQ(list.Count(), c.kept) << c.what;
        for (int i = 0; i < c.kept; ++i)
            ASSERT_EQ(list.At(i).Name, Made(i).Name) << c.what << " " << i;
        // The list works on as before.
        list.Add(Made(-1));
        // The new contact has to land right behind the kept ones, which shows that the ended
        // append left neither a gap nor a lasting refusal of changes.
        EXPECT_EQ(list.At(c.kept), Made(-1)) << c.what;
    }
}

TEST(BulkFill, TheListRefusesChangesOfItsContactsWhileItIsBeingFilled)
{
    ContactList list;
    list.Add(Made(-1));
    int refused = 0, reads = 0;
    list.AppendBatches(
        std::vector<int>(40, 1000),
        [&](std::size_t, Contact* out) {
            for (int k = 0; k < 1000; ++k)
                out[k].Name = "x";
            return 1000;
        },
        [&](int index) {
            // Joined indexes run from 1 to 40000, so this lets through 1, 5001, 10001 and so on up
            // to 35001: eight rounds, which the expected counts below rest on.
            if (index % 5000 != 1)
                return;
            reads += list.At(index).Name == "x" && list.At(0) == Made(-1);
            list.SetSelected(index, true); // marks are no change of the contacts
            // Each change sits in its own function so that one refusal does not skip the others.
            // Five changes in eight rounds make the 40 refusals expected below.
            for (auto change : std::vector<std::function<void()>>{
                     [&] { list.Add(Contact{}); }, [&] { list.Insert(0, Contact{}); },
                     [&] { list.Delete(0); }, [&] { list.Clear(); },
                     [&] {
                         // The order is a valid one that leaves everything in place. Reorder
                         // answers a bad order with invalid_argument, which is a logic_error too
                         // and would be counted as a refusal for the wrong reason.
                         std::vector<int> same(static_cast<std::size_t>(list.Count()));
                         std::iota(same.begin(), same.end(), 0);
                         list.Reorder(same);
                     }}) {
                try {
                    change();
                } catch (const std::logic_error&) {
                    ++refused;
                }
            }
        });
    // The one contact from before plus 40 batches of 1000: no attempted change got through.
    EXPECT_EQ(list.Count(), 40001);
    EXPECT_EQ(reads, 8);
    EXPECT_EQ(refused, 8 * 5);
    EXPECT_EQ(list.SelectedCount(), 8);
    EXPECT_TRUE(list.IsSelected(5001));
}

TEST(BulkFill, LargeListsKeepEveryContactThroughGrowthInsertsDeletesAndReorders)
{
    ContactList list;
    for (int i = 0; i < Many; ++i) // grows one by one past the small blocks
        list.Add(Made(i));
    list.Insert(0, Made(-1));
    // After the insert at the front, position p holds Made(p - 1), so this removes Made(19999).
    // That is why the loop below leaves out Many / 2 - 1.
    list.Delete(Many / 2);
    std::vector<long long> expected;
    expected.push_back(-1);
    for (int i = 0; i < Many; ++i)
        if (i != Many / 2 - 1)
            expected.push_back(i);
    ASSERT_EQ(list.Count(), static_cast<int>(expected.size()));
    for (int i = 0; i < list.Count(); ++i)
        ASSERT_EQ(list.At(i), Made(expected[static_cast<std::size_t>(i)])) << i;

    // A shuffle moves each contact with its marks.
    for (int i = 0; i < list.Count(); i += 3)
        list.SetSelected(i, true);
    list.SetFocused(1234, true);
    std::vector<int> order(static_cast<std::size_t>(list.Count()));
    std::iota(order.begin(), order.end(), 0);
    // The fixed seed gives the same order on every run with the same library, so a failure can be
    // repeated.
    std::shuffle(order.begin(), order.end(), std::mt19937(5));
    const int selected = list.SelectedCount();
    // An order that names a contact twice, or one past the end, is refused
    // with nothing changed.
    for (const auto& [at, value] : {std::pair{Many / 3, order[7]}, std::pair{Many - 1, Many + 1}}) {
        // Both orders keep the right length, so only their values can give them away. Entry 13333
        // repeats the value of entry 7, or the last entry names 40001 where 39999 is the highest
        // position.
        std::vector<int> bad = order;
        bad[static_cast<std::size_t>(at)] = value;
        EXPECT_THROW(list.Reorder(bad), std::invalid_argument);
        ASSERT_EQ(list.At(0), Made(expected[0]));
        ASSERT_EQ(list.Focused(), 1234);
    }
    list.Reorder(order);
    for (int k = 0; k < list.Count(); ++k) {
        // order[k] is the old position of the contact that ends up at k. Marks were set on old
        // positions divisible by 3, so the old position decides what k must show.
        const int from = order[static_cast<std::size_t>(k)];
        ASSERT_EQ(list.At(k), Made(expected[static_cast<std::size_t>(from)])) << k;
        ASSERT_EQ(list.IsSelected(k), from % 3 == 0) << k;
        if (from == 1234) {
            EXPECT_EQ(list.Focused(), k);
        }
    }
    EXPECT_EQ(list.SelectedCount(), selected);
    // The first selected contact is now the lowest new position whose old one was a multiple of 3.
    EXPECT_EQ(list.FirstSelected(),
              static_cast<int>(
                  std::find_if(order.begin(), order.end(), [](int from) { return from % 3 == 0; }) -
                  order.begin()));
}

// After a reorder the list keeps its contacts where they are and maps
// positions to them; inserts and deletes far from the end do the same. A
// long random walk of every kind of change, checked against a plain vector
// of what each position must hold, with selection and focus.
TEST(BulkFill, EveryChangeAfterAReorderKeepsEachContactAtItsPosition)
{
    ContactList list;
    std::vector<long long> model; // what each position holds: the argument of Made
    std::vector<bool> selected;
    // -1 stands for no focus, both here and in what Focused returns.
    int focused = -1;
    long long next = 0;
    std::mt19937 random(17);
    // Gives 0 to n - 1. n must not be 0, as the remainder would divide by zero.
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const auto check = [&](const char* after, int step) {
        ASSERT_EQ(list.Count(), static_cast<int>(model.size())) << after << " " << step;
        for (int i = 0; i < list.Count(); ++i) {
            ASSERT_EQ(list.At(i), Made(model[static_cast<std::size_t>(i)]))
                << after << " " << step << " at " << i;
            ASSERT_EQ(list.IsSelected(i), selected[static_cast<std::size_t>(i)]) << after << i;
        }
        ASSERT_EQ(list.Focused(), focused) << after << " " << step;
        const auto first = std::find(selected.begin(), selected.end(), true);
        ASSERT_EQ(list.FirstSelected(),
                  first == selected.end() ? -1 : static_cast<int>(first - selected.begin()))
            << after << " " << step;
    };
    // Updates the model first and hands back the contact the caller must then put in the list at
    // the same position. A focus at or behind that position moves up by one; with no focus, -1
    // stays below every position.
    const auto add = [&](int at) {
        model.insert(model.begin() + at, next);
        selected.insert(selected.begin() + at, false);
        if (focused >= at)
            ++focused;
        return Made(next++);
    };
    const auto remove = [&](int at) {
        list.Delete(at);
        model.erase(model.begin() + at);
        selected.erase(selected.begin() + at);
        // Deleting the focused contact leaves no focus rather than passing it to a neighbour; a
        // focus further back moves down by one.
        focused = focused == at ? -1 : focused > at ? focused - 1 : focused;
    };
    for (int i = 0; i < 9000; ++i)
        list.Add(add(static_cast<int>(model.size())));

    for (int step = 0; step < 400; ++step) {
        const int n = list.Count();
        const int kind = pick(100);
        const char* what = "";
        // An empty list always comes here, with an empty order, because the branches that call
        // pick(n) need at least one contact.
        if (kind < 8 || n == 0) {
            what = "reorder";
            std::vector<int> order(static_cast<std::size_t>(n));
            std::iota(order.begin(), order.end(), 0);
            std::shuffle(order.begin(), order.end(), random);
            list.Reorder(order);
            // The model is rebuilt by the same rule the list must follow: new position k takes the
            // contact, mark and focus of old position order[k].
            std::vector<long long> m(model.size());
            std::vector<bool> s(selected.size());
            int f = -1;
            for (int k = 0; k < n; ++k) {
                const auto from = static_cast<std::size_t>(order[static_cast<std::size_t>(k)]);
                m[static_cast<std::size_t>(k)] = model[from];
                s[static_cast<std::size_t>(k)] = selected[from];
                if (static_cast<int>(from) == focused)
                    f = k;
            }
            model.swap(m);
            selected.swap(s);
            focused = f;
        } else if (kind < 30) {
            what = "insert";
            const int at = pick(n + 1);
            list.Insert(at, add(at));
        } else if (kind < 40) {
            what = "add";
            // Odd kinds pass a finished contact, even ones have it filled in by a callback. The
            // capture calls add(n) before AddWith starts, so the model is already updated when the
            // callback runs.
            if (kind % 2)
                list.Add(add(n));
            else
                list.AddWith([&, c = add(n)](Contact& out) { out = c; });
        } else if (kind < 70) {
            what = "delete";
            remove(pick(n));
        } else if (kind < 75) {
            what = "delete most, from the back";
            // Takes away three quarters one at a time, each from among the last 20 positions: 9000
            // contacts shrink to 2250. At least one contact remains, so pick never gets 0.
            for (int k = n * 3 / 4; k > 0; --k)
                remove(list.Count() - 1 - pick(std::min(list.Count(), 20)));
        } else if (kind < 80) {
            what = "append";
            const std::vector<int> sizes = Sizes(1 + pick(30000));
            const long long first = next;
            list.AppendBatches(sizes, [&](std::size_t b, Contact* out) {
                // The callback may run on several threads, so it only reads: the numbers come from
                // first and the earlier sizes. next moves on afterwards, when the model is filled
                // in the same order.
                long long at = first;
                for (std::size_t k = 0; k < b; ++k)
                    at += sizes[k];
                for (int k = 0; k < sizes[b]; ++k)
                    out[k] = Made(at + k);
                return sizes[b];
            });
            for (int size : sizes)
                for (int k = 0; k < size; ++k) {
                    model.push_back(next++);
                    selected.push_back(false);
                }
        } else if (kind < 83) {
            what = "clear";
            list.Clear();
            model.clear();
            selected.clear();
            focused = -1;
            // The limit is drawn anew on each turn, so the list ends up with between 5000 and 9999
            // contacts.
            for (int i = 0; i < 5000 + pick(5000); ++i)
                list.Add(add(static_cast<int>(model.size())));
        } else if (kind < 90) {
            what = "change";
            const int at = pick(n);
            // Writes straight into the list's own contact through the reference, then reports the
            // position. Taking a fresh number makes the new contact differ from every earlier one,
            // so a stale copy would show.
            list.At(at) = Made(next);
            list.Changed(at);
            model[static_cast<std::size_t>(at)] = next++;
        } else {
            what = "marks";
            for (int k = 0; k < 50; ++k) {
                const int at = pick(n);
                const bool on = pick(2);
                list.SetSelected(at, on);
                selected[static_cast<std::size_t>(at)] = on;
            }
            // The model holds a single focus, so setting a new one must also take it from the
            // contact that had it.
            focused = pick(n);
            list.SetFocused(focused, true);
        }
        // A full check reads every contact, so it is kept for every tenth step and for kinds from
        // 70 up, which include the bulk changes. Other steps look at one random position.
        if (step % 10 == 0 || kind >= 70) {
            check(what, step);
        } else {
            if (list.Count()) {
                const int at = pick(list.Count());
                ASSERT_EQ(list.At(at), Made(model[static_cast<std::size_t>(at)])) << what << step;
            }
        }
    }
    check("the end", 400);
}

// A large save is encoded in blocks of slices, one per thread; its last
// block is mostly shorter. These counts leave a last block of a single
// record for every number of threads from 2 to 16, so that whatever this
// machine has, one of them ends in a block smaller than a thread's slice.
TEST(BulkFill, ASaveOfAnyLengthWritesEveryRecord)
{
    ScratchFolder folder;
    const std::string path = folder.File("KRV36.KRV");
    NoStatusLine quiet;
    ContactList saved;
    // Each count is a multiple of 2048 plus one, from 8 * 2048 + 1 to 16 * 2048 + 1. Every number
    // from 2 to 16 divides one of the factors 8 to 16: 7 divides 14, for example, and 14 * 2048 +
    // 1 is 28673.
    for (const int count : {16385, 18433, 20481, 22529, 24577, 26625, 28673, 30721, 32769}) {
        while (saved.Count() < count)
            saved.Add(Made(saved.Count()));
        SavePhonebook(saved, path, quiet);
        // The file is nothing but records of equal size, so its length alone shows a record left
        // out or written twice, before loading comes into it.
        ASSERT_EQ(ReadFile(path).size(), static_cast<std::size_t>(count) * RecordSize) << count;
        ContactList back;
        LoadPhonebook(back, path, quiet);
        ASSERT_EQ(back.Count(), count);
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(back.At(i), saved.At(i)) << count << " contacts, record " << i;
    }
}

TEST(BulkFill, ALargePhoneBookLoadsWholeWithEveryCountAndThenItsPartialRecordFails)
{
    ScratchFolder folder;
    const std::string path = folder.File("KRV36.KRV");
    ContactList saved;
    for (int i = 0; i < Many; ++i) {
        Contact c = Made(i);
        // Address lengths run through 0 to 80 over and over, so neighbouring records differ in how
        // much of the field they fill, and the accented byte has to survive as it is.
        c.Address = std::string(static_cast<std::size_t>(i % 81), '\xE9');
        saved.Add(std::move(c));
    }
    NoStatusLine quiet;
    SavePhonebook(saved, path, quiet);
    const std::string bytes = ReadFile(path);

    for (bool partial : {false, true}) {
        // The extra 200 bytes are too few for a record. Loading must still add every whole record
        // before it fails, so both rounds expect the same contacts and the same status texts.
        WriteFile(path, partial ? bytes + std::string(200, 'x') : bytes);
        ContactList list;
        list.Add(Made(-1));
        struct : StatusLine
        {
            int counts = 0;
            bool inOrder = true;
            std::string last;
            void UpdateStatusLine(int panel, const std::string& text) override
            {
                if (panel != 0)
                    return;
                ++counts;
                // The texts must run "1 object(s)", "2 object(s)" and so on without a gap. They
                // count the records loaded, not the list, which already holds one contact.
                inOrder = inOrder && text == std::to_string(counts) + " object(s)";
                last = text;
            }
        } status;
        std::string error;
        try {
            LoadPhonebook(list, path, status);
        } catch (const FileError& e) {
            error = e.what();
        }
        EXPECT_EQ(error, partial ? "Read beyond end of file" : "");
        ASSERT_EQ(list.Count(), Many + 1);
        for (int i = 0; i < Many; ++i)
            ASSERT_EQ(list.At(i + 1), saved.At(i)) << i;
        EXPECT_EQ(status.counts, Many);
        EXPECT_TRUE(status.inOrder);
    }
}

namespace {

// The import as plainly as it can be written: the file up to its first
// Ctrl+Z, cut at every CR (an LF right after it skipped), each non-empty
// line split on its own.
std::vector<std::array<std::string, 7>> PlainImport(const std::string& bytes, char separator)
{
    // Without a Ctrl+Z, find returns npos and substr takes the whole file.
    const std::string data = bytes.substr(0, bytes.find('\x1A'));
    std::vector<std::array<std::string, 7>> out;
    for (std::size_t p = 0;;) {
        const std::size_t cr = data.find('\r', p);
        // With no CR left, npos as the length takes the rest. A file ending in CR leaves p at the
        // end, where substr still gives an empty line. "a\r\nb\r\r\n" comes out as "a" and "b"; a
        // lone LF stays inside its line.
        const std::string line = data.substr(p, cr == std::string::npos ? cr : cr - p);
        if (!line.empty())
            out.push_back(SplitDelimitedLine(line, separator));
        if (cr == std::string::npos)
            break;
        p = cr + 1;
        if (p < data.size() && data[p] == '\n')
            ++p;
    }
    return out;
}

// Lines of every kind: short and empty ones, CR LF, lone CR and lone LF,
// quotes and separators anywhere, accented bytes, now and then a line far
// longer than a window.
std::string MixedLines(std::size_t bytes, unsigned seed)
{
    std::mt19937 random(seed);
    // Separators and quotes are repeated to make them frequent. Ctrl+Z is absent, so the only one
    // in a test file is the one put there on purpose.
    const std::string alphabet = "abcdefghijklmnopqrstuvwxyz ABC,,,\t\t\"\"\xE9\xFC\xDF\x80";
    std::string out;
    while (out.size() < bytes) {
        const unsigned kind = random() % 100;
        // About one line in fifty has 20000 to 219999 bytes, the others 0 to 89.
        const std::size_t length = kind < 2 ? 20000 + random() % 200000 : random() % 90;
        for (std::size_t k = 0; k < length; ++k)
            out += alphabet[random() % alphabet.size()];
        const unsigned end = random() % 10;
        // Six in ten lines end in CR LF. "\r\r\n" adds an empty line, which the import must skip,
        // and a lone LF joins the line to the next one, since only CR cuts.
        out += end < 6 ? "\r\n" : end < 8 ? "\r" : end < 9 ? "\n" : "\r\r\n";
    }
    return out;
}

} // namespace

TEST(BulkFill, ImportReadsTheSameContactsWhateverTheWindowAndTheThreads)
{
    ScratchFolder folder;
    const std::string path = folder.File("import.txt");
    const std::string lines = MixedLines(3 << 20, 11);
    // The cut falls wherever it happens to, so the last line before the mark need not end in CR.
    // The literal is split after \x1A because the "a" of "after" would be read as another hex
    // digit.
    const std::string withMark =
        lines.substr(0, lines.size() / 2 + 12345) + "\x1A" + "after,the,end";
    struct Case
    {
        const char* what;
        const std::string* bytes;
        char separator;
    } cases[] = {{"comma", &lines, ','}, {"tab", &lines, '\t'}, {"Ctrl+Z", &withMark, ','}};
    for (const Case& c : cases) {
        WriteFile(path, *c.bytes);
        const auto expected = PlainImport(*c.bytes, c.separator);
        // The largest window holds the whole file and the middle one takes it in a few pieces.
        // With 4093 the edges fall at uneven places, and the longest lines stretch over many
        // windows.
        for (std::size_t window : {std::size_t{1} << 26, std::size_t{1} << 20, std::size_t{4093}}) {
            ContactList list;
            NoStatusLine quiet;
            ImportDelimitedFile(list, path, c.separator, quiet, window);
            ASSERT_EQ(list.Count(), static_cast<int>(expected.size())) << c.what << " " << window;
            for (int i = 0; i < list.Count(); ++i) {
                const Contact& got = list.At(i);
                // The fields are listed in the order in which the split line's seven values go
                // into a contact; a changed column order must be followed here.
                const std::array<std::string, 7> values = {
                    got.Name, got.Company, got.Address, got.Phone, got.Fax, got.EMail, got.Notes};
                ASSERT_EQ(values, expected[static_cast<std::size_t>(i)])
                    << c.what << " " << window << " line " << i;
            }
            EXPECT_TRUE(list.Modified);
        }
    }
}
