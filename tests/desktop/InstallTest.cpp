// The program as the install rules put it on a machine: the desktop entry
// and the metainfo checked by the desktop's own validators, a staged
// install checked for every file, and the staged program run as an
// ordinary user from a folder it may not write. Also the real executable's
// command line.
#include "e2e/Desktop.h"
#include "store/PhonebookFile.h"
#include "support/ScratchFolder.h"

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace karvel::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Result
{
    int status = -1; // the exit status, -1 when it did not end normally
    std::string out, err;
};

// Runs a command to its end, without a shell.
Result RunToEnd(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
                std::chrono::milliseconds limit = 60s)
{
    ScratchFolder scratch;
    const std::string outPath = scratch.File("out"), errPath = scratch.File("err");
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    Result r;
    {
        ChildProcess child(argv, env, out, errPath);
        ::close(out);
        int status = 0;
        if (child.WaitFor(limit, &status) && WIFEXITED(status))
            r.status = WEXITSTATUS(status);
    }
    r.out = ReadLog(outPath);
    r.err = ReadLog(errPath);
    return r;
}

std::string Source(const std::string& relative)
{
    return std::string(KARVEL_SOURCE_DIR) + "/" + relative;
}

// The width and height an independent reading of the PNG header gives.
std::pair<int, int> PngSize(const fs::path& file)
{
    const std::string bytes = ReadFile(file);
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
        bytes.compare(12, 4, "IHDR") != 0)
        return {0, 0};
    auto be32 = [&](std::size_t at) {
        return (static_cast<unsigned char>(bytes[at]) << 24) |
               (static_cast<unsigned char>(bytes[at + 1]) << 16) |
               (static_cast<unsigned char>(bytes[at + 2]) << 8) |
               static_cast<unsigned char>(bytes[at + 3]);
    };
    return {static_cast<int>(be32(16)), static_cast<int>(be32(20))};
}

const std::vector<int> IconSizes = {16, 32, 48, 64, 128, 256};

// Every file of the install rules, below the prefix.
std::set<std::string> InstalledFiles()
{
    std::set<std::string> files = {"bin/karvel",
                                   "share/karvel/KRV36.HLP",
                                   "share/applications/karvel.desktop",
                                   "share/metainfo/karvel.metainfo.xml",
                                   "share/man/man1/karvel.1",
                                   "share/icons/hicolor/scalable/apps/karvel.svg"};
    for (int size : IconSizes)
        files.insert("share/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) +
                     "/apps/karvel.png");
    return files;
}

TEST(DesktopFiles, TheDesktopEntryPassesDesktopFileValidate)
{
    if (!OnPath("desktop-file-validate"))
        GTEST_SKIP() << "desktop-file-validate is not installed (desktop-file-utils)";
    const Result r = RunToEnd({"desktop-file-validate", Source("resources/karvel.desktop")});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out + r.err, ""); // not even a hint
    const std::string entry = ReadFile(Source("resources/karvel.desktop"));
    for (const char* line :
         {"\nExec=karvel %f\n", "\nIcon=karvel\n", "\nCategories=Office;ContactManagement;\n",
          "\nMimeType=text/vcard;text/x-vcard;\n"})
        EXPECT_NE(entry.find(line), std::string::npos) << line;
}

TEST(DesktopFiles, TheMetainfoPassesAppstreamcliValidate)
{
    if (!OnPath("appstreamcli"))
        GTEST_SKIP() << "appstreamcli is not installed (appstream)";
    const Result r = RunToEnd({"appstreamcli", "validate", "--no-net", "--pedantic",
                               Source("resources/karvel.metainfo.xml")});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const std::string info = ReadFile(Source("resources/karvel.metainfo.xml"));
    EXPECT_NE(info.find("<launchable type=\"desktop-id\">karvel.desktop</launchable>"),
              std::string::npos);
}

TEST(DesktopFiles, TheIconsAreDrawnAtEverySize)
{
    for (int size : IconSizes) {
        const std::string file = Source("resources/icons/hicolor/" + std::to_string(size) + "x" +
                                        std::to_string(size) + "/apps/karvel.png");
        EXPECT_EQ(PngSize(file), std::make_pair(size, size)) << file;
    }
}

// A staged install of this build into a folder of its own.
class StagedInstall : public ::testing::Test
{
protected:
    void SetUp() override
    {
        stage = scratch.File("stage");
        const Result r =
            RunToEnd({KARVEL_CMAKE_COMMAND, "--install", KARVEL_BINARY_DIR}, {"DESTDIR=" + stage});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        prefix = fs::path(stage) / fs::path(KARVEL_INSTALL_PREFIX).relative_path();
    }

