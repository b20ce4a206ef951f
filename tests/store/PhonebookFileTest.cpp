// The phone book file on disk: its exact bytes, both layouts, the progress
// texts, damaged files, and a failed save that must not touch the old file.
#include "store/PhonebookFile.h"
#include "StoreFixture.h"
#include "store/FileError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace karvel;
using namespace karvel::test;

namespace {

// Where each text field starts in a record, and its capacity, in file order.
struct FieldAt
{
    // Position of the field's length byte; the text itself starts one byte later, at offset + 1.
    int offset;
    // The most text bytes the field holds, not counting the length byte, so a field takes capacity
    // + 1 bytes in the record.
    int capacity;
};
// The fields lie back to back after the category byte at 0: Name takes 1 to 41, so Company starts
// at 42. Notes ends the record at 247 + 1 + 120 = 368 bytes. Its offset, 247, is also the whole
// length of a version 1 record, which therefore has no Notes field.
constexpr FieldAt NameAt{1, 40}, CompanyAt{42, 40}, AddressAt{83, 80}, PhoneAt{164, 20},
    FaxAt{185, 20}, EMailAt{206, 40}, NotesAt{247, 120};

// One record built by hand, independent of the encoder.
void Put(std::string& record, FieldAt at, const std::string& text)
{
    // The capacity is not checked here: the caller must pass a text that fits, or it runs into the
    // next field.
    record[static_cast<std::size_t>(at.offset)] = static_cast<char>(text.size());
    // Replaces as many bytes as it writes, so the record keeps its length and the rest of the
    // field stays zero.
    record.replace(static_cast<std::size_t>(at.offset + 1), text.size(), text);
}

// Takes the texts in file order, with the address before the phone, and returns one raw record.
// Pass Version1RecordSize as the last argument to get the shorter layout.
std::string Record(int category, const std::string& name, const std::string& company = "",
                   const std::string& address = "", const std::string& phone = "",
                   const std::string& fax = "", const std::string& email = "",
                   const std::string& notes = "", int size = RecordSize)
{
    // Built at full size even for version 1, because the Notes field must exist for the Put below;
    // the cut to the requested size comes last.
    std::string r(RecordSize, '\0');
    // Only the low byte is kept: 255 is stored as 0xFF and 200 as 0xC8.
    r[0] = static_cast<char>(category);
    Put(r, NameAt, name);
    Put(r, CompanyAt, company);
    Put(r, AddressAt, address);
    Put(r, PhoneAt, phone);
    Put(r, FaxAt, fax);
    Put(r, EMailAt, email);
    Put(r, NotesAt, notes);
    r.resize(static_cast<std::size_t>(size));
    return r;
}

// Windows-1252 bytes above 127: e acute, u umlaut, sharp s, euro, the
// unassigned 0x81, and 0xFF.
const std::string Accented = "Ren\xE9 M\xFCller Stra\xDF"
                             "e \x80 \x81\xFF";

// Every text here fits its field, so a save followed by a load must give back an equal contact.
// The empty Fax and the bytes above 127 are part of what has to survive.
Contact Sample()
{
    Contact c;
    c.Name = Accented;
    c.Category = 12;
    c.Company = "Caf\xE9 & Co.";
    c.Phone = "+49 89 1234567";
    c.Fax = "";
    c.EMail = "rene@example.com";
    // The literal is split after \xDF because a hex escape takes in every hex digit that follows;
    // joined, the "e" would become part of the escape.
    c.Address = "Hauptstra\xDF"
                "e 5, 80331 M\xFCnchen";
    c.Notes = "Notes with \"quotes\", commas\tand tabs";
    return c;
}

// Runs one load or conversion and turns its outcome into text: the message of a FileError, or ""
// when nothing was thrown. The pointer type picks the three-parameter form of LoadPhonebook, which
// is also called with a callback as a fourth argument.
std::string ErrorOf(void (*load)(ContactList&, const std::string&, StatusLine&), ContactList& list,
                    const std::string& path)
{
    NoStatusLine status;
    try {
        load(list, path, status);
    } catch (const FileError& e) {
        return e.what();
    }
    return "";
}

} // namespace

