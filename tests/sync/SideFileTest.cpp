// The side file on disk beside a real phone book file: written only where a
// synchronisation was set up, for its owner's eyes only; read back by
// position when the phone book is the one it was written with, by content
// when another program changed the phone book; set aside when damaged,
// without keeping the phone book from loading.
#include "sync/SideFile.h"
#include "FakeAddressBook.h"
#include "SyncOnOneThread.h"
#include "store/PhonebookFile.h"
#include "store/StatusLine.h"
#include "support/ScratchFolder.h"
#include "sync/SyncEngine.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>

using namespace karvel;
using karvel::test::FakeAddressBook;
using karvel::test::ReadFile;
using karvel::test::ScratchFolder;
using karvel::test::SyncOnOneThread;
using karvel::test::WriteFile;

namespace {

Contact Person(const std::string& name, const std::string& phone)
{
    Contact c;
    c.Name = name;
    c.Phone = phone;
    return c;
}

SideFileContent SampleContent()
{
    SideFileContent content;
    content.phonebook.Taken = content.phonebook.Exists = true;
    content.phonebook.Size = 736;
    content.phonebook.Modified = {1700000000, 123};
    content.phonebook.Changed = {1700000001, 456};
    content.phonebook.Device = 42;
    content.phonebook.Inode = 4242;
    content.phonebook.Digested = true;
    content.phonebook.Digest.fill(7);
    content.addressBookUrl = "https://dav.example.org/ab/";
    content.syncToken = "http://radicale.org/ns/sync/1";
    SideFileRecord a;
    a.position = 1;
    a.savedDigest = DigestOf(Person("A", "1"));
    a.record = {"uid-a", "/ab/a.vcf", "\"e1\"", DigestOf(Person("A", "0")),
                "BEGIN:VCARD\r\nEND:VCARD\r\n"};
    SideFileRecord gone;
    gone.record = {"uid-b", "/ab/b.vcf", "\"e2\"", {}, ""};
    content.records = {a, gone};
    return content;
}

bool SameContent(const SideFileContent& a, const SideFileContent& b)
{
    return a.addressBookUrl == b.addressBookUrl && a.syncToken == b.syncToken &&
           a.records == b.records && a.phonebook.Size == b.phonebook.Size &&
           a.phonebook.Modified.tv_nsec == b.phonebook.Modified.tv_nsec &&
           a.phonebook.Changed.tv_sec == b.phonebook.Changed.tv_sec &&
           a.phonebook.Inode == b.phonebook.Inode && a.phonebook.Digest == b.phonebook.Digest;
}

TEST(SideFile, ItsBytesReadBackAsWritten)
{
    const SideFileContent content = SampleContent();
    EXPECT_TRUE(SameContent(DecodeSideFile(EncodeSideFile(content)), content));
}

TEST(SideFile, DamagedOrForeignBytesAreRefusedWhereverTheyAre)
{
    const std::string good = EncodeSideFile(SampleContent());
    // Cut short anywhere, or one byte changed anywhere.
    for (std::size_t n = 0; n < good.size(); ++n) {
        EXPECT_THROW(DecodeSideFile(std::string_view(good).substr(0, n)), SideFileError) << n;
        std::string flipped = good;
        flipped[n] = static_cast<char>(flipped[n] ^ 0x20);
        EXPECT_THROW(DecodeSideFile(flipped), SideFileError) << n;
    }
    EXPECT_THROW(DecodeSideFile(good + "x"), SideFileError);
    // A later version is refused by its number before anything else.
    std::string later = good;
    later[8] = 2;
    try {
        DecodeSideFile(later);
        ADD_FAILURE();
    } catch (const SideFileError& e) {
        EXPECT_NE(std::string(e.what()).find("later version"), std::string::npos);
    }
}

TEST(SideFile, AFileWrittenFromTheDocumentedFormatByAnotherWriterReads)
{
    const SideFileContent content =
        DecodeSideFile(ReadFile(KARVEL_SOURCE_DIR "/fuzz/corpus/sidefile/two-records"));
    EXPECT_EQ(content.addressBookUrl, "https://dav.example.org/ab/");
    EXPECT_EQ(content.syncToken, "tok-1");
    EXPECT_EQ(content.phonebook.Size, 736);
    EXPECT_EQ(content.phonebook.Modified.tv_sec, 1700000000);
    EXPECT_EQ(content.phonebook.Changed.tv_nsec, 6);
    EXPECT_EQ(content.phonebook.Inode, 4242u);
    EXPECT_TRUE(content.phonebook.Digested);
    ASSERT_EQ(content.records.size(), 2u);
    EXPECT_EQ(content.records[0].position, 0u);
    EXPECT_EQ(content.records[0].record.href, "/ab/a.vcf");
    EXPECT_EQ(content.records[0].record.etag, "\"1\"");
    EXPECT_EQ(content.records[1].position, NoPosition);
    EXPECT_EQ(content.records[1].record.uid, "b");
    EXPECT_EQ(EncodeSideFile(content),
              ReadFile(KARVEL_SOURCE_DIR "/fuzz/corpus/sidefile/two-records"));
}

TEST(SideFile, ItsPathIsThePhoneBooksWithAnotherExtension)
{
    EXPECT_EQ(SideFilePath("/home/u/.karvel/KRV36.KRV"), "/home/u/.karvel/KRV36.SYN");
    EXPECT_EQ(SideFilePath("/home/u/book"), "/home/u/book.SYN");
    EXPECT_EQ(SideFilePath("/home/u.d/book"), "/home/u.d/book.SYN");
    EXPECT_EQ(SideFilePath("/home/u/.hidden"), "/home/u/.hidden.SYN");
}

// A phone book file on disk with its side file, after a first sync.
struct SyncedFolder
{
    ScratchFolder folder;
    std::string phonebook = folder.File("KRV36.KRV");
    FakeAddressBook server;
    std::array<std::string, 15> names{};
    NoStatusLine status;

