// Starts the real program under Xvfb and a window manager, closes it the way
// a user does (the window manager's close request) and checks what it left
// on disk.
#include "DesktopTest.h"

#include "settings/ProfileFile.h"
#include "store/PhonebookFile.h"

#include <algorithm>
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

// Each test gets its desktop from SetUp, starts the program, waits until its window is listed, has
// wmctrl close it and waits for the process to end before reading any file it left. One test puts
// a phonebook and settings in place first and checks that they are kept; the other starts without
// either and checks the defaults. WaitForWindow leaves its latest listing in lastWindowList, which
// the failure messages print.
class StartAndClose : public DesktopTest
{
protected:
    void SetUp() override
    {
        StartDesktop();
        // The folders are asked of the desktop only once it has started; otherwise both paths stay
        // empty.
        if (!Started())
            return;
        program = desktop->ProgramFolder();
        config = desktop->ConfigFolder();
    }

    std::string Output(const std::vector<std::string>& argv) const
    {
        return desktop->Output(argv, 5s);
    }

    // Polls the window list until a line ends with the title. The limit is checked between polls,
    // so a call can overrun it by one wmctrl run and one pause.
    bool WaitForWindow(const std::string& title, std::chrono::milliseconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            const std::string list = Output({"wmctrl", "-l"});
            lastWindowList = list;
            // Each line ends with the window's title.
            std::size_t start = 0;
            while (start < list.size()) {
                std::size_t nl = list.find('\n', start);
                // A last line without a newline ends at the end of the text; start then moves past
                // the size and the loop stops.
                if (nl == std::string::npos)
                    nl = list.size();
                const std::string line = list.substr(start, nl - start);
                // The length test comes first because the unsigned subtraction would wrap on a
                // shorter line. For "Find" in a line of 30 characters, the text from 26 must match
                // and character 25 must be a space, so "Refind" fails but "Quick Find" passes.
                if (line.size() >= title.size() &&
                    line.compare(line.size() - title.size(), title.size(), title) == 0 &&
                    (line.size() == title.size() || line[line.size() - title.size() - 1] == ' '))
                    return true;
                start = nl + 1;
            }
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    fs::path program, config;
    std::string lastWindowList;
};

TEST_F(StartAndClose, UnchangedPhonebookStaysByteIdenticalAndTheSettingsAreWritten)
{
    // 500 contacts with texts of every length and bytes above 127.
    std::string bytes;
    // Categories run through 0 to 14, company lengths through 0 to 40 and note lengths through 0
    // to 120; contact 499 gets 4, 7 and 15.
    for (int i = 0; i < 500; ++i) {
        Contact c;
        // The number is joined at run time: digits written straight after \xE9 in the literal
        // would be read as part of the escape.
        c.Name = "Contact \xE9" + std::to_string(i);
        c.Category = i % 15;
        c.Company = std::string(static_cast<std::size_t>(i % 41), 'c');
        c.Phone = "555-" + std::to_string(i);
        c.Notes = std::string(static_cast<std::size_t>(i % 121), 'n');
        unsigned char record[RecordSize];
        EncodeRecord(c, record);
        bytes.append(reinterpret_cast<const char*>(record), RecordSize);
    }
    WriteFile(program / "KRV36.KRV", bytes);
    // A settings file of an earlier run, so the file is read as current.
    WriteFile(config / "KRV36.INI",
              "[Window]\nStatus=1\nTop=30\nLeft=40\nWidth=500\nHeight=360\nArrangement=3\nSort=1\n"
              "AutoArrange=0\nToolbar=1\nStatusbar=1\nQuickfindbar=0\n[Update]\nNeedRefresh=0\n"
              "[Ports]\nCOM1=/dev/ttyUSB0\n");
    // Taken after the write and before the start, so rewriting the same bytes would still show as
    // a changed time.
    const auto before = fs::last_write_time(program / "KRV36.KRV");

    auto karvel = desktop->StartProgram();
    ASSERT_TRUE(karvel->Started());
    ASSERT_TRUE(WaitForWindow("Karvel", 15s))
        << "no window titled Karvel appeared on " << desktop->Display()
        << "; windows: " << lastWindowList << "; the program said: " << ReadLog(desktop->Log());
    std::this_thread::sleep_for(300ms);
    // The window manager's close request, as the close box sends it.
    Output({"wmctrl", "-c", "Karvel"});
    int status = 0;
    ASSERT_TRUE(karvel->WaitFor(15s, &status)) << "the program did not end after the close request";
    // The status is in wait form: the exit code means something only if the process exited by
    // itself, so death by a signal fails here.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    EXPECT_EQ(ReadFile(program / "KRV36.KRV"), bytes);
    EXPECT_EQ(fs::last_write_time(program / "KRV36.KRV"), before);
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(program))
        left.push_back(e.path().filename().string());
    // Directory order is unspecified. Sorting by byte puts the capital K names before "karvel",
    // and comparing the whole list catches any extra file.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"KRV36.HLP", "KRV36.KRV", "karvel"}));