// Compares the saved bytes with records built by hand, so that an encoder and a decoder sharing
// the same mistake cannot pass by agreeing with each other. Only then is the file read back.
TEST(PhonebookFile, SaveWritesExactRecordsAndLoadReadsThemBack)
{
    ScratchFolder folder;
    const std::string path = folder.File("KRV36.KRV");

    ContactList list;
    list.Add(Sample());
    Contact longName;
    // Cut to the 40 bytes of the Name field, which leaves 25 times A and 15 times B.
    longName.Name = std::string(25, 'A') + std::string(25, 'B'); // 50 characters
    longName.Category = -1;                                      // written as 255
    longName.Notes = std::string(130, 'n');                      // cut to 120
    longName.Address = std::string(80, '\xE4');                  // exactly full
    list.Add(longName);
    Contact odd;
    odd.Category = 20; // no picture, kept as it is
    list.Add(odd);

    StatusRecorder status;
    SavePhonebook(list, path, status);

    const Contact s = Sample();
    const std::string expected =
        Record(12, s.Name, s.Company, s.Address, s.Phone, s.Fax, s.EMail, s.Notes) +
        Record(255, std::string(25, 'A') + std::string(15, 'B'), "", std::string(80, '\xE4'), "",
               "", "", std::string(120, 'n')) +
        Record(20, "");
    EXPECT_EQ(ReadFile(path), expected); // zeros after the used characters
    // The order counts too: the opening text, one count per contact, the final count a second
    // time, then the empty text that clears the line. Loading, further down, does not repeat its
    // last count.
    EXPECT_EQ(status.Updates, (std::vector<std::pair<int, std::string>>{{1, "Saving phonebook"},
                                                                        {0, "1 object(s)"},
                                                                        {0, "2 object(s)"},
                                                                        {0, "3 object(s)"},
                                                                        {0, "3 object(s)"},
                                                                        {1, ""}}));

    ContactList back;
    // The recorder appends to what it has, so the updates of the save must go before those of the
    // load are compared.
    status.Updates.clear();
    LoadPhonebook(back, path, status);
    ASSERT_EQ(back.Count(), 3);
    EXPECT_EQ(back.At(0), Sample());
    EXPECT_EQ(back.At(1).Name, std::string(25, 'A') + std::string(15, 'B'));
    // The category byte is read back as unsigned: the -1 that was saved returns as 255, not as -1.
    EXPECT_EQ(back.At(1).Category, 255);
    EXPECT_EQ(back.At(1).Notes.size(), 120u);
    EXPECT_EQ(back.At(2).Category, 20);
    // Filling the list from the file must not leave it marked as changed.
    EXPECT_FALSE(back.Modified);
    EXPECT_EQ(status.Updates, (std::vector<std::pair<int, std::string>>{{1, "Loading phonebook"},
                                                                        {0, "1 object(s)"},
                                                                        {0, "2 object(s)"},
                                                                        {0, "3 object(s)"},
                                                                        {1, ""}}));
}

// Gives each field its own text and reads them back through SubItem, whose numbering is not the
// file order: the address is the second text after the name in the file, but SubItem(4).
TEST(PhonebookFile, SecondaryTextsComeFromTheirOwnFields)
{
    // The file order differs from the item's order; a swap would go unseen
    // with equal texts, so every field holds a different one.
    ScratchFolder folder;
    const std::string path = folder.File("KRV36.KRV");
    WriteFile(path, Record(3, "name", "company", "address", "phone", "fax", "email", "notes"));
    ContactList list;
    NoStatusLine status;
    LoadPhonebook(list, path, status);
    ASSERT_EQ(list.Count(), 1);
    const Contact& c = list.At(0);
    const char* expected[SubItemCount] = {"company", "phone", "fax", "email", "address", "notes"};
    for (int i = 0; i < SubItemCount; ++i)
        EXPECT_EQ(c.SubItem(i), expected[i]) << i;
    EXPECT_EQ(c.Name, "name");
    EXPECT_EQ(c.Category, 3);
}

