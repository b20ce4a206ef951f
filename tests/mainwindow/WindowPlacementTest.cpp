// Where the main window opens on the screens it finds, and which bounds it
// writes back.
#include "WindowFixture.h"

#include "mainwindow/WindowPlacement.h"
#include "settings/ProfileFile.h"

#include <QScreen>
#include <QTest>

namespace karvel::test {
namespace {

// Checks the arithmetic that brings window bounds onto a screen, the tolerance for comparing two
// sets of bounds, and both in a running main window. The first two tests hand plain rectangles to
// KeepInside and SameBounds and need no window. The last one starts the program twice on one
// settings file: a position that was corrected on opening must not be written back, while a move
// by the user must be.
TEST(WindowPlacement, KeepInsideMovesInAndShrinksOnlyWhatIsTooLarge)
{
    const QRect area(0, 0, 800, 600);
    // The margins are left, top, right and bottom. A position is that of the frame's corner and a
    // size leaves the frame out, so the largest size that fits is 800 - 2 - 2 = 796 by 600 - 20 -
    // 4 = 576, and a window of 400 by 300 can start at 396, 276 at the furthest.
    const QMargins none, frame(2, 20, 2, 4);
    const struct
    {
        const char* what;
        QRect bounds;
        QMargins frame;
        QRect expected;
    } cases[] = {
        {"inside", {100, 100, 400, 300}, frame, {100, 100, 400, 300}},
        {"past the right and bottom edges", {600, 500, 400, 300}, none, {400, 300, 400, 300}},
        {"the frame counts", {400, 300, 400, 300}, frame, {396, 276, 400, 300}},
        {"above and left of the area", {-50, -10, 400, 300}, frame, {0, 0, 400, 300}},
        {"larger than the area", {10, 10, 1000, 900}, frame, {0, 0, 796, 576}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KeepInside(c.bounds, c.frame, area), c.expected) << c.what;
    // A second screen to the right: its own area.
    EXPECT_EQ(KeepInside({1700, 100, 400, 300}, none, {800, 0, 1024, 768}),
              QRect(1424, 100, 400, 300));
    // An empty area offers nothing to fit into, so the bounds come back as given.
    EXPECT_EQ(KeepInside({1, 2, 3, 4}, frame, QRect()), QRect(1, 2, 3, 4));
}

TEST(WindowPlacement, SameBoundsForgivesTheRoundingOfAScaledDesktop)
{
    // Position and size may each be off by one pixel; two pixels, as in 10 against 12, count as a
    // change.
    EXPECT_TRUE(SameBounds({10, 10, 491, 354}, {11, 9, 490, 355}));
    EXPECT_TRUE(SameBounds({10, 10, 491, 354}, {10, 10, 491, 353}));
    EXPECT_FALSE(SameBounds({10, 10, 491, 354}, {12, 10, 491, 354}));
    EXPECT_FALSE(SameBounds({10, 10, 491, 354}, {10, 10, 493, 354}));
}

TEST_F(WindowTest, StoredBoundsPastTheScreenOpenOnItAndAreKeptWhenUntouched)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The corner itself lies on the screen, but 491 by 354 from there reaches past the right and
    // bottom edges.
    const int left = area.right() - 100, top = area.bottom() - 80;
    const std::string bounds = "Top=" + std::to_string(top) + "\nLeft=" + std::to_string(left) +
                               "\nWidth=491\nHeight=354\n";
    WriteSettings("[Window]\nStatus=1\n" + bounds + "Toolbar=1\nStatusbar=1\nQuickfindbar=1\n");
    TForm1& f = Start();
    f.show();
    QApplication::processEvents();
    EXPECT_TRUE(area.contains(f.frameGeometry())) << f.x() << "," << f.y();
    EXPECT_EQ(f.size(), QSize(491, 354));
    ASSERT_TRUE(CloseWindow());
    ProfileFile ini(settingsPath);
    // The file keeps the position it had, not the one the window was shown at.
    EXPECT_EQ(ini.ReadInteger("Window", "Left", -1), left);
    EXPECT_EQ(ini.ReadInteger("Window", "Top", -1), top);
    EXPECT_EQ(ini.ReadInteger("Window", "Width", -1), 491);
    EXPECT_EQ(ini.ReadInteger("Window", "Height", -1), 354);

    // Moved and resized by the user: the new bounds are written.
    form.reset();
    TForm1& g = Start();
    g.show();
    QApplication::processEvents();
    g.move(area.left() + 20, area.top() + 30);
    g.resize(500, 400);
    // Lets the move and the resize take effect before the close writes the bounds.
    QApplication::processEvents();
    ASSERT_TRUE(CloseWindow());
    ProfileFile moved(settingsPath);
    EXPECT_EQ(moved.ReadInteger("Window", "Left", -1), area.left() + 20);
    EXPECT_EQ(moved.ReadInteger("Window", "Top", -1), area.top() + 30);
    EXPECT_EQ(moved.ReadInteger("Window", "Width", -1), 500);
    EXPECT_EQ(moved.ReadInteger("Window", "Height", -1), 400);
}

} // namespace
} // namespace karvel::test