    ScratchFolder scratch;
    std::string stage;
    fs::path prefix;
};

TEST_F(StagedInstall, EveryFileOfTheInstallRulesAndNothingElse)
{
    std::set<std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(stage))
        if (e.is_regular_file())
            found.insert(fs::relative(e.path(), prefix).string());
    EXPECT_EQ(found, InstalledFiles());

    const fs::path bin = prefix / "bin/karvel";
    EXPECT_EQ(::access(bin.c_str(), X_OK), 0);
    EXPECT_EQ(ReadFile(prefix / "share/karvel/KRV36.HLP"), ReadFile(Source("resources/KRV36.HLP")));
    for (int size : IconSizes)
        EXPECT_EQ(PngSize(prefix / ("share/icons/hicolor/" + std::to_string(size) + "x" +
                                    std::to_string(size) + "/apps/karvel.png")),
                  std::make_pair(size, size));
    if (OnPath("desktop-file-validate")) {
        const Result r = RunToEnd(
            {"desktop-file-validate", (prefix / "share/applications/karvel.desktop").string()});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
    }
    if (OnPath("man")) {
        const Result r =
            RunToEnd({"man", "-l", "-P", "cat", (prefix / "share/man/man1/karvel.1").string()},
                     {"MANWIDTH=80"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("karvel --query TEXT"), std::string::npos) << r.out;
    }
}

// The staged program run the way a user runs an installed program: as an
// ordinary account (root drops to nobody), from a program folder it may not
// write, with a file to import on its command line. The phone book it saves
// must appear in $XDG_DATA_HOME/karvel, and nowhere near the program.
TEST_F(StagedInstall, TheInstalledProgramKeepsItsPhonebookInTheDataFolder)
{
    for (const char* tool : {"Xvfb", "openbox", "xdotool", "wmctrl"})
        if (!OnPath(tool))
            GTEST_SKIP() << tool << " is not installed";
    const bool root = ::geteuid() == 0;
    if (root && !OnPath("setpriv"))
        GTEST_SKIP() << "setpriv is not installed (util-linux)";
    Desktop desktop(KARVEL_EXECUTABLE, Source("resources/KRV36.HLP"));
    ASSERT_TRUE(desktop.Ok()) << desktop.Problem();

    // The user's own folders, in a tree that user can reach.
    const fs::path user = desktop.Root() / "user";
    for (const char* folder : {"home", "data", "config", "runtime"})
        fs::create_directories(user / folder);
    fs::copy(stage, desktop.Root() / "stage", fs::copy_options::recursive);
    const fs::path installed =
        desktop.Root() / "stage" / fs::path(KARVEL_INSTALL_PREFIX).relative_path();
    const fs::path bin = installed / "bin";
    // A delimited file holds Windows-1252 bytes, as the phone book does.
    WriteFile(user / "home/people.csv", "\"J\xfcrgen\",\"M\xfchle\"\r\n\"Ada\",\"\"\r\n");
    const uid_t uid = root ? 65534 : ::geteuid();
    const gid_t gid = root ? 65534 : ::getegid();
    for (const auto& e : fs::recursive_directory_iterator(user))
        ASSERT_EQ(::chown(e.path().c_str(), uid, gid), 0) << e.path();
    ASSERT_EQ(::chown(user.c_str(), uid, gid), 0);
    fs::permissions(user / "runtime", fs::perms::owner_all);
    fs::permissions(desktop.Root(), fs::perms::owner_all | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read |
                                        fs::perms::others_exec);
    // Read-only for everyone, its owner too.
    fs::permissions(bin, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                             fs::perms::group_exec | fs::perms::others_read |
                             fs::perms::others_exec);

    std::vector<std::string> argv;
    if (root)
        argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    argv.push_back((bin / "karvel").string());
    argv.push_back((user / "home/people.csv").string());
    const std::vector<std::string> env = {"DISPLAY=" + desktop.Display(),
                                          "QT_QPA_PLATFORM=xcb",
                                          "HOME=" + (user / "home").string(),
                                          "XDG_DATA_HOME=" + (user / "data").string(),
                                          "XDG_CONFIG_HOME=" + (user / "config").string(),
                                          "XDG_RUNTIME_DIR=" + (user / "runtime").string(),
                                          "LC_ALL=C.UTF-8"};
    {
        ChildProcess program(argv, env, -1, desktop.Log().string());
        ASSERT_TRUE(program.Started());
        // The window shows, imports the file, and is closed as a user closes it.
        const fs::path phonebook = user / "data/karvel/KRV36.KRV";
        bool closed = false;
        const auto end = std::chrono::steady_clock::now() + 60s;
        // The import runs once the window is up; the close waits a moment
        // after the window first shows, so that a loaded machine does not
        // deliver it before the import.
        std::optional<std::chrono::steady_clock::time_point> shown;
        while (!closed && std::chrono::steady_clock::now() < end) {
            if (desktop.Output({"wmctrl", "-l"}, 5s).find("Karvel") != std::string::npos) {
                if (!shown)
                    shown = std::chrono::steady_clock::now();
                else if (std::chrono::steady_clock::now() - *shown > 1s)
                    desktop.Run({"wmctrl", "-c", "Karvel"}, 5s);
            }
            int status = 0;
            closed = program.WaitFor(300ms, &status);
            if (closed) {
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                    << ReadLog(desktop.Log());
            }
        }
        ASSERT_TRUE(closed) << ReadLog(desktop.Log());
    }

    // Both contacts, in the current layout, in the data folder made 0700.
    Contact jurgen, ada;
    jurgen.Name = "J\xfcrgen";
    jurgen.Company = "M\xfchle";
    ada.Name = "Ada";
    std::string expected;
    for (const Contact& c : {jurgen, ada}) {
        unsigned char record[RecordSize];
        EncodeRecord(c, record);
        expected.append(reinterpret_cast<const char*>(record), RecordSize);
    }
    const fs::path phonebook = user / "data/karvel/KRV36.KRV";
    ASSERT_TRUE(fs::exists(phonebook)) << ReadLog(desktop.Log());
    EXPECT_EQ(ReadFile(phonebook), expected);
    struct stat info
    {
    };
    ASSERT_EQ(::stat((user / "data/karvel").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, uid);
    EXPECT_FALSE(fs::exists(bin / "KRV36.KRV"));
    EXPECT_TRUE(fs::exists(user / "config/KRV36.INI"));

    // The same program answers a query from that phone book.
    argv.pop_back();
    argv.insert(argv.end(), {"--query", "j\xc3\xbcr"});
    const Result query = RunToEnd(argv, env);
    EXPECT_EQ(query.status, 0) << query.err;
    EXPECT_EQ(query.out, "Searching...\n\tJ\xc3\xbcrgen\tM\xc3\xbchle\n");
}

// The executable of the build tree: its phone book is the one beside it.
class BuiltProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fs::copy_file(KARVEL_EXECUTABLE, scratch.File("karvel"));
        std::string bytes;
        for (const char* name : {"\xc9mile Zola", "Ana \xd6stberg", "Bob"}) {
            Contact c;
            c.Name = name;
            c.EMail = std::string(name[0] == 'B' ? "bob" : "writer") + "@example.org";
            unsigned char record[RecordSize];
            EncodeRecord(c, record);
            bytes.append(reinterpret_cast<const char*>(record), RecordSize);
        }
        WriteFile(scratch.File("KRV36.KRV"), bytes);
        fs::create_directories(scratch.File("config"));
    }

    Result Karvel(std::vector<std::string> args)
    {
        args.insert(args.begin(), scratch.File("karvel"));
        return RunToEnd(args,
                        {"XDG_CONFIG_HOME=" + scratch.File("config"), "QT_QPA_PLATFORM=offscreen"});
    }

    ScratchFolder scratch;
};