// Builds a record in which every length byte claims more than its field can hold, and expects the
// decoder to stop at the capacity instead of reading on into the next field.
TEST(PhonebookFile, LengthBytesAboveTheCapacityReadAsTheCapacity)
{
    std::string r = Record(1, "");
    struct Case
    {
        FieldAt at;
        unsigned char length;
    } cases[] = {{NameAt, 41}, {CompanyAt, 255}, {AddressAt, 81}, {PhoneAt, 200},
                 {FaxAt, 21},  {EMailAt, 90},    {NotesAt, 255}};
    for (const auto& c : cases) {
        // Fills exactly the capacity, so no neighbour's length byte is overwritten. The last byte
        // of Name has index 39, and 39 % 26 = 13 makes it 'n', which the final check looks for.
        for (int k = 0; k < c.at.capacity; ++k)
            r[static_cast<std::size_t>(c.at.offset + 1 + k)] = static_cast<char>('a' + k % 26);
        // Lengths such as 200 and 255 are negative where char is signed, so they test that the
        // decoder takes the byte as unsigned.
        r[static_cast<std::size_t>(c.at.offset)] = static_cast<char>(c.length);
    }
    Contact d = DecodeRecord(reinterpret_cast<const unsigned char*>(r.data()), RecordSize);
    EXPECT_EQ(d.Name.size(), 40u);
    EXPECT_EQ(d.Company.size(), 40u);
    EXPECT_EQ(d.Address.size(), 80u);
    EXPECT_EQ(d.Phone.size(), 20u);
    EXPECT_EQ(d.Fax.size(), 20u);
    EXPECT_EQ(d.EMail.size(), 40u);
    EXPECT_EQ(d.Notes.size(), 120u);
    // The Name never takes bytes of the Company field.
    EXPECT_EQ(d.Name.back(), 'a' + 39 % 26);
}

// Conversion adds 8 to the category, while the texts stay as they are. The result is then saved
// and loaded again to show that the list has fully moved to the current layout.
TEST(PhonebookFile, ConvertsAVersion1FileWithItsProgress)
{
    ScratchFolder folder;
    const std::string path = folder.File("KRV36.KRV");
    const int v1 = Version1RecordSize;
    WriteFile(path, Record(0, "First", "Co", "Addr", "1", "2", "a@b", "", v1) +
                        Record(5, "Second", "", "", "", "", "", "", v1) +
                        Record(200, "Third \xE9", "", "", "", "", "", "", v1));
    // Three records of 247 bytes; this confirms that the hand-built input really has the version 1
    // length.
    ASSERT_EQ(ReadFile(path).size(), 741u);

    ContactList list;
    StatusRecorder status;
    ConvertPhonebook(list, path, status);
    EXPECT_EQ(status.Updates, (std::vector<std::pair<int, std::string>>{{1, "Converting phonebook"},
                                                                        {0, "1 object(s)"},
                                                                        {0, "2 object(s)"},
                                                                        {0, "3 object(s)"},
                                                                        {1, ""}}));
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.At(0).Category, 8);
    EXPECT_EQ(list.At(0).Name, "First");
    EXPECT_EQ(list.At(0).EMail, "a@b");
    // A version 1 record ends where the Notes length byte would be, so the text must come out
    // empty and not be taken from the next record.
    EXPECT_EQ(list.At(0).Notes, "");
    EXPECT_EQ(list.At(1).Category, 13);
    // The shift also applies to a large code: 200 becomes 208.
    EXPECT_EQ(list.At(2).Category, 208);
    EXPECT_EQ(list.At(2).Name, "Third \xE9");

    // After the next save the file is in the current layout.
    SavePhonebook(list, path, status);
    EXPECT_EQ(ReadFile(path).size(), 3u * RecordSize);
    ContactList back;
    LoadPhonebook(back, path, status);
    EXPECT_EQ(back.At(1).Name, "Second");
    // Still 13: a plain load does not add the 8 a second time.
    EXPECT_EQ(back.At(1).Category, 13);
}

