// The real program as a screen reader finds it: a session bus with the
// desktop's accessibility bus on it, the program started on that bus, and
// its accessible tree read over AT-SPI by an independent client (pyatspi).
#include "DesktopTest.h"

#include "store/PhonebookFile.h"

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace karvel::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Debian's pyatspi belongs to the system's Python, whatever else is on PATH.
const char* const SystemPython = "/usr/bin/python3";

struct Node
{
    int depth = 0;
    std::string role, name, description;
    int x = 0, y = 0, width = 0, height = 0;
    std::string labels;
};

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    if (!text.empty() && text.back() == separator)
        parts.emplace_back();
    return parts;
}

std::vector<Node> ParseTree(const std::string& output)
{
    std::vector<Node> nodes;
    for (const std::string& line : Split(output, '\n')) {
        std::vector<std::string> f = Split(line, '\t');
        if (f.size() < 6)
            continue;
        Node n;
        n.depth = std::stoi(f[0]);
        n.role = f[1];
        n.name = f[2];
        n.description = f[3];
        std::vector<std::string> box = Split(f[4], ',');
        if (box.size() == 4) {
            n.x = std::stoi(box[0]);
            n.y = std::stoi(box[1]);
            n.width = std::stoi(box[2]);
            n.height = std::stoi(box[3]);
        }
        n.labels = f[5];
        nodes.push_back(n);
    }
    return nodes;
}

// The direct children of nodes[parent].
std::vector<Node> Children(const std::vector<Node>& nodes, std::size_t parent)
{
    std::vector<Node> children;
    for (std::size_t i = parent + 1; i < nodes.size() && nodes[i].depth > nodes[parent].depth; ++i)
        if (nodes[i].depth == nodes[parent].depth + 1)
            children.push_back(nodes[i]);
    return children;
}

std::string PhonebookOf(const std::vector<std::pair<std::string, int>>& contacts)
{
    std::string bytes;
    for (const auto& [name, category] : contacts) {
        Contact c;
        c.Name = name;
        c.Category = category;
        unsigned char record[RecordSize];
        EncodeRecord(c, record);
        bytes.append(reinterpret_cast<const char*>(record), RecordSize);
    }
    return bytes;
}

class AccessibleTree : public DesktopTest
{
protected:
    void SetUp() override
    {
        if (::access("/usr/libexec/at-spi-bus-launcher", X_OK) != 0)
            GTEST_SKIP() << "at-spi2-core is not installed";
        StartDesktop({"dbus-daemon", "dbus-send"});
        if (!Started())
            return;
        if (!desktop->Run({SystemPython, "-c", "import pyatspi"}, 20s))
            GTEST_SKIP() << "python3-pyatspi is not installed";
        StartSessionBus();
        ASSERT_FALSE(busAddress.empty()) << "the session bus did not start";
        // The accessibility bus is started on request; a program joins it
        // only when it is there as the program starts.
        ASSERT_TRUE(WithBus({"dbus-send", "--session", "--dest=org.a11y.Bus", "--print-reply",
                             "/org/a11y/bus", "org.a11y.Bus.GetAddress"},
                            20s)
                        .find("unix:") != std::string::npos);
    }

    void TearDown() override
    {
        karvel.reset();
        if (bus) {
            bus->Signal(SIGTERM);
            bus->WaitFor(5s);
            bus.reset();
        }
    }

