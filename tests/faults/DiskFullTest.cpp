// A save that runs out of room leaves the old phone book as it was, reports
// "Disk full", and a later save with room succeeds.
#include "FaultFixture.h"
#include "store/Delimited.h"
#include "store/FileError.h"
#include "store/PhonebookFile.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

using namespace karvel;
using namespace karvel::test;

namespace {

// The file size limit makes every write past it fail as a full disk would.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &old_); }

private:
    rlimit old_{};
};

// Saves a phone book of 300 contacts at `path` and gives back its bytes.
std::string SaveOldPhonebook(const std::string& path)
{
    NoStatusLine status;
    ContactList old;
    FillContacts(old, 300, "Old");
    SavePhonebook(old, path, status);
    return ReadFile(path);
}

} // namespace

TEST(DiskFull, SaveKeepsTheOldPhonebookAndALaterSaveSucceeds)
{
    ScratchFolder folder;
    const std::string path = folder.File("KRV36.KRV");
    NoStatusLine status;
    const std::string oldBytes = SaveOldPhonebook(path);

    ContactList bigger;
    FillContacts(bigger, 2000, "New"); // 736,000 bytes, more than the room left
    {
        FileSizeLimit limit(200 * 1024);
        try {
            SavePhonebook(bigger, path, status);
            FAIL() << "the save should have failed";
        } catch (const FileError& e) {
            EXPECT_STREQ(e.what(), "Disk full");
        }
    }
    EXPECT_EQ(ReadFile(path), oldBytes);

    SavePhonebook(bigger, path, status);
    ContactList back;
    LoadPhonebook(back, path, status);
    ASSERT_EQ(back.Count(), 2000);
    EXPECT_EQ(back.At(1999).Name, "New 1999");
}

// A large save writes one block while the next is being encoded on the
// other threads: a write that fails then still ends the save with the error
// and leaves the old file.
TEST(DiskFull, ALargeSaveThatFailsPartWayKeepsTheOldPhonebook)
{
    ScratchFolder folder;
    const std::string path = folder.File("KRV36.KRV");
    NoStatusLine status;
    const std::string oldBytes = SaveOldPhonebook(path);

    ContactList bigger;
    FillContacts(bigger, 100000, "New"); // 36.8 MB, in several blocks
    for (const rlim_t room : {rlim_t{1} << 20, rlim_t{20} << 20, rlim_t{35} << 20}) {
        FileSizeLimit limit(room);
        try {
            SavePhonebook(bigger, path, status);
            ADD_FAILURE() << "the save should have failed with room for " << room;
        } catch (const FileError& e) {
            EXPECT_STREQ(e.what(), "Disk full");
        }
    }
    EXPECT_TRUE(ReadFile(path) == oldBytes) << "the old phone book changed";
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"KRV36.KRV"})); // no temporary left
}

TEST(DiskFull, ExportKeepsTheOldFile)
{
    ScratchFolder folder;
    const std::string path = folder.File("out.csv");
    WriteFile(path, "previous export\r\n");
    NoStatusLine status;
    ContactList list;
    FillContacts(list, 3000, "Export");
    {
        FileSizeLimit limit(64 * 1024);
        EXPECT_THROW(ExportDelimitedFile(list, path, ',', status), FileError);
    }
    EXPECT_EQ(ReadFile(path), "previous export\r\n");
}