// Runs the same damage through loading and conversion: two whole records followed by a fragment.
// The whole ones must be in the list even though the call ends with an exception.
TEST(PhonebookFile, ATrailingPartialRecordKeepsTheCompleteOnesAndThenFails)
{
    ScratchFolder folder;
    const std::string path = folder.File("KRV36.KRV");
    struct Case
    {
        void (*read)(ContactList&, const std::string&, StatusLine&);
        int recordSize;
    } cases[] = {{LoadPhonebook, RecordSize}, {ConvertPhonebook, Version1RecordSize}};
    for (const auto& c : cases) {
        std::string bytes;
        for (int i = 0; i < 2; ++i)
            bytes += Record(1, "Kept " + std::to_string(i), "", "", "", "", "", "", c.recordSize);
        // 100 bytes are fewer than a record of either layout, so they can only be a fragment.
        bytes += std::string(100, 'x');
        WriteFile(path, bytes);

        ContactList list;
        // Shows that reading appends: this contact stays at index 0 and the two from the file take
        // 1 and 2, hence the count of 3.
        list.Add(Contact{}); // already in the list before the load
        StatusRecorder status;
        try {
            c.read(list, path, status);
            ADD_FAILURE() << "a partial record must fail";
        } catch (const FileError& e) {
            EXPECT_STREQ(e.what(), "Read beyond end of file");
            EXPECT_EQ(e.Code, ErrReadBeyondEnd);
        }
        ASSERT_EQ(list.Count(), 3) << c.recordSize;
        EXPECT_EQ(list.At(2).Name, "Kept 1");
        // The progress text has to be cleared on the way out through the exception as well.
        EXPECT_EQ(status.Updates.back(), (std::pair<int, std::string>{1, ""}));
    }
}

// An empty file is a valid phone book without contacts, while a missing one is an error. Neither
// may add anything to the list.
TEST(PhonebookFile, EmptyAndMissingFiles)
{
    ScratchFolder folder;
    WriteFile(folder.File("empty"), "");
    ContactList list;
    EXPECT_EQ(ErrorOf(LoadPhonebook, list, folder.File("empty")), "");
    EXPECT_EQ(ErrorOf(ConvertPhonebook, list, folder.File("empty")), "");
    EXPECT_EQ(ErrorOf(LoadPhonebook, list, folder.File("missing")), "File not found");
    EXPECT_EQ(list.Count(), 0);

    // Saving an empty list writes an empty file (the shutdown after all
    // contacts were deleted).
    WriteFile(folder.File("KRV36.KRV"), Record(1, "old"));
    NoStatusLine status;
    SavePhonebook(list, folder.File("KRV36.KRV"), status);
    EXPECT_EQ(ReadFile(folder.File("KRV36.KRV")), "");
}

// Saves and loads 6000 records of 368 bytes, 2,208,000 in all, then loads them again with a
// callback that is told of the decoded contacts.
TEST(PhonebookFile, LoadsAcrossReadBlocks)
{
    // More records than one read block holds.
    ScratchFolder folder;
    const std::string path = folder.File("KRV36.KRV");
    ContactList list;
    for (int i = 0; i < 6000; ++i) {
        Contact c;
        c.Name = "Contact " + std::to_string(i);
        c.Category = i % 15;
        // The notes run from 0 to 120 bytes, from an empty field to a full one, and the length
        // differs between neighbours, so a record decoded at the wrong place shows up.
        c.Notes = std::string(static_cast<std::size_t>(i % 121), static_cast<char>(0xC0 + i % 32));
        list.Add(std::move(c));
    }
    NoStatusLine status;
    SavePhonebook(list, path, status);
    ContactList back;
    LoadPhonebook(back, path, status);
    ASSERT_EQ(back.Count(), 6000);
    for (int i = 0; i < 6000; ++i)
        ASSERT_EQ(back.At(i), list.At(i)) << i;

    // Told of each contact once, at the position it takes, by whichever
    // thread decoded it.
    std::mutex mutex;
    // Counts the reports per position. The vector is sized beforehand, so the callback only
    // increments elements and never makes it grow.
    std::vector<int> told(6000);
    ContactList again;
    LoadPhonebook(again, path, status, [&](int first, const Contact* contacts, int count) {
        // The callback may run on several threads at once, and the increments below are not
        // atomic.
        const std::lock_guard<std::mutex> lock(mutex);
        for (int k = 0; k < count; ++k) {
            // Guards the index into the counters. A failed ASSERT here returns from the lambda
            // only, not from the test.
            ASSERT_LT(first + k, 6000);
            ++told[static_cast<std::size_t>(first + k)];
            EXPECT_EQ(contacts[k], list.At(first + k));
        }
    });
    ASSERT_EQ(again.Count(), 6000);
    // Counting the ones proves both halves: a contact left out would stand at 0 and one reported
    // twice at 2.
    EXPECT_EQ(std::count(told.begin(), told.end(), 1), 6000);
}