TEST_F(BuiltProgram, QueryAnswersInUtf8AndSaysWhenNothingMatched)
{
    Result r = Karvel({"--query", "ZOLA"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Searching...\nwriter@example.org\t\xc3\x89mile Zola\t\n");
    r = Karvel({"--query", "writer"});
    EXPECT_EQ(r.out, "Searching...\nwriter@example.org\t\xc3\x89mile Zola\t\n"
                     "writer@example.org\tAna \xc3\x96stberg\t\n");
    r = Karvel({"--query", "\xc3\xb6stberg"}); // ö is not folded to Ö
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Searching...\n");
    r = Karvel({"--query", "nobody"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Searching...\n");
    EXPECT_EQ(r.err, "");
    // Only read: the settings file is not even made.
    EXPECT_FALSE(fs::exists(scratch.File("config/KRV36.INI")));
}

TEST_F(BuiltProgram, HelpVersionAndAWrongCommandLine)
{
    Result r = Karvel({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Karvel 2.00\n");
    r = Karvel({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Usage: karvel [FILE]"), std::string::npos);
    EXPECT_NE(r.out.find("not encrypted"), std::string::npos);
    EXPECT_NE(r.out.find("phone book: " + scratch.File("KRV36.KRV") + "\n"), std::string::npos)
        << r.out;
    r = Karvel({"--frobnicate"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("karvel: unknown option --frobnicate"), std::string::npos) << r.err;
    r = Karvel({"a.csv", "b.csv"});
    EXPECT_EQ(r.status, 2);
}

} // namespace
} // namespace karvel::test
