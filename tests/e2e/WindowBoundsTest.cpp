// The real program at a desktop scaling where its window needs more room
// than the stored bounds give: it opens whole on the screen, and a window
// the user left alone writes back the bounds it read.
#include "DesktopTest.h"

#include "settings/ProfileFile.h"

#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace karvel::test {
namespace {

using namespace std::chrono_literals;

struct Frame
{
    int left = 0, top = 0, width = 0, height = 0;
};

class WindowBounds : public DesktopTest
{
protected:
    void SetUp() override { StartDesktop({"xwininfo", "xprop"}); }

    std::string Output(const std::vector<std::string>& argv) const
    {
        return desktop->Output(argv, 5s);
    }

    // The main window's id, once it shows.
    std::string WaitForMainWindow() const
    {
        const auto end = std::chrono::steady_clock::now() + 15s;
        while (std::chrono::steady_clock::now() < end) {
            std::istringstream ids(
                Output({"xdotool", "search", "--onlyvisible", "--name", "^Karvel$"}));
            std::string id;
            if (ids >> id)
                return id;
            std::this_thread::sleep_for(100ms);
        }
        return {};
    }

    // The window's outer frame on the screen in device pixels, decorations
    // included: the client's place from xwininfo, the frame's extents from
    // the window manager.
    Frame FrameOf(const std::string& id) const
    {
        Frame f;
        std::istringstream info(Output({"xwininfo", "-id", id}));
        for (std::string line; std::getline(info, line);) {
            auto value = [&](const char* key, int& out) {
                const std::size_t at = line.find(key);
                if (at != std::string::npos)
                    out = std::stoi(line.substr(at + std::string(key).size()));
            };
            value("Absolute upper-left X:", f.left);
            value("Absolute upper-left Y:", f.top);
            value("Width:", f.width);
            value("Height:", f.height);
        }
        // "_NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom"
        const std::string extents = Output({"xprop", "-id", id, "_NET_FRAME_EXTENTS"});
        int l = 0, r = 0, t = 0, b = 0;
        const std::size_t eq = extents.find('=');
        if (eq != std::string::npos &&
            std::sscanf(extents.c_str() + eq + 1, "%d, %d, %d, %d", &l, &r, &t, &b) == 4) {
            f.left -= l;
            f.top -= t;
            f.width += l + r;
            f.height += t + b;
        }
        return f;
    }
};

TEST_F(WindowBounds, AtOneAndAHalfTimesTheWindowOpensOnTheScreenAndKeepsItsRecord)
{
    // Near the bottom right corner of the 1024 x 768 screen: the stored size
    // fits there, the larger one the scaled window needs does not.
    const std::string record =
        "[Window]\nStatus=1\nTop=380\nLeft=520\nWidth=491\nHeight=354\nArrangement=0\nSort=0\n"
        "AutoArrange=0\nToolbar=1\nStatusbar=1\nQuickfindbar=1\n[Update]\nNeedRefresh=0\n";
    WriteFile(desktop->ConfigFolder() / "KRV36.INI", record);

    auto karvel = desktop->StartProgram({"QT_FONT_DPI=144"});
    ASSERT_TRUE(karvel->Started());
    const std::string id = WaitForMainWindow();
    ASSERT_FALSE(id.empty()) << "no window; the program said: " << ReadLog(desktop->Log());
    // Wholly on the screen, give or take the rounding of one device pixel,
    // once the window manager has framed it and the program has looked again.
    auto onScreen = [](const Frame& f) {
        return f.width > 0 && f.left >= -1 && f.top >= -1 && f.left + f.width <= 1024 + 1 &&
               f.top + f.height <= 768 + 1;
    };
    Frame f = FrameOf(id);
    for (auto end = std::chrono::steady_clock::now() + 10s;
         !onScreen(f) && std::chrono::steady_clock::now() < end; std::this_thread::sleep_for(100ms))
        f = FrameOf(id);
    std::this_thread::sleep_for(300ms); // nothing moves it afterwards
    f = FrameOf(id);
    EXPECT_GE(f.left, -1);
    EXPECT_GE(f.top, -1);
    EXPECT_LE(f.left + f.width, 1024 + 1) << "left " << f.left << " width " << f.width;
    EXPECT_LE(f.top + f.height, 768 + 1) << "top " << f.top << " height " << f.height;

    Output({"wmctrl", "-i", "-c", id}); // closed untouched
    int status = 0;
    ASSERT_TRUE(karvel->WaitFor(15s, &status)) << "the program did not end";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ProfileFile ini((desktop->ConfigFolder() / "KRV36.INI").string());
    EXPECT_EQ(ini.ReadInteger("Window", "Left", -1), 520);
    EXPECT_EQ(ini.ReadInteger("Window", "Top", -1), 380);
    EXPECT_EQ(ini.ReadInteger("Window", "Width", -1), 491);
    EXPECT_EQ(ini.ReadInteger("Window", "Height", -1), 354);
}

} // namespace
} // namespace karvel::test