    ContactList list;
    SyncState state;

    SyncedFolder()
    {
        state.UseAddressBook("http://127.0.0.1/ab/");
        list.Add(Person("Doe John", "111"));
        list.Add(Person("Roe Jane", "222"));
        list.Add(Person("Poe Edgar", "333"));
        Sync();
        Save();
    }

    SyncOutcome Sync() { return SyncOnOneThread(server, list, state, names); }

    void Save()
    {
        SavePhonebook(list, phonebook, status);
        WriteSideFile(phonebook, list, state, TakeFingerprint(phonebook));
    }

    // The phone book and its side file as the program reads them at start.
    SideFileLoad Load()
    {
        list.Clear();
        LoadPhonebook(list, phonebook, status);
        SideFileLoad load = ReadSideFile(phonebook, list, TakeFingerprint(phonebook));
        state = load.state;
        return load;
    }
};

TEST(SideFile, IsWrittenOnlyForTheOwnerAndOnlyOnceASyncWasSetUp)
{
    ScratchFolder folder;
    const std::string phonebook = folder.File("KRV36.KRV");
    ContactList list;
    list.Add(Person("Doe John", "111"));
    NoStatusLine status;
    SavePhonebook(list, phonebook, status);
    WriteSideFile(phonebook, list, SyncState(), {});
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"KRV36.KRV"});

    SyncedFolder synced;
    struct stat st
    {
    };
    ASSERT_EQ(::stat(SideFilePath(synced.phonebook).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Even where an older one was readable by others.
    ::chmod(SideFilePath(synced.phonebook).c_str(), 0644);
    synced.Save();
    ASSERT_EQ(::stat(SideFilePath(synced.phonebook).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(SideFile, TheSamePhoneBookFindsItsRecordsAndASecondSyncHasNothingToDo)
{
    SyncedFolder f;
    const SideFileLoad load = f.Load();
    EXPECT_FALSE(load.matchedByContent);
    EXPECT_EQ(load.unmatched, 0);
    EXPECT_EQ(f.state.records.size(), 3u);
    EXPECT_EQ(f.Sync().counts, SyncCounts{});
    EXPECT_EQ(f.server.Cards().size(), 3u);
}

TEST(SideFile, ADeleteSavedBeforeTheNextSyncStillReachesTheServer)
{
    SyncedFolder f;
    f.list.Delete(1);
    f.Save();
    f.Load();
    EXPECT_EQ(f.Sync().counts, (SyncCounts{0, 0, 0, 1, 0}));
    EXPECT_EQ(f.server.Cards().size(), 2u);
}

TEST(SideFile, APhoneBookRewrittenByAnotherProgramIsMatchedByContent)
{
    SyncedFolder f;
    // Another program sorts the file, edits one contact and adds one.
    ContactList other;
    other.Add(Person("Roe Jane", "222"));
    other.Add(Person("Poe Edgar", "334"));
    other.Add(Person("New One", "444"));
    other.Add(Person("Doe John", "111"));
    NoStatusLine status;
    SavePhonebook(other, f.phonebook, status);

    const SideFileLoad load = f.Load();
    EXPECT_TRUE(load.matchedByContent);
    EXPECT_EQ(load.unmatched, 1); // the edited one
    const SyncOutcome outcome = f.Sync();
    ASSERT_TRUE(outcome.completed) << outcome.error;
    // Nothing is lost on either side: the edited contact goes up as a new
    // card, and its old card (with whatever the phone book does not keep)
    // stays and comes back here; the unchanged two are left alone.
    EXPECT_EQ(outcome.counts, (SyncCounts{2, 1, 0, 0, 0}));
    EXPECT_EQ(f.list.Count(), 5);
    EXPECT_EQ(f.server.Cards().size(), 5u);
    EXPECT_EQ(f.Sync().counts, SyncCounts{});
}

TEST(SideFile, AnOlderCopyOfThePhoneBookDeletesNothingOnTheServer)
{
    SyncedFolder f;
    f.server.supportsTokens = true;
    f.Sync();
    f.Save();
    const std::string backup = ReadFile(f.phonebook);
    // Work after the backup: a contact added, one edited, both synchronised.
    f.list.Add(Person("Fox Anna", "555"));
    f.list.At(2).Phone = "334";
    f.list.Changed(2);
    ASSERT_EQ(f.Sync().counts.uploaded, 2);
    f.Save();

    // The user puts the older copy back.
    WriteFile(f.phonebook, backup);
    const SideFileLoad load = f.Load();
    EXPECT_TRUE(load.matchedByContent);
    EXPECT_EQ(load.unmatched, 2);
    const SyncOutcome outcome = f.Sync();
    ASSERT_TRUE(outcome.completed) << outcome.error;
    EXPECT_EQ(outcome.counts.deletedThere, 0);
    EXPECT_EQ(f.server.Cards().size(), 5u); // the old Poe Edgar goes up again as a card of its own
    // What the older copy lacks comes back from the server.
    std::vector<std::string> phones;
    for (int i = 0; i < f.list.Count(); ++i)
        phones.push_back(f.list.At(i).Phone);
    std::sort(phones.begin(), phones.end());
    EXPECT_EQ(phones, (std::vector<std::string>{"111", "222", "333", "334", "555"}));
    EXPECT_EQ(f.Sync().counts, SyncCounts{});
}

TEST(SideFile, AnOlderCopyThatStillHoldsADeletedContactKeepsItsCard)
{
    SyncedFolder f;
    const std::string backup = ReadFile(f.phonebook);
    const auto etags = [&] {
        std::vector<std::string> out;
        for (const auto& [href, card] : f.server.Cards())
            out.push_back(href + " " + card.etag);
        return out;
    };
    const std::vector<std::string> before = etags();
    f.list.Delete(1); // saved, not yet synchronised
    f.Save();

    WriteFile(f.phonebook, backup);
    f.Load();
    EXPECT_EQ(f.Sync().counts, SyncCounts{});
    EXPECT_EQ(etags(), before); // not deleted and written again
    EXPECT_EQ(f.list.Count(), 3);
}

TEST(SideFile, SameContactsInAnotherFileAreNotTakenByPositionAlone)
{
    SyncedFolder f;
    // The same size and the same positions, but two contacts swapped.
    ContactList other;
    other.Add(Person("Roe Jane", "222"));
    other.Add(Person("Doe John", "111"));
    other.Add(Person("Poe Edgar", "333"));
    NoStatusLine status;
    SavePhonebook(other, f.phonebook, status);
    f.Load();
    EXPECT_EQ(f.Sync().counts, SyncCounts{});
    EXPECT_EQ(f.server.Cards().size(), 3u);
}

TEST(SideFile, ADamagedSideFileIsSetAsideAndThePhoneBookLoadsAllTheSame)
{
    SyncedFolder f;
    const std::string side = SideFilePath(f.phonebook);
    std::string bytes = ReadFile(side);
    bytes[bytes.size() / 2] ^= 1;
    WriteFile(side, bytes);

    const SideFileLoad load = f.Load();
    EXPECT_TRUE(load.setAside);
    EXPECT_EQ(load.setAsidePath, side + ".damaged");
    EXPECT_EQ(ReadFile(side + ".damaged"), bytes);
    EXPECT_FALSE(load.problem.empty());
    EXPECT_EQ(f.list.Count(), 3);
    EXPECT_TRUE(f.state.Empty());
    for (int i = 0; i < f.list.Count(); ++i)
        EXPECT_EQ(f.list.SyncKey(i), 0u);

    // Afresh: the contacts pair with their cards instead of doubling.
    f.state.UseAddressBook("http://127.0.0.1/ab/");
    EXPECT_EQ(f.Sync().counts, SyncCounts{});
    EXPECT_EQ(f.server.Cards().size(), 3u);
}

TEST(SideFile, AMissingSideFileIsAnEmptyState)
{
    ScratchFolder folder;
    ContactList list;
    const SideFileLoad load = ReadSideFile(folder.File("KRV36.KRV"), list, {});
    EXPECT_TRUE(load.state.Empty());
    EXPECT_FALSE(load.setAside);
}

} // namespace
