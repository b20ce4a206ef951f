// The real program ended from outside: a termination signal closes it the
// normal way (settings written, a changed phone book saved), and a kill at
// any moment of that save leaves either the complete old or the complete new
// phone book, never a mixture or a truncation.
//
// The program gets unsaved changes without any typing: a version 1 phone
// book with NeedRefresh=1 is converted at start-up, which marks the list as
// changed; the conversion notice is answered with the Return key.
#include "Desktop.h"

#include "settings/ProfileFile.h"
#include "store/Leftovers.h"
#include "store/PhonebookFile.h"

#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <poll.h>
#include <random>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace karvel::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A phone book in both layouts: the version 1 file the program starts with
// and the file it must write after converting it.
struct PhonebookPair
{
    std::string version1;
    std::string current;
};

PhonebookPair MakePhonebooks(int count)
{
    PhonebookPair pair;
    pair.version1.reserve(static_cast<std::size_t>(count) * Version1RecordSize);
    pair.current.reserve(static_cast<std::size_t>(count) * RecordSize);
    for (int i = 0; i < count; ++i) {
        Contact c;
        c.Name = "Surname\xE9" + std::to_string(i) + " Given";
        c.Category = 8 + i % 6; // version 1 categories 0..5
        c.Company = std::string(static_cast<std::size_t>(i % 41), static_cast<char>('A' + i % 26));
        c.Address =
            "Street " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 60), '.');
        c.Phone = "+1 555 " + std::to_string(i);
        c.Fax = i % 3 ? "+1 556 " + std::to_string(i) : "";
        c.EMail = "c" + std::to_string(i) + "@example.org";
        unsigned char record[RecordSize];
        EncodeRecord(c, record);
        pair.current.append(reinterpret_cast<const char*>(record), RecordSize);
        record[0] = static_cast<unsigned char>(record[0] - 8);
        pair.version1.append(reinterpret_cast<const char*>(record), Version1RecordSize);
    }
    return pair;
}

// Sees files appear in a folder: a created file, or one renamed into it.
class FolderWatch
{
public:
    explicit FolderWatch(const fs::path& folder)
    {
        fd_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        if (fd_ >= 0)
            ::inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_MOVED_TO);
    }
    ~FolderWatch()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // Waits for an event on a name that `wanted` accepts (IN_CREATE or
    // IN_MOVED_TO as `mask` says); false at the deadline.
    bool WaitFor(std::uint32_t mask, const std::function<bool(const std::string&)>& wanted,
                 Clock::time_point deadline)
    {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                return false;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                continue;
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
                if ((e->mask & mask) && e->len > 0 && wanted(e->name))
                    return true;
            }
        }
    }

private:
    int fd_ = -1;
};

// The temporary file of a save of the phone book, "KRV36.KRV." and six
// random letters or digits, including the few that look like a word and are
// left alone at start-up (not the lock, which the start-up makes), and the
// phone book itself.
bool PhonebookTemporary(const std::string& name)
{
    const std::string prefix = "KRV36.KRV.";
    return name.size() == prefix.size() + 6 && name.rfind(prefix, 0) == 0 &&
           name != "KRV36.KRV.lock";
}
bool PhonebookItself(const std::string& name)
{
    return name == "KRV36.KRV";
}

constexpr const char* OldSettings = "[Update]\nNeedRefresh=1\n[Ports]\nCOM1=/dev/ttyUSB0\n";

// A settings file written whole by the program: every section it writes,
// the last key of each, and the foreign section of the old file kept.
bool CompleteNewSettings(const fs::path& path)
{
    const std::string text = ReadFile(path);
    if (text.empty() || text.back() != '\n')
        return false;
    ProfileFile ini(path.string());
    const std::pair<const char*, const char*> lastKeys[] = {
        {"Window", "Status"}, {"Password", "Code"}, {"Modem", "Dial"},    {"Formatting", "Name"},
        {"Run", "Fax"},       {"Print", "Ital"},    {"Categories", "14"},
    };
    for (const auto& [section, key] : lastKeys)
        if (ini.ReadString(section, key, "\x01missing") == "\x01missing")
            return false;
    return ini.ReadInteger("Update", "NeedRefresh", -1) == 0 &&
           ini.ReadString("Ports", "COM1", "") == "/dev/ttyUSB0";
}

