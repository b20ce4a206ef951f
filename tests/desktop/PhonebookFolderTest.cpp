// Where the phone book is kept and where the help is found, on real folders.
#include "store/PhonebookFolder.h"
#include "store/FileError.h"
#include "support/ScratchFolder.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace karvel {
namespace {

namespace fs = std::filesystem;
using test::ScratchFolder;
using test::WriteFile;

mode_t ModeOf(const std::string& path)
{
    struct stat info
    {
    };
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Sets an environment variable for one test, and puts the old value back.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(PhonebookFolder, TheDataFolderOnlyForAnInstalledOrUnwritableProgram)
{
    struct Case
    {
        bool installed, writable;
        std::string data, expected;
    };
    for (const Case& c :
         {Case{false, true, "/d/karvel", "/p"}, Case{true, true, "/d/karvel", "/d/karvel"},
          Case{false, false, "/d/karvel", "/d/karvel"}, Case{true, false, "/d/karvel", "/d/karvel"},
          // No home folder at all: beside the program as before.
          Case{true, false, "", "/p"}})
        EXPECT_EQ(ChoosePhonebookFolder("/p", c.installed, c.writable, c.data), c.expected)
            << c.installed << c.writable << c.data;
}

TEST(PhonebookFolder, TheInstalledBinFolderIsKnownThroughLinksAndTrailingSlashes)
{
    ScratchFolder scratch;
    const std::string bin = scratch.File("usr/bin");
    fs::create_directories(bin);
    fs::create_symlink(bin, scratch.File("bin")); // a merged /usr
    const InstallFolders install{bin, scratch.File("usr/share/karvel")};
    EXPECT_EQ(PhonebookFolderFor(scratch.File("bin") + "/", install, "/data/karvel"),
              "/data/karvel");
    EXPECT_EQ(PhonebookFolderFor(scratch.Path(), install, "/data/karvel"), scratch.Path());
}

TEST(PhonebookFolder, UserDataFolderFollowsXdgDataHome)
{
    {
        ScopedEnv data("XDG_DATA_HOME", "/x/data/");
        EXPECT_EQ(UserDataFolder(), "/x/data/karvel");
    }
    {
        // A relative XDG_DATA_HOME is not valid and is ignored.
        ScopedEnv data("XDG_DATA_HOME", "rel/data");
        ScopedEnv home("HOME", "/home/ada");
        EXPECT_EQ(UserDataFolder(), "/home/ada/.local/share/karvel");
    }
}

TEST(PhonebookFolder, MakeCreatesEveryMissingFolderForTheOwnerOnly)
{
    ScratchFolder scratch;
    const std::string folder = scratch.File("home/.local/share/karvel");
    MakePhonebookFolder(folder);
    for (const char* part :
         {"home", "home/.local", "home/.local/share", "home/.local/share/karvel"})
        EXPECT_EQ(ModeOf(scratch.File(part)), 0700u) << part;

    // An existing folder keeps its mode.
    ::chmod(folder.c_str(), 0750);
    MakePhonebookFolder(folder);
    EXPECT_EQ(ModeOf(folder), 0750u);

    // A file where the folder should be is an error, not a silent success.
    WriteFile(scratch.File("file"), "x");
    EXPECT_THROW(MakePhonebookFolder(scratch.File("file")), FileError);
    EXPECT_THROW(MakePhonebookFolder(scratch.File("file/karvel")), FileError);
}

TEST(PhonebookFolder, HelpBesideTheProgramElseInTheSharedFolder)
{
    ScratchFolder scratch;
    const std::string bin = scratch.File("prefix/bin");
    const std::string shared = scratch.File("prefix/share/karvel");
    const std::string fixed = scratch.File("fixed/share/karvel");
    fs::create_directories(bin);
    fs::create_directories(shared);
    fs::create_directories(fixed);
    const InstallFolders install{"/nowhere/bin", fixed};

    // None: the path beside the program, so the help window names it.
    EXPECT_EQ(FindHelpFile(bin, install), bin + "/KRV36.HLP");
    WriteFile(fixed + "/KRV36.HLP", "fixed");
    EXPECT_EQ(FindHelpFile(bin, install), fixed + "/KRV36.HLP");
    WriteFile(shared + "/KRV36.HLP", "moved");
    EXPECT_EQ(FindHelpFile(bin, install), bin + "/../share/karvel/KRV36.HLP");
    WriteFile(bin + "/KRV36.HLP", "beside");
    EXPECT_EQ(FindHelpFile(bin + "/", install), bin + "/KRV36.HLP");
}

} // namespace
} // namespace karvel
