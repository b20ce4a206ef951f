// The real program on a desktop with a window manager: after a sort from
// the menu, and after a guarded restore from the minimised state, the keys
// go straight on to the control that had them.
#include "DesktopTest.h"

#include "settings/Password.h"
#include "store/PhonebookFile.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace karvel::test {
namespace {

using namespace std::chrono_literals;

class KeyboardFocus : public DesktopTest
{
protected:
    void SetUp() override { StartDesktop(); }

    std::string Output(const std::vector<std::string>& argv) const
    {
        return desktop->Output(argv, 5s);
    }
    void Xdotool(std::vector<std::string> args) const
    {
        args.insert(args.begin(), "xdotool");
        Output(args);
    }

    // The ids of the shown windows titled "Karvel" (the main window and the
    // password prompt share the title).
    std::vector<std::string> KarvelWindows() const
    {
        std::istringstream ids(
            Output({"xdotool", "search", "--onlyvisible", "--name", "^Karvel$"}));
        std::vector<std::string> found;
        for (std::string id; ids >> id;)
            found.push_back(id);
        return found;
    }

    // Asks `done` every 100 ms until it holds; false when `limit` passed.
    // The program may be slow to answer (a sanitizer build, a busy machine),
    // so every step waits for what it needs instead of for a fixed time.
    static bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() >= end)
                return false;
            std::this_thread::sleep_for(100ms);
        }
        return true;
    }

    std::string ActiveWindow() const
    {
        std::istringstream id(Output({"xdotool", "getactivewindow"}));
        std::string active;
        id >> active;
        return active;
    }

    bool Shown(const std::string& id) const
    {
        const std::vector<std::string> ids = KarvelWindows();
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    }

    // A shown window titled "Karvel" other than `except`, once there is one.
    std::string WaitForWindowOtherThan(const std::string& except) const
    {
        std::string found;
        WaitUntil([&] {
            for (const std::string& id : KarvelWindows())
                if (id != except)
                    found = id;
            return !found.empty();
        });
        return found;
    }

    // Types the password into `prompt`; true once the prompt has closed.
    bool AnswerPrompt(const std::string& prompt) const
    {
        Xdotool({"windowactivate", "--sync", prompt});
        WaitUntil([&] { return ActiveWindow() == prompt; }, 5s);
        Xdotool({"type", "--delay", "30", "pw"});
        Xdotool({"key", "Return"});
        return WaitUntil([&] { return !Shown(prompt); });
    }
};