class ShutdownE2e : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { desktop = new Desktop(KARVEL_EXECUTABLE, KARVEL_HELP_FILE); }
    static void TearDownTestSuite()
    {
        delete desktop;
        desktop = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(desktop->Ok()) << desktop->Problem(); }

    fs::path Phonebook() const { return desktop->ProgramFolder() / "KRV36.KRV"; }
    fs::path SettingsFile() const { return desktop->ConfigFolder() / "KRV36.INI"; }

    // A fresh start: the two files as given, nothing else beside the program
    // but, when `keepTemporaries`, what killed saves left.
    void Prepare(const std::string& phonebook, const std::string& settings,
                 bool keepTemporaries = false)
    {
        for (const auto& e : fs::directory_iterator(desktop->ProgramFolder())) {
            const std::string name = e.path().filename().string();
            if (name.rfind("KRV36.KRV", 0) == 0 &&
                !(keepTemporaries && IsTemporaryName(name, "KRV36.KRV")))
                fs::remove(e.path());
        }
        for (const auto& e : fs::directory_iterator(desktop->ConfigFolder()))
            if (!(keepTemporaries && IsTemporaryName(e.path().filename(), "KRV36.INI")))
                fs::remove(e.path());
        WriteFile(Phonebook(), phonebook);
        WriteFile(SettingsFile(), settings);
    }

    // The conversion notice, answered as a user would with Return. The key
    // goes through the keyboard to the active window: pressed and released
    // by one command that names no window, so that no key stays held down
    // when the box goes away on the press.
    void AnswerConversionNotice()
    {
        const std::vector<std::string> findNotice{"xdotool", "search", "--onlyvisible", "--name",
                                                  "^Information"};
        for (int attempt = 0; attempt < 5; ++attempt) {
            std::vector<std::string> activate = findNotice;
            activate.insert(activate.begin() + 2, "--sync");
            activate.insert(activate.end(), {"windowactivate", "--sync", "%1"});
            ASSERT_TRUE(desktop->Run(activate, 20s))
                << "the conversion notice did not appear; the program said: "
                << ReadLog(desktop->Log());
            ASSERT_TRUE(desktop->Run({"xdotool", "key", "Return"}, 5s));
            // Gone once no window of that title is found.
            const auto end = Clock::now() + 2s;
            while (Clock::now() < end) {
                if (!desktop->Run(findNotice, 5s))
                    return;
                std::this_thread::sleep_for(20ms);
            }
        }
        FAIL() << "the conversion notice stayed open";
    }

    // Files of a killed save that are left beside the phone book and the
    // settings file.
    std::vector<fs::path> LeftOvers() const
    {
        std::vector<fs::path> found;
        for (const auto& e : fs::directory_iterator(desktop->ProgramFolder()))
            if (IsTemporaryName(e.path().filename(), "KRV36.KRV"))
                found.push_back(e.path());
        for (const auto& e : fs::directory_iterator(desktop->ConfigFolder()))
            if (IsTemporaryName(e.path().filename(), "KRV36.INI"))
                found.push_back(e.path());
        return found;
    }
    int LeftOverFiles() const { return static_cast<int>(LeftOvers().size()); }

    static Desktop* desktop;
};

Desktop* ShutdownE2e::desktop = nullptr;

