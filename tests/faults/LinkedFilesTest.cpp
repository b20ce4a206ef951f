// The phone book and the settings file where users keep them elsewhere: a
// symbolic link stays a link and its target gets the new content; a file with
// several names shows the new content under each. And who may read them: a
// save leaves both for the user's eyes only, whatever the umask.
#include "FaultFixture.h"
#include "settings/ProfileFile.h"
#include "settings/Settings.h"
#include "store/PhonebookFile.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace karvel;
using namespace karvel::test;

namespace {

namespace fs = std::filesystem;

struct SavedFile
{
    const char* name;
    std::function<void(const std::string& path)> save;
    std::function<bool(const std::string& bytes)> holdsTheSave;
};

const SavedFile Files[] = {
    {"KRV36.KRV",
     [](const std::string& path) {
         ContactList list;
         FillContacts(list, 3, "Linked");
         NoStatusLine status;
         SavePhonebook(list, path, status);
     },
     [](const std::string& bytes) { return bytes.size() == 3u * RecordSize; }},
    {"KRV36.INI",
     [](const std::string& path) {
         Settings settings;
         settings.MailProgram = "linked-mailer";
         WindowRecord window;
         window.Status = 1;
         SaveSettingsFile(path, settings, window);
     },
     [](const std::string& bytes) {
         return ProfileFile::FromText(bytes).ReadString("Run", "Mail", "") == "linked-mailer";
     }},
};

// The names in a folder, sorted.
std::vector<std::string> NamesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

mode_t ModeOf(const std::string& path)
{
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 07777;
}

} // namespace

TEST(LinkedFiles, ASaveWritesThroughSymbolicLinks)
{
    for (const SavedFile& file : Files) {
        SCOPED_TRACE(file.name);
        ScratchFolder folder;
        fs::create_directories(folder.File("data/deeper"));
        const std::string target = folder.File("data/deeper/real");
        WriteFile(target, "old");
        ::chmod(target.c_str(), 0640);
        // A chain of two links, the first one relative.
        ASSERT_EQ(::symlink("data/hop", folder.File(file.name).c_str()), 0);
        ASSERT_EQ(::symlink("deeper/real", folder.File("data/hop").c_str()), 0);

        file.save(folder.File(file.name));
        EXPECT_TRUE(fs::is_symlink(folder.File(file.name)));
        EXPECT_TRUE(fs::is_symlink(folder.File("data/hop")));
        EXPECT_TRUE(file.holdsTheSave(ReadFile(target)));
        EXPECT_EQ(ModeOf(target), 0640u);
        // No temporary file is left in any of the folders.
        EXPECT_EQ(NamesIn(folder.Path()), (std::vector<std::string>{file.name, "data"}));
        EXPECT_EQ(NamesIn(folder.File("data")), (std::vector<std::string>{"deeper", "hop"}));
        EXPECT_EQ(NamesIn(folder.File("data/deeper")), std::vector<std::string>{"real"});

        // A link whose target is not there yet: the save creates the target.
        fs::remove(target);
        file.save(folder.File(file.name));
        EXPECT_TRUE(fs::is_symlink(folder.File(file.name)));
        EXPECT_TRUE(file.holdsTheSave(ReadFile(target)));
        EXPECT_EQ(ModeOf(target), 0600u);
    }
}

TEST(LinkedFiles, AFileWithSeveralNamesShowsTheSaveUnderEach)
{
    for (const SavedFile& file : Files) {
        SCOPED_TRACE(file.name);
        ScratchFolder folder;
        const std::string path = folder.File(file.name);
        const std::string other = folder.File("other-name");
        WriteFile(path, std::string(5000, 'x')); // longer than the save: cut to it
        ::chmod(path.c_str(), 0664);
        ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
        struct stat before
        {
        };
        ASSERT_EQ(::stat(path.c_str(), &before), 0);

        file.save(path);
        struct stat after
        {
        };
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_nlink, 2u);
        EXPECT_TRUE(file.holdsTheSave(ReadFile(path)));
        EXPECT_EQ(ReadFile(other), ReadFile(path));
        EXPECT_EQ(after.st_mode & 07777, 0644u); // no longer writable by the group
        EXPECT_EQ(NamesIn(folder.Path()), (std::vector<std::string>{file.name, "other-name"}));
    }
}

TEST(LinkedFiles, BothFilesAreForTheUsersEyesOnlyUnderUmask022)
{
    const mode_t old = ::umask(022);
    for (const SavedFile& file : Files) {
        SCOPED_TRACE(file.name);
        ScratchFolder folder;
        const std::string path = folder.File(file.name);
        file.save(path);
        EXPECT_EQ(ModeOf(path), 0600u);
        // An existing file keeps its mode, less the write of group and others.
        ::chmod(path.c_str(), 0666);
        file.save(path);
        EXPECT_EQ(ModeOf(path), 0644u);
        ::chmod(path.c_str(), 0400 | 0200 | 0040);
        file.save(path);
        EXPECT_EQ(ModeOf(path), 0640u);
    }
    ::umask(old);
}