    ProfileFile ini((config / "KRV36.INI").string());
    EXPECT_EQ(ini.ReadInteger("Window", "Status", -1), 1);
    EXPECT_EQ(ini.ReadInteger("Window", "Arrangement", -1), 3);
    EXPECT_EQ(ini.ReadInteger("Window", "Sort", -1), 1);
    EXPECT_EQ(ini.ReadInteger("Window", "AutoArrange", -1), 0);
    EXPECT_EQ(ini.ReadInteger("Window", "Toolbar", -1), 1);
    EXPECT_EQ(ini.ReadInteger("Window", "Statusbar", -1), 1);
    EXPECT_EQ(ini.ReadInteger("Window", "Quickfindbar", -1), 0);
    EXPECT_GT(ini.ReadInteger("Window", "Width", -1), 0);
    EXPECT_GT(ini.ReadInteger("Window", "Height", -1), 0);
    // A window position may be negative, so the fallback for a missing key is a value far off any
    // screen instead of -1.
    EXPECT_NE(ini.ReadInteger("Window", "Top", -99999), -99999);
    EXPECT_NE(ini.ReadInteger("Window", "Left", -99999), -99999);
    // The Password, Modem, Print and Categories sections were not in the file written above, so
    // these values must come from the program.
    EXPECT_EQ(ini.ReadInteger("Password", "Enabled", -1), 0);
    // Searching backwards from position 0 can match only at 0, which makes this a test of the
    // prefix.
    EXPECT_EQ(ini.ReadString("Password", "Code", "").rfind("$argon2id$", 0), 0u);
    EXPECT_EQ(ini.ReadInteger("Modem", "Dial", -1), 1);
    EXPECT_EQ(ini.ReadString("Print", "Name", ""), "Courier New");
    EXPECT_EQ(ini.ReadInteger("Print", "Size", -1), 8);
    EXPECT_EQ(ini.ReadInteger("Update", "NeedRefresh", -1), 0);
    // The fallback "missing" tells a key written with an empty value from one not written at all.
    EXPECT_EQ(ini.ReadString("Categories", "14", "missing"), "");
    EXPECT_EQ(ini.ReadString("Ports", "COM1", ""), "/dev/ttyUSB0"); // not ours: kept
}

TEST_F(StartAndClose, FirstStartWithoutFilesWritesTheSettingsOnly)
{
    auto karvel = desktop->StartProgram();
    ASSERT_TRUE(karvel->Started());
    ASSERT_TRUE(WaitForWindow("Karvel", 15s));
    std::this_thread::sleep_for(300ms);
    // A dialog's caption stands as it is, with nothing of the desktop's
    // appended to it.
    Output({"xdotool", "search", "--onlyvisible", "--name", "^Karvel$", "windowactivate", "--sync",
            "key", "ctrl+f"});
    // A missing dialog is recorded without ending the test, so the close requests below are still
    // sent.
    EXPECT_TRUE(WaitForWindow("Find", 5s)) << "windows: " << lastWindowList;
    Output({"wmctrl", "-c", "Find"});
    Output({"wmctrl", "-c", "Karvel"});
    ASSERT_TRUE(karvel->WaitFor(15s));
    EXPECT_FALSE(fs::exists(program / "KRV36.KRV"));
    ProfileFile ini((config / "KRV36.INI").string());
    EXPECT_EQ(ini.ReadInteger("Window", "Arrangement", -1), 0);
    EXPECT_EQ(ini.ReadInteger("Window", "Sort", -1), 2);
    EXPECT_EQ(ini.ReadString("Categories", "8", ""), "Emergency");
    EXPECT_EQ(ini.ReadString("Categories", "13", ""), "Sport");
}

} // namespace
} // namespace karvel::test