TEST_F(ShutdownE2e, TerminationSignalsCloseTheWindowTheNormalWay)
{
    const PhonebookPair books = MakePhonebooks(300);
    // An unchanged phone book of an earlier run: the settings only.
    const std::string unchanged = books.current;
    const std::string unchangedSettings = "[Update]\nNeedRefresh=0\n[Ports]\nCOM1=/dev/ttyUSB0\n";
    struct Case
    {
        int signal;
        bool changed; // a converted phone book waits to be saved
    } cases[] = {{SIGTERM, true}, {SIGHUP, true}, {SIGINT, true}, {SIGTERM, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("signal " + std::to_string(c.signal) +
                     (c.changed ? " changed" : " unchanged"));
        Prepare(c.changed ? books.version1 : unchanged,
                c.changed ? OldSettings : unchangedSettings);
        struct stat before
        {
        };
        ::stat(Phonebook().c_str(), &before);
        auto karvel = desktop->StartProgram();
        ASSERT_TRUE(karvel->Started());
        if (c.changed)
            AnswerConversionNotice();
        else
            ASSERT_TRUE(desktop->Run(
                {"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Karvel$"}, 20s));
        karvel->Signal(c.signal);
        int status = 0;
        ASSERT_TRUE(karvel->WaitFor(20s, &status)) << "the program did not end on the signal";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "wait status " << status << "; the program said: " << ReadLog(desktop->Log());
        EXPECT_TRUE(ReadFile(Phonebook()) == books.current) << "the phone book as saved";
        EXPECT_TRUE(CompleteNewSettings(SettingsFile()));
        if (!c.changed) {
            struct stat after
            {
            };
            ::stat(Phonebook().c_str(), &after);
            EXPECT_EQ(after.st_ino, before.st_ino) << "an unchanged phone book is not rewritten";
        }
        EXPECT_EQ(LeftOverFiles(), 0);
    }
}

TEST_F(ShutdownE2e, KillDuringTheSaveLeavesTheOldOrTheNewPhonebookWhole)
{
    const PhonebookPair books = MakePhonebooks(100000);
    const char* secondsText = std::getenv("KARVEL_KILL_TEST_SECONDS");
    const auto budget = std::chrono::seconds(secondsText ? std::atoi(secondsText) : 60);
    const char* seedText = std::getenv("KARVEL_KILL_TEST_SEED");
    const unsigned seed = seedText ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10))
                                   : std::random_device{}();
    std::mt19937 random(seed);
    std::cout << "kill during save: seed " << seed << " (KARVEL_KILL_TEST_SEED repeats it)\n";

    // One run to the end measures how long the steps take here: from the
    // signal to the start of the phone book's save, and the save itself.
    Clock::duration beforeSave{}, save{};
    {
        Prepare(books.version1, OldSettings);
        FolderWatch watch(desktop->ProgramFolder());
        auto karvel = desktop->StartProgram();
        ASSERT_TRUE(karvel->Started());
        AnswerConversionNotice();
        const auto signalled = Clock::now();
        karvel->Signal(SIGTERM);
        ASSERT_TRUE(watch.WaitFor(IN_CREATE, PhonebookTemporary, Clock::now() + 30s));
        const auto started = Clock::now();
        ASSERT_TRUE(watch.WaitFor(IN_MOVED_TO, PhonebookItself, Clock::now() + 30s));
        beforeSave = started - signalled;
        save = Clock::now() - started;
        ASSERT_TRUE(karvel->WaitFor(30s));
        ASSERT_TRUE(ReadFile(Phonebook()) == books.current);
    }

    int runs = 0, filesChecked = 0, damaged = 0;
    int oldBooks = 0, newBooks = 0, oldSettings = 0, newSettings = 0, leftOver = 0, cleared = 0;
    // What the killed run before left: the next start clears it away.
    std::vector<fs::path> previous;
    const auto end = Clock::now() + budget;
    while (Clock::now() < end) {
        Prepare(books.version1, OldSettings, true);
        FolderWatch watch(desktop->ProgramFolder());
        auto karvel = desktop->StartProgram();
        ASSERT_TRUE(karvel->Started());
        AnswerConversionNotice();
        for (const fs::path& file : previous) {
            EXPECT_FALSE(fs::exists(file)) << file << " was left by run " << runs;
            cleared += !fs::exists(file);
        }
        karvel->Signal(SIGTERM);
        // Most kills land inside the phone book's save, some before it,
        // while the settings are written.
        const bool duringSave = std::uniform_int_distribution<int>(0, 3)(random) != 0;
        if (duringSave) {
            if (!watch.WaitFor(IN_CREATE, PhonebookTemporary, Clock::now() + 30s))
                ADD_FAILURE() << "the save did not start";
            const auto window = std::chrono::duration_cast<std::chrono::microseconds>(save * 6 / 5);
            std::this_thread::sleep_for(std::chrono::microseconds(
                std::uniform_int_distribution<long long>(0, window.count())(random)));
        } else {
            const auto window = std::chrono::duration_cast<std::chrono::microseconds>(beforeSave);
            std::this_thread::sleep_for(std::chrono::microseconds(
                std::uniform_int_distribution<long long>(0, window.count())(random)));
        }
        karvel->Signal(SIGKILL);
        ASSERT_TRUE(karvel->WaitFor(10s));
        ++runs;

        const std::string book = ReadFile(Phonebook());
        ++filesChecked;
        if (book == books.version1)
            ++oldBooks;
        else if (book == books.current)
            ++newBooks;
        else {
            ++damaged;
            ADD_FAILURE() << "run " << runs << ": a damaged phone book of " << book.size()
                          << " bytes";
        }
        ++filesChecked;
        if (ReadFile(SettingsFile()) == OldSettings)
            ++oldSettings;
        else if (CompleteNewSettings(SettingsFile()))
            ++newSettings;
        else {
            ++damaged;
            ADD_FAILURE() << "run " << runs << ": a damaged settings file:\n"
                          << ReadFile(SettingsFile());
        }
        previous = LeftOvers();
        leftOver += static_cast<int>(previous.size());
    }
    std::cout << "kill during save: " << runs << " runs, " << filesChecked << " files checked, "
              << damaged << " damaged (phone book old " << oldBooks << ", new " << newBooks
              << "; settings old " << oldSettings << ", new " << newSettings << "; " << leftOver
              << " unfinished temporary files left, " << cleared
              << " cleared by the next start; save took "
              << std::chrono::duration_cast<std::chrono::milliseconds>(save).count() << " ms)\n";
    RecordProperty("runs", runs);
    RecordProperty("files_checked", filesChecked);
    RecordProperty("files_damaged", damaged);
    EXPECT_EQ(damaged, 0);
    EXPECT_GT(runs, 0);
    // A temporary file left behind shows that a kill fell inside a save; with
    // three kills in four aimed there, a run of any length has some.
    if (runs >= 8) {
        EXPECT_GT(leftOver, 0) << "no kill fell inside a save";
    }
}

} // namespace
} // namespace karvel::test