TEST_F(KeyboardFocus, TheListTakesKeysAfterTheRestorePrompt)
{
    std::string bytes;
    for (int i = 0; i < 4; ++i) {
        Contact c;
        c.Name = "Person " + std::to_string(i);
        unsigned char record[RecordSize];
        EncodeRecord(c, record);
        bytes.append(reinterpret_cast<const char*>(record), RecordSize);
    }
    WriteFile(desktop->ProgramFolder() / "KRV36.KRV", bytes);
    WriteFile(desktop->ConfigFolder() / "KRV36.INI",
              "[Password]\nEnabled=1\nMinimize=1\nCode=" + MakePasswordCode("PW") +
                  "\n[Window]\nStatus=1\nTop=40\nLeft=40\nWidth=500\nHeight=360\nArrangement=3\n"
                  "Sort=0\nToolbar=1\nStatusbar=1\nQuickfindbar=1\n[Update]\nNeedRefresh=0\n");

    auto karvel = desktop->StartProgram();
    ASSERT_TRUE(karvel->Started());
    const std::string startPrompt = WaitForWindowOtherThan("");
    ASSERT_FALSE(startPrompt.empty()) << "no prompt; the program said: " << ReadLog(desktop->Log());
    ASSERT_TRUE(AnswerPrompt(startPrompt)) << "the start-up prompt did not close";
    // The main window shows, active, the list focused.
    const std::string mainWindow = WaitForWindowOtherThan(startPrompt);
    ASSERT_FALSE(mainWindow.empty()) << "the program said: " << ReadLog(desktop->Log());
    ASSERT_TRUE(WaitUntil([&] { return ActiveWindow() == mainWindow; }));

    Xdotool({"windowminimize", "--sync", mainWindow});
    ASSERT_TRUE(WaitUntil([&] { return !Shown(mainWindow); }));
    Xdotool({"windowactivate", mainWindow}); // the restore: the prompt comes first
    const std::string restorePrompt = WaitForWindowOtherThan(mainWindow);
    ASSERT_FALSE(restorePrompt.empty()) << "no prompt on restore";
    ASSERT_TRUE(AnswerPrompt(restorePrompt)) << "the restore prompt did not close";
    ASSERT_TRUE(WaitUntil([&] { return ActiveWindow() == mainWindow; }))
        << "the window is not active after the restore";

    // Down selects the second contact in the list, Ctrl+D duplicates it:
    // keys that do nothing unless the list has them.
    Xdotool({"key", "--delay", "100", "Down", "ctrl+d"});
    std::this_thread::sleep_for(300ms);
    Output({"wmctrl", "-i", "-c", mainWindow}); // the close box
    int status = 0;
    ASSERT_TRUE(karvel->WaitFor(15s, &status)) << "the program did not end";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    const std::string after = ReadFile(desktop->ProgramFolder() / "KRV36.KRV");
    ASSERT_EQ(after.size(), 5 * RecordSize) << "the list took no keys after the restore";
    const Contact copy =
        DecodeRecord(reinterpret_cast<const unsigned char*>(after.data()) + RecordSize, RecordSize);
    EXPECT_EQ(copy.Name, "Person 1 (copy)");
}

TEST_F(KeyboardFocus, ASortFromTheMenuKeysLeavesTheKeysWithTheList)
{
    std::string bytes;
    for (const char* name : {"Dee", "Cy", "Bo", "Al"}) {
        Contact c;
        c.Name = name;
        unsigned char record[RecordSize];
        EncodeRecord(c, record);
        bytes.append(reinterpret_cast<const char*>(record), RecordSize);
    }
    WriteFile(desktop->ProgramFolder() / "KRV36.KRV", bytes);
    WriteFile(desktop->ConfigFolder() / "KRV36.INI",
              "[Window]\nStatus=1\nTop=40\nLeft=40\nWidth=500\nHeight=360\nArrangement=3\n"
              "Sort=0\nToolbar=1\nStatusbar=1\nQuickfindbar=1\n[Update]\nNeedRefresh=0\n");
    auto karvel = desktop->StartProgram();
    ASSERT_TRUE(karvel->Started());
    const std::string mainWindow = WaitForWindowOtherThan("");
    ASSERT_FALSE(mainWindow.empty()) << "the program said: " << ReadLog(desktop->Log());
    ASSERT_TRUE(WaitUntil([&] { return ActiveWindow() == mainWindow; }));
    // View, Arrange Icons, by Name; then Up and Ctrl+D in the list. The
    // focus mark, on the first contact of the file, moved with it to the end.
    Xdotool({"key", "--delay", "400", "alt+v", "i", "n"});
    std::this_thread::sleep_for(400ms);
    Xdotool({"key", "--delay", "100", "Up", "ctrl+d"});
    std::this_thread::sleep_for(300ms);
    Output({"wmctrl", "-i", "-c", mainWindow});
    ASSERT_TRUE(karvel->WaitFor(15s)) << "the program did not end";
    const std::string after = ReadFile(desktop->ProgramFolder() / "KRV36.KRV");
    ASSERT_EQ(after.size(), 5 * RecordSize) << "the list took no keys after the sort";
    std::vector<std::string> names;
    for (std::size_t at = 0; at < after.size(); at += RecordSize)
        names.push_back(
            DecodeRecord(reinterpret_cast<const unsigned char*>(after.data()) + at, RecordSize)
                .Name);
    EXPECT_EQ(names, (std::vector<std::string>{"Al", "Bo", "Cy (copy)", "Cy", "Dee"}));
}

} // namespace
} // namespace karvel::test
