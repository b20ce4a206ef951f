// The phone book where a file should be is a folder, a device, or a file the
// user may not read; the folder may not be writable. Each gives its run-time
// text, and nothing already in memory is lost.
#include "FaultFixture.h"
#include "store/FileError.h"
#include "store/PhonebookFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace karvel;
using namespace karvel::test;

namespace {

std::string LoadError(const std::string& path, ContactList& list)
{
    NoStatusLine status;
    try {
        LoadPhonebook(list, path, status);
    } catch (const FileError& e) {
        return e.what();
    }
    return "";
}

} // namespace

TEST(OddFiles, LoadingSomethingThatIsNotAFileFailsWithItsTextAndKeepsTheList)
{
    ScratchFolder folder;
    ::mkdir(folder.File("KRV36.KRV").c_str(), 0755);
    struct Case
    {
        std::string path;
        std::string text;
    } cases[] = {
        {folder.File("KRV36.KRV"), "File access denied"},
        {"/dev/zero", "File access denied"},
        {folder.File("missing.krv"), "File not found"},
    };
    for (const auto& c : cases) {
        ContactList list;
        FillContacts(list, 5, "Kept");
        EXPECT_EQ(LoadError(c.path, list), c.text) << c.path;
        EXPECT_EQ(list.Count(), 5) << c.path;
    }
}

TEST(OddFiles, SavingOverAFolderFailsAndLeavesIt)
{
    ScratchFolder folder;
    const std::string path = folder.File("KRV36.KRV");
    ::mkdir(path.c_str(), 0755);
    ContactList list;
    FillContacts(list, 3, "Any");
    NoStatusLine status;
    try {
        SavePhonebook(list, path, status);
        FAIL() << "saving over a folder must fail";
    } catch (const FileError& e) {
        EXPECT_STREQ(e.what(), "File access denied");
    }
    struct stat st
    {
    };
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST(OddFiles, UnreadableFileAndReadOnlyFolderAsAnOrdinaryUser)
{
    ScratchFolder folder;
    const std::string path = folder.File("KRV36.KRV");
    ContactList list;
    FillContacts(list, 4, "Locked");
    NoStatusLine status;
    SavePhonebook(list, path, status);
    const std::string before = ReadFile(path);
    ::chmod(folder.Path().c_str(), 0555);
    ::chmod(path.c_str(), 0000);

    int result = RunAsNobody([&] {
        ContactList mine;
        FillContacts(mine, 2, "Mine");
        if (LoadError(path, mine) != "File access denied" || mine.Count() != 2)
            return 1;
        try {
            SavePhonebook(mine, path, status);
            return 2;
        } catch (const FileError& e) {
            if (std::string(e.what()) != "File access denied")
                return 3;
        }
        return 0;
    });
    EXPECT_EQ(result, 0);
    ::chmod(path.c_str(), 0644);
    EXPECT_EQ(ReadFile(path), before);
}

// The phone book is the user's own: a new one is for the user's eyes only
// whatever the umask, and an existing one keeps its mode but the write of
// group and others.
TEST(OddFiles, SavedPhonebooksArePrivateAndNeverWritableByOthers)
{
    struct Case
    {
        mode_t umask;
        mode_t existing; // 0: no file before the save
        mode_t expected;
    } cases[] = {
        {000, 0, 0600},
        {022, 0, 0600},
        {077, 0, 0600},
        {022, 0600, 0600},
        {000, 0666, 0644},
        {022, 0664, 0644},
        // The mode the user gave it, not the umask of today.
        {077, 0640, 0640},
    };
    for (const Case& c : cases) {
        ScratchFolder folder;
        const std::string path = folder.File("KRV36.KRV");
        if (c.existing) {
            WriteFile(path, "");
            ::chmod(path.c_str(), c.existing);
        }
        ContactList list;
        FillContacts(list, 1, "Mode");
        NoStatusLine status;
        const mode_t old = ::umask(c.umask);
        SavePhonebook(list, path, status);
        ::umask(old);
        struct stat st
        {
        };
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, c.expected)
            << "umask " << std::oct << c.umask << ", before " << c.existing;
    }
}

// A phone book the user may not write - made read-only to protect it, or
// someone else's - is not replaced by a save, even where the folder would
// allow a new file in its place; the direct write that the user expects
// would have been refused too.
TEST(OddFiles, SaveDoesNotReplaceAFileTheUserMayNotWrite)
{
    ScratchFolder folder;
    const std::string path = folder.File("KRV36.KRV");
    ContactList theirs;
    FillContacts(theirs, 3, "Protected");
    NoStatusLine status;
    SavePhonebook(theirs, path, status);
    const std::string before = ReadFile(path);
    ::chmod(folder.Path().c_str(), 0777);
    for (mode_t mode : {0444, 0000}) {
        ::chmod(path.c_str(), mode);
        int result = RunAsNobody([&] {
            ContactList mine;
            FillContacts(mine, 1, "Mine");
            try {
                SavePhonebook(mine, path, status);
                return 1;
            } catch (const FileError& e) {
                return std::string(e.what()) == "File access denied" ? 0 : 2;
            }
        });
        EXPECT_EQ(result, 0) << "mode " << std::oct << mode;
        ::chmod(path.c_str(), 0644);
        EXPECT_TRUE(ReadFile(path) == before) << "mode " << std::oct << mode;
    }
    // The owner, who may write the file, saves as before.
    ContactList again;
    FillContacts(again, 2, "Owner");
    SavePhonebook(again, path, status);
    EXPECT_EQ(ReadFile(path).size(), 2u * RecordSize);
}