// Records with every text field nearly full of letters, which as length
// bytes of the other layout exceed their fields.
std::string FilledRecords(int count, int size)
{
    // Pads with letters up to two bytes below the capacity, for example to 38 of 40. A letter is
    // at least 97, so read as a length byte it exceeds fields of 20, 40 or 80.
    auto fill = [](const std::string& start, int capacity) {
        std::string text = start;
        while (static_cast<int>(text.size()) < capacity - 2)
            text += static_cast<char>('a' + text.size() % 26);
        return text;
    };
    std::string bytes;
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        bytes += Record(i % 6, fill("Person " + n, 40), fill("Company", 40), fill("Street", 80),
                        fill("555", 20), fill("556", 20), fill("p" + n + "@", 40),
                        fill("notes", 120), size);
    }
    return bytes;
}

// Checks which layout is chosen and whether the choice counts as certain. The sizes 368 and 247
// share no factor, so a length fits both only at multiples of 368 * 247 = 90,896 bytes; there the
// contents have to decide.
TEST(PhonebookFile, TheLayoutIsRecognisedByTheLengthAndTheRecords)
{
    using L = PhonebookLayout;
    // 1000 is a multiple of neither 368 nor 247, so the length gives no hint.
    const std::string garbage(1000, '\xFF');
    struct Case
    {
        const char* what;
        std::string bytes;
        L layout; // with and without NeedRefresh, unless `refresh` decides
        bool certain;
        // When set, neither length nor contents settle the layout: NeedRefresh true must give
        // version 1, and false the current one.
        bool refreshDecides = false;
    } cases[] = {
        {"current, length fits only it", FilledRecords(5, RecordSize), L::Current, true},
        {"version 1, length fits only it", FilledRecords(3, Version1RecordSize), L::Version1, true},
        // 90,896 bytes: 247 current records or 368 of version 1.
        {"current, length fits both", FilledRecords(247, RecordSize), L::Current, true},
        {"version 1, length fits both", FilledRecords(368, Version1RecordSize), L::Version1, true},
        {"empty", "", L::Current, true},
        // Stray bytes at the end: the clean records point the way.
        {"current and stray bytes", FilledRecords(5, RecordSize) + "xyz", L::Current, false},
        {"version 1 and stray bytes", FilledRecords(3, Version1RecordSize) + "xyz", L::Version1,
         false},
        // Both readings are clean where nearly every byte is zero: current.
        {"sparse, length fits both", std::string(368 * 247, '\0'), L::Current, true},
        // Nothing reads cleanly: the length, then NeedRefresh decides.
        {"garbage of version 1 length", std::string(247 * 5, '\xFF'), L::Version1, false},
        {"garbage of neither length", garbage, L::Version1, false, true},
        {"garbage of both lengths", std::string(368 * 247, '\xFF'), L::Version1, false, true},
    };
    ScratchFolder folder;
    const std::string path = folder.File("KRV36.KRV");
    for (const Case& c : cases) {
        WriteFile(path, c.bytes);
        // Both values are tried on every file, which also proves that NeedRefresh has no influence
        // where the file itself gives the answer.
        for (bool needRefresh : {true, false}) {
            const LayoutChoice got = RecognisePhonebookLayout(path, needRefresh);
            const L expected = c.refreshDecides && !needRefresh ? L::Current : c.layout;
            EXPECT_EQ(got.Layout, expected) << c.what << ", NeedRefresh " << needRefresh;
            EXPECT_EQ(got.Certain, c.certain) << c.what << ", NeedRefresh " << needRefresh;
        }
    }
    EXPECT_THROW(RecognisePhonebookLayout(folder.File("missing"), true), FileError);
}