    void StartSessionBus()
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return;
        bus = std::make_unique<ChildProcess>(
            std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--nopidfile",
                                     "--print-address=1"},
            std::vector<std::string>{"DISPLAY=" + desktop->Display()}, fds[1],
            (desktop->Root() / "dbus.log").string());
        ::close(fds[1]);
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n')
            busAddress += c;
        ::close(fds[0]);
    }

    std::vector<std::string> BusEnvironment() const
    {
        return {"DISPLAY=" + desktop->Display(), "DBUS_SESSION_BUS_ADDRESS=" + busAddress,
                "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"};
    }

    // What a command on the display and the bus writes to stdout.
    std::string WithBus(const std::vector<std::string>& argv, std::chrono::milliseconds limit) const
    {
        return desktop->Output(argv, limit, BusEnvironment());
    }

    // Starts the program on these contacts in a style (0 large icons, 3
    // details) and returns its tree once its list shows them all.
    std::vector<Node> StartProgram(const std::vector<std::pair<std::string, int>>& contacts,
                                   int style = 0)
    {
        WriteFile(desktop->ProgramFolder() / "KRV36.KRV", PhonebookOf(contacts));
        WriteFile(desktop->ConfigFolder() / "KRV36.INI",
                  "[Window]\nStatus=1\nTop=20\nLeft=20\nWidth=640\nHeight=480\nArrangement=" +
                      std::to_string(style) +
                      "\nSort=0\nAutoArrange=0\nToolbar=1\nStatusbar=1\nQuickfindbar=1\n");
        karvel = desktop->StartProgram(BusEnvironment());
        EXPECT_TRUE(karvel->Started());
        std::vector<Node> tree;
        const auto end = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < end) {
            tree = ParseTree(
                WithBus({SystemPython, (fs::path(KARVEL_E2E_DIR) / "accessible_tree.py").string(),
                         "Karvel"},
                        60s));
            int items = 0;
            for (const Node& n : tree)
                items += (n.role == "list item" || style != 0) && n.width > 0 &&
                         n.name == contacts.back().first;
            if (items > 0)
                break;
            std::this_thread::sleep_for(200ms);
        }
        return tree;
    }

    // Closes the program as the close box does.
    void CloseProgram()
    {
        desktop->Run({"wmctrl", "-c", "Karvel"}, 5s);
        int status = 0;
        EXPECT_TRUE(karvel->WaitFor(15s, &status))
            << "the program did not end after the close request";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadLog(desktop->Log());
        karvel.reset();
    }

    std::vector<Node> ReadProgram(const std::vector<std::pair<std::string, int>>& contacts)
    {
        std::vector<Node> tree = StartProgram(contacts);
        CloseProgram();
        return tree;
    }

    // What the list view's pane holds.
    static std::vector<Node> PaneChildren(const std::vector<Node>& tree)
    {
        for (std::size_t i = 0; i < tree.size(); ++i)
            if (tree[i].role == "layered pane")
                return Children(tree, i);
        return {};
    }

    // What the view the pane shows holds.
    static std::vector<Node> ShownViewChildren(const std::vector<Node>& tree)
    {
        for (std::size_t i = 0; i + 1 < tree.size(); ++i)
            if (tree[i].role == "layered pane")
                return Children(tree, i + 1);
        return {};
    }

    // The items of the icon view that stand somewhere on the screen.
    static std::vector<Node> IconItems(const std::vector<Node>& tree)
    {
        for (std::size_t i = 0; i < tree.size(); ++i)
            if (tree[i].role == "layered pane" && i + 1 < tree.size() &&
                tree[i + 1].role == "list") {
                std::vector<Node> items;
                for (const Node& n : Children(tree, i + 1))
                    if (n.width > 0)
                        items.push_back(n);
                return items;
            }
        return {};
    }

    // Keys pressed in the program's window, and what the screen reader
    // announced meanwhile: one line per object, role TAB name.
    std::string PressKeys(const std::vector<std::string>& keys)
    {
        std::vector<std::string> argv{
            SystemPython,    (fs::path(KARVEL_E2E_DIR) / "accessible_focus.py").string(),
            "xdotool",       "search",
            "--onlyvisible", "--name",
            "^Karvel$",      "windowactivate",
            "--sync",        "key",
            "--delay",       "300"};
        argv.insert(argv.end(), keys.begin(), keys.end());
        return WithBus(argv, 60s);
    }

    // The names of the objects of `role` the focus went to.
    static std::vector<std::string> Announced(const std::string& announced, const std::string& role)
    {
        std::vector<std::string> names;
        for (const std::string& line : Split(announced, '\n'))
            if (line.rfind(role + "\t", 0) == 0)
                names.push_back(line.substr(role.size() + 1));
        return names;
    }

    std::unique_ptr<ChildProcess> karvel;
    std::unique_ptr<ChildProcess> bus;
    std::string busAddress;
};

const std::string LongName = "Bartholomew Featherstonehaugh-Smythe Jr";

TEST_F(AccessibleTree, QuickFindBarAndListAsAScreenReaderReadsThem)
{
    const std::vector<Node> tree = ReadProgram({{LongName, 8}, {"Zoe Adams", 9}, {"Bob", 0}});
    ASSERT_FALSE(tree.empty()) << "the program is not on the accessibility bus; it said: "
                               << ReadLog(desktop->Log());

    // The quick find box is named by its label; the two boxes beside it,
    // named by their current entry, are labelled by theirs.
    int findBoxes = 0, inBoxes = 0, jumpBoxes = 0;
    for (const Node& n : tree) {
        findBoxes += n.role == "text" && n.name == "Find:";
        inBoxes += n.role == "combo box" && n.labels == "In:";
        jumpBoxes += n.role == "combo box" && n.labels == "Jump:";
    }
    EXPECT_EQ(findBoxes, 1);
    EXPECT_EQ(inBoxes, 1);
    EXPECT_EQ(jumpBoxes, 1);

    // The shown view alone, one item per contact, its category as description.
    const std::vector<Node> pane = PaneChildren(tree);
    ASSERT_EQ(pane.size(), 1u) << "the hidden view is exposed too";
    EXPECT_EQ(pane[0].role, "list");
    const std::vector<Node> items = ShownViewChildren(tree);
    ASSERT_EQ(items.size(), 3u) << "one item per contact";
    EXPECT_EQ(items[0].name, LongName);
    EXPECT_EQ(items[0].description, "Emergency");
    EXPECT_EQ(items[1].name, "Zoe Adams");
    EXPECT_EQ(items[1].description, "Personal");
    EXPECT_EQ(items[2].name, "Bob");
    EXPECT_EQ(items[2].description, ""); // category 0 has no name by default
    int bobs = 0, tables = 0;
    for (const Node& n : tree) {
        bobs += n.name == "Bob";
        tables += n.role == "tree" || n.role == "tree table" || n.role == "table";
    }
    EXPECT_EQ(bobs, 1) << "the hidden details view is exposed too";
    EXPECT_EQ(tables, 0);
}

