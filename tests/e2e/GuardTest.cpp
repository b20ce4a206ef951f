// The real program where the world around it gets in the way: a second copy
// started on the same phone book, and the display going away under a window
// with unsaved changes.
//
// The program gets unsaved changes without any typing: a version 1 phone
// book with NeedRefresh=1 is converted at start-up, which marks the list as
// changed; each box is answered with a key, as a user would.
#include "Desktop.h"

#include "settings/ProfileFile.h"
#include "store/PhonebookFile.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace karvel::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* OldSettings = "[Update]\nNeedRefresh=1\n";

struct Books
{
    std::string version1, current;
};

Books MakeBooks(int count)
{
    Books books;
    for (int i = 0; i < count; ++i) {
        Contact c;
        c.Name = "Person " + std::to_string(i);
        c.Category = 8 + i % 6;
        c.Phone = "555-" + std::to_string(1000 + i);
        unsigned char record[RecordSize];
        EncodeRecord(c, record);
        books.current.append(reinterpret_cast<const char*>(record), RecordSize);
        record[0] = static_cast<unsigned char>(record[0] - 8);
        books.version1.append(reinterpret_cast<const char*>(record), Version1RecordSize);
    }
    return books;
}

class GuardE2e : public ::testing::Test
{
protected:
    void SetUp() override
    {
        desktop = std::make_unique<Desktop>(KARVEL_EXECUTABLE, KARVEL_HELP_FILE);
        ASSERT_TRUE(desktop->Ok()) << desktop->Problem();
        WriteFile(Phonebook(), books.version1);
        WriteFile(Settings(), OldSettings);
    }

    fs::path Phonebook() const { return desktop->ProgramFolder() / "KRV36.KRV"; }
    fs::path Settings() const { return desktop->ConfigFolder() / "KRV36.INI"; }

    bool WindowShown(const std::string& titlePattern, std::chrono::milliseconds limit) const
    {
        return desktop->Run(
            {"xdotool", "search", "--sync", "--onlyvisible", "--name", titlePattern}, limit);
    }

    // Activates the window of that title and presses `key` in it, until the
    // window is gone.
    void Answer(const std::string& titlePattern, const std::string& key, const fs::path& log)
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            ASSERT_TRUE(desktop->Run({"xdotool", "search", "--sync", "--onlyvisible", "--name",
                                      titlePattern, "windowactivate", "--sync", "%1"},
                                     20s))
                << "no window \"" << titlePattern << "\"; the program said: " << ReadLog(log);
            ASSERT_TRUE(desktop->Run({"xdotool", "key", key}, 5s));
            const auto end = Clock::now() + 2s;
            while (Clock::now() < end) {
                if (!desktop->Run({"xdotool", "search", "--onlyvisible", "--name", titlePattern},
                                  5s))
                    return;
                std::this_thread::sleep_for(20ms);
            }
        }
        FAIL() << "the window \"" << titlePattern << "\" stayed open";
    }

    static bool EndedNormally(ChildProcess& program, std::chrono::milliseconds limit)
    {
        int status = 0;
        return program.WaitFor(limit, &status) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    const Books books = MakeBooks(40);
    std::unique_ptr<Desktop> desktop;
};

TEST_F(GuardE2e, SecondCopyOnThePhonebookOpensItReadOnlyOrQuits)
{
    const fs::path firstLog = desktop->Root() / "first.log";
    auto first = desktop->StartProgramLoggingTo(firstLog);
    Answer("^Information$", "Return", firstLog); // the conversion: unsaved changes
    ASSERT_TRUE(WindowShown("^Karvel$", 20s));

    // The second copy is told and chooses to look read-only (Yes, the default).
    const fs::path secondLog = desktop->Root() / "second.log";
    auto second = desktop->StartProgramLoggingTo(secondLog);
    Answer("^Confirm$", "Return", secondLog);
    Answer("^Information$", "Return", secondLog); // it converts in memory too
    ASSERT_TRUE(WindowShown("^Karvel \\(read-only\\)$", 20s)) << ReadLog(secondLog);
    second->Signal(SIGTERM);
    ASSERT_TRUE(EndedNormally(*second, 20s)) << ReadLog(secondLog);
    EXPECT_TRUE(ReadFile(Phonebook()) == books.version1) << "the read-only copy saved";
    EXPECT_EQ(ReadFile(Settings()), OldSettings) << "the read-only copy wrote its settings";

    // A third copy chooses to quit (No, by Escape) and leaves everything alone.
    const fs::path thirdLog = desktop->Root() / "third.log";
    auto third = desktop->StartProgramLoggingTo(thirdLog);
    Answer("^Confirm$", "Escape", thirdLog);
    ASSERT_TRUE(EndedNormally(*third, 20s)) << ReadLog(thirdLog);
    EXPECT_TRUE(ReadFile(Phonebook()) == books.version1);

    // The first copy still holds the phone book and saves it at its close.
    first->Signal(SIGTERM);
    ASSERT_TRUE(EndedNormally(*first, 20s)) << ReadLog(firstLog);
    EXPECT_TRUE(ReadFile(Phonebook()) == books.current);
    EXPECT_EQ(ProfileFile(Settings().string()).ReadInteger("Update", "NeedRefresh", -1), 0);
    EXPECT_FALSE(fs::exists(desktop->ProgramFolder() / "KRV36.KRV.lock"));
}

TEST_F(GuardE2e, LostDisplaySavesAsACloseWould)
{
    auto karvel = desktop->StartProgram();
    Answer("^Information$", "Return", desktop->Log());
    ASSERT_TRUE(WindowShown("^Karvel$", 20s));
    // The window shows before the conversion ends, and a phone book still
    // loading is not saved; on a loaded machine the conversion needs a moment.
    std::this_thread::sleep_for(1500ms);
    desktop->KillDisplay();
    ASSERT_TRUE(karvel->WaitFor(30s)) << "the program did not end without its display";
    EXPECT_TRUE(ReadFile(Phonebook()) == books.current)
        << "the changes were lost; the program said: " << ReadLog(desktop->Log());
    const ProfileFile settings(Settings().string());
    EXPECT_EQ(settings.ReadInteger("Update", "NeedRefresh", -1), 0);
    EXPECT_EQ(settings.ReadInteger("Window", "Status", -1), 1);
    for (const auto& entry : fs::directory_iterator(desktop->ProgramFolder())) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "karvel" || name == "KRV36.HLP" || name == "KRV36.KRV" ||
                    name == "KRV36.KRV.lock")
            << name << " left beside the phone book";
    }
}

} // namespace
} // namespace karvel::test