// A large file is scanned in slices on the list's workers: a single record
// out of line, in the last slice, still counts.
TEST(PhonebookFile, ALargeFileIsRecognisedOnTheWorkers)
{
    ScratchFolder folder;
    const std::string path = folder.File("KRV36.KRV");
    // 24,700 records of 368 bytes are as long as 36,800 of 247, so the length cannot settle it and
    // the records must be scanned.
    std::string bytes = FilledRecords(247 * 100, RecordSize); // fits both layouts
    WriteFile(path, bytes);
    // Stays empty; it is here only to lend its workers to the scan.
    ContactList list;
    LayoutChoice got = RecognisePhonebookLayout(path, true, &list.Workers());
    EXPECT_EQ(got.Layout, PhonebookLayout::Current);
    EXPECT_TRUE(got.Certain);

    // Sets the Name length of the last record to 41, one above its capacity. The file size does
    // not change, so this one byte alone turns the certain answer into an uncertain one.
    bytes[bytes.size() - RecordSize + NameAt.offset] = static_cast<char>(NameAt.capacity + 1);
    WriteFile(path, bytes);
    got = RecognisePhonebookLayout(path, true, &list.Workers());
    EXPECT_EQ(got.Layout, PhonebookLayout::Version1); // neither is clean: NeedRefresh decides
    EXPECT_FALSE(got.Certain);
}

// Fifty contacts must reach a bound view as a single reset, with no other notification beside it.
TEST(PhonebookFile, LoadIsOneBulkChangeForTheView)
{
    // Declared before the list, so that the list bound to its address is destroyed first.
    CountingView view;
    ScratchFolder folder;
    const std::string path = folder.File("KRV36.KRV");
    std::string bytes;
    for (int i = 0; i < 50; ++i)
        bytes += Record(1, "n" + std::to_string(i));
    WriteFile(path, bytes);
    ContactList list;
    list.Bind(&view);
    NoStatusLine status;
    LoadPhonebook(list, path, status);
    EXPECT_EQ(list.Count(), 50);
    EXPECT_EQ(view.resets, 1);
    EXPECT_EQ(view.others, 0);
}

// Makes saving fail in two ways, in a folder without write permission and in one that does not
// exist, and then compares the old file with the bytes taken before.
TEST(PhonebookFile, AFailedSaveLeavesTheOldFileByteForByte)
{
    ScratchFolder folder;
    const std::string path = folder.File("KRV36.KRV");
    ContactList old;
    old.Add(Sample());
    NoStatusLine status;
    SavePhonebook(old, path, status);
    const std::string before = ReadFile(path);

    ContactList next;
    // Ten records against the one on disk: even a partly written new file would differ from the
    // old bytes.
    for (int i = 0; i < 10; ++i)
        next.Add(Sample());

    // A folder that forbids writing stops an ordinary user; root ignores the
    // mode bits, so the save runs in a child that gives up root first.
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0555), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit on the paths below, so it does not run the destructor of the
    // scratch folder, which the parent still needs, or carry on with the test run.
    if (child == 0) {
        // The group has to go first: once the user is no longer root, setgid would be refused. An
        // ordinary user skips both calls.
        if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(10);
        NoStatusLine quiet;
        try {
            SavePhonebook(next, path, quiet);
            ::_exit(11);
        } catch (const FileError& e) {
            ::_exit(std::string(e.what()) == "File access denied" ? 0 : 12);
        }
    }
    int wstatus = 0;
    ASSERT_EQ(::waitpid(child, &wstatus, 0), child);
    // The exit code means something only if the child ended by itself and not by a signal.
    ASSERT_TRUE(WIFEXITED(wstatus));
    EXPECT_EQ(WEXITSTATUS(wstatus), 0) << "10 no unprivileged user, 11 no error, 12 other text";
    ::chmod(folder.Path().c_str(), 0755);

    // The folder is gone: nothing can be created, for root neither.
    EXPECT_THROW(SavePhonebook(next, folder.File("gone/KRV36.KRV"), status), FileError);

    EXPECT_EQ(ReadFile(path), before);
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"KRV36.KRV"})); // no temporary left
}