TEST_F(AccessibleTree, LargeIconCellsTileTheGridWhateverTheFirstContact)
{
    std::vector<Node> firstRun;
    for (const std::string& first : {LongName, std::string("Al")}) {
        SCOPED_TRACE(first);
        std::vector<std::pair<std::string, int>> contacts{{first, 0}};
        for (int i = 1; i < 14; ++i)
            contacts.emplace_back(i % 3 ? "Contact " + std::to_string(i)
                                        : "Christina Montgomery-Williams " + std::to_string(i),
                                  i);
        const std::vector<Node> items = IconItems(ReadProgram(contacts));
        ASSERT_EQ(items.size(), contacts.size()) << ReadLog(desktop->Log());
        // One size for every cell, a little less than the step from one
        // cell to the next, across and down: no overlap, no wasted grid.
        const int across = items[1].x - items[0].x;
        int down = 0;
        for (const Node& n : items)
            if (n.y > items[0].y) {
                down = n.y - items[0].y;
                break;
            }
        ASSERT_GT(down, 0) << "all items on one row";
        for (const Node& n : items) {
            EXPECT_EQ(n.width, items[0].width) << n.name;
            EXPECT_EQ(n.height, items[0].height) << n.name;
        }
        EXPECT_LT(items[0].width, across);
        EXPECT_GE(items[0].width, across - 8);
        EXPECT_LT(items[0].height, down);
        EXPECT_GE(items[0].height, down - 8);
        if (firstRun.empty()) {
            firstRun = items;
        } else {
            for (std::size_t i = 0; i < items.size(); ++i) {
                EXPECT_EQ(items[i].width, firstRun[i].width);
                EXPECT_EQ(items[i].height, firstRun[i].height);
                EXPECT_EQ(items[i].x - items[0].x, firstRun[i].x - firstRun[0].x);
                EXPECT_EQ(items[i].y - items[0].y, firstRun[i].y - firstRun[0].y);
            }
        }
    }
}

TEST_F(AccessibleTree, MovingThroughTheIconsAnnouncesEachContact)
{
    ASSERT_FALSE(StartProgram({{LongName, 8}, {"Zoe Adams", 9}, {"Bob", 0}}).empty());
    const std::string announced = PressKeys({"Home", "Right", "Right"});
    CloseProgram();
    // The items the focus went to, by name: never an empty one.
    const std::vector<std::string> items = Announced(announced, "list item");
    ASSERT_GE(items.size(), 2u) << "announced: " << announced;
    EXPECT_EQ(items[items.size() - 2], "Zoe Adams") << "announced: " << announced;
    EXPECT_EQ(items.back(), "Bob") << "announced: " << announced;
}

// The details style is read as a tree of cells: the focus moving down the
// list announces each contact's name cell, and the list holds the column
// titles and then every contact's cells.
TEST_F(AccessibleTree, MovingDownTheDetailsAnnouncesEachContact)
{
    const std::vector<Node> tree = StartProgram({{LongName, 8}, {"Zoe Adams", 9}, {"Bob", 0}}, 3);
    ASSERT_FALSE(tree.empty()) << ReadLog(desktop->Log());
    const std::vector<Node> pane = PaneChildren(tree);
    ASSERT_EQ(pane.size(), 1u) << "the hidden view is exposed too";
    EXPECT_EQ(pane[0].role, "tree");
    const std::vector<Node> cells = ShownViewChildren(tree);
    ASSERT_EQ(cells.size(), 4u * 7u) << "the titles and one row of cells per contact";
    EXPECT_EQ(cells[0].name, "Name");
    EXPECT_EQ(cells[7].name, LongName);
    EXPECT_EQ(cells[14].name, "Zoe Adams");
    EXPECT_EQ(cells[21].name, "Bob");

    const std::string announced = PressKeys({"Home", "Down", "Down"});
    CloseProgram();
    const std::vector<std::string> names = Announced(announced, cells[21].role);
    ASSERT_GE(names.size(), 2u) << "announced: " << announced;
    EXPECT_EQ(names[names.size() - 2], "Zoe Adams") << "announced: " << announced;
    EXPECT_EQ(names.back(), "Bob") << "announced: " << announced;
}

} // namespace
} // namespace karvel::test
