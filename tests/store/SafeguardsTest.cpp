// The pieces that keep other versions of the phone book from being lost:
// the fingerprint a save compares with, the names of the kept versions, and
// what counts as a temporary of an interrupted save.
#include "store/FileError.h"
#include "store/FileFingerprint.h"
#include "store/KeptVersion.h"
#include "store/Leftovers.h"
#include "store/PhonebookFile.h"
#include "support/ScratchFolder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace karvel::test {
namespace {

// Builds the bytes of a phone book with count records, each with its own name and Notes of 120
// characters. A given count gives the same bytes on every call, and the fingerprint test relies on
// that when it changes a single byte of a fresh Records(2).
std::string Records(int count)
{
    std::string bytes;
    for (int i = 0; i < count; ++i) {
        Contact c;
        c.Name = "Name " + std::to_string(i);
        c.Notes = std::string(120, 'n');
        unsigned char record[RecordSize];
        EncodeRecord(c, record);
        // The length is passed because a record is raw bytes: a zero byte inside it must not end
        // the append.
        bytes.append(reinterpret_cast<const char*>(record), RecordSize);
    }
    return bytes;
}

TEST(Safeguards, TemporaryNamesAreSixRandomLettersOrDigits)
{
    // A temporary is the file's own name, a dot and exactly six characters. Six letters or digits
    // are not enough: "backup", "BACKUP", "Backup" and "202412" are refused, while each accepted
    // name mixes a digit with both upper and lower case. The last two names are as long as a valid
    // one, so length alone cannot decide.
    const struct
    {
        const char* name;
        bool temporary;
    } cases[] = {
        {"KRV36.KRV.Ab12Cd", true},  {"KRV36.KRV.aB3xYz", true},   {"KRV36.KRV.0a1B2c", true},
        {"KRV36.KRV.Ab12C", false},  {"KRV36.KRV.Ab12Cde", false}, {"KRV36.KRV.Ab-2Cd", false},
        {"KRV36.KRV.lock", false},   {"KRV36.KRV.backup", false},  {"KRV36.KRV.BACKUP", false},
        {"KRV36.KRV.Backup", false}, {"KRV36.KRV.202412", false},  {"KRV36.INI.Ab12Cd", false},
        {"XKRV36.KRV.Ab12C", false}, {"KRV36.KRVxAb12Cd", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsTemporaryName(c.name, "KRV36.KRV"), c.temporary) << c.name;
}

TEST(Safeguards, CompletePhonebookIsWholeRecordsThatFitTheirFields)
{
    ScratchFolder folder;
    const std::string path = folder.File("book");
    std::string tooLong = Records(3000);    // crosses the reader's blocks
    tooLong[2999 * RecordSize + 247] = 121; // the last record's Notes beyond its field
    // The cut copy no longer ends on a record boundary. The empty file holds zero whole records
    // and still does not count as complete. The last case differs from the first in one byte of
    // the final record, so a check that stopped early would accept it.
    const struct
    {
        std::string bytes;
        bool complete;
    } cases[] = {
        {Records(3000), true},
        {Records(3000).substr(0, 3000 * RecordSize - 100), false}, // cut short
        {std::string(), false},
        {tooLong, false},
    };
    for (const auto& c : cases) {
        WriteFile(path, c.bytes);
        EXPECT_EQ(IsCompletePhonebook(path), c.complete) << c.bytes.size();
    }
}

TEST(Safeguards, FingerprintSeesOtherBytesNotATouch)
{
    ScratchFolder folder;
    const std::string path = folder.File("KRV36.KRV");
    // Looking and finding no file is a result of its own: Taken is set and Exists is not. A
    // default FileFingerprint was never taken, and compared with anything later it reports no
    // change.
    const FileFingerprint none = TakeFingerprint(path);
    EXPECT_TRUE(none.Taken);
    EXPECT_FALSE(none.Exists);
    EXPECT_FALSE(ChangedSince(FileFingerprint(), none)) << "nothing taken, nothing to compare";

    WriteFile(path, Records(2));
    const FileFingerprint loaded = TakeFingerprint(path);
    EXPECT_TRUE(ChangedSince(none, loaded)) << "a file appeared";
    EXPECT_FALSE(ChangedSince(loaded, TakeFingerprint(path)));

    // Sets both times to a fixed past second without writing, so only the content can show that
    // nothing changed.
    const timespec touched[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), touched, 0), 0);
    EXPECT_FALSE(ChangedSince(loaded, TakeFingerprint(path))) << "the same bytes";

    std::string other = Records(2);
    other[5] = 'X'; // the same size, one byte else
    WriteFile(path, other);
    EXPECT_TRUE(ChangedSince(loaded, TakeFingerprint(path)));
    WriteFile(path, Records(3));
    EXPECT_TRUE(ChangedSince(loaded, TakeFingerprint(path)));
    // A state alone, as when the file was written again before its digest
    // was taken: the same state is unchanged, another one has to be seen as changed.
    const FileFingerprint state = StatFingerprint(path);
    EXPECT_FALSE(state.Digested);
    EXPECT_FALSE(ChangedSince(state, StatFingerprint(path)));
    // The same touch that counted as unchanged for the digested fingerprint counts as a change
    // here, since a state without a digest has no content to fall back on.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), touched, 0), 0);
    EXPECT_TRUE(ChangedSince(state, TakeFingerprint(path)));

    ::unlink(path.c_str());
    // The comparison is not symmetric: a file that appeared is a change, a file that vanished is
    // not.
    EXPECT_FALSE(ChangedSince(loaded, TakeFingerprint(path))) << "nothing to lose";
}

TEST(Safeguards, KeptVersionsGetFreeNamesAndPrivateCopies)
{
    ScratchFolder folder;
    const std::string path = folder.File("KRV36.KRV");
    WriteFile(path, "theirs");
    // tm_year counts from 1900 and tm_mon from 0, so 11 is December. mktime reads the fields as
    // local time, and the expected name shows the same digits.
    std::tm when{};
    when.tm_year = 2026 - 1900;
    when.tm_mon = 11;
    when.tm_mday = 21;
    when.tm_hour = 14;
    when.tm_min = 5;
    when.tm_sec = 12;
    const std::time_t t = std::mktime(&when);
    const std::string first = KeptVersionPath(path, t);
    EXPECT_EQ(first, path + ".20261221-140512");
    CopyToKeptVersion(path, first);
    EXPECT_EQ(ReadFile(first), "theirs");
    struct stat st
    {
    };
    ASSERT_EQ(::stat(first.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The same second gives another name now, because the first one exists on disk by this time.
    const std::string second = KeptVersionPath(path, t);
    EXPECT_EQ(second, path + ".20261221-140512-2");
    EXPECT_THROW(CopyToKeptVersion(path, first), FileError) << "never over a kept version";
    EXPECT_EQ(ReadFile(first), "theirs");

    WriteFile(folder.File("left"), "left");
    // The refused move must leave its source in place, or the next move would have nothing to
    // take.
    EXPECT_THROW(MoveToKeptVersion(folder.File("left"), first), FileError);
    MoveToKeptVersion(folder.File("left"), second);
    EXPECT_EQ(ReadFile(second), "left");
}

} // namespace
} // namespace karvel::test
