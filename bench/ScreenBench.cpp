// The real program as a user feels it, timed from outside: karvel is started
// on an X display, keys and mouse clicks are sent with XTest, and the X
// DAMAGE extension tells when the screen changes. Each figure runs from the
// moment of the input (or of the exec) to the last change of the screen
// before it stays still.
//
//   karvel_bench_screen --program PATH --book PATH --count N --style S [--runs N]
//                       [--start-only]
//   karvel_bench_screen --load PATH     (one load in this fresh process, ms)
//   karvel_bench_screen --write N PATH  (a generated phone book of N contacts)
//
// Prints one line per measurement, "WHAT COUNT STYLE MS", for karvel_bench.
// Runs on $DISPLAY, which should have no window manager: the window then
// lies where the settings file puts it and takes the keys under the pointer.
#include "BenchSupport.h"
#include "ContactGenerator.h"

#include "store/ContactList.h"
#include "store/PhonebookFile.h"
#include "store/StatusLine.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace karvel::bench;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// A step that failed: thrown so that the program under test is ended by
// its Child on the way out (Die would exit past it).
struct Failed : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

double MsBetween(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// The screen of one display, watched through DAMAGE on the root window.
class XScreenWatch
{
public:
    XScreenWatch()
    {
        display_ = XOpenDisplay(nullptr);
        if (!display_)
            Die("cannot open the X display");
        int error = 0;
        if (!XDamageQueryExtension(display_, &damageEvent_, &error))
            Die("the X display has no DAMAGE extension");
        int major = 0, minor = 0;
        if (!XTestQueryExtension(display_, &error, &error, &major, &minor))
            Die("the X display has no XTEST extension");
        damage_ = XDamageCreate(display_, DefaultRootWindow(display_), XDamageReportRawRectangles);
        XSync(display_, False);
        Drain();
    }
    ~XScreenWatch()
    {
        XDamageDestroy(display_, damage_);
        XCloseDisplay(display_);
    }

    // The client windows of the window manager.
    std::vector<Window> Clients()
    {
        std::vector<Window> out;
        const Atom clients = XInternAtom(display_, "_NET_CLIENT_LIST", True);
        if (clients == None)
            return out;
        Atom type;
        int format;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display_, DefaultRootWindow(display_), clients, 0, 1024, False,
                               XA_WINDOW, &type, &format, &count, &after, &data) != Success ||
            !data)
            return out;
        const auto* windows = reinterpret_cast<const Window*>(data);
        out.assign(windows, windows + count);
        XFree(data);
        return out;
    }

    // Dialogs of another visual do not show in the root window's damage:
    // every client window is watched on its own too.
    void WatchClients()
    {
        for (Window w : Clients())
            if (watched_.insert(w).second)
                XDamageCreate(display_, w, XDamageReportRawRectangles);
    }

    // Waits until a window more than `before` is open (a dialog coming up).
    void WaitForWindows(std::size_t before)
    {
        const auto start = Clock::now();
        while (Windows() <= before) {
            if (Clock::now() - start > std::chrono::seconds(20))
                throw Failed("no dialog came up");
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    std::size_t Windows() { return Clients().size(); }

    // Reads the damage waiting now; the time of the last one that counts.
    void Drain()
    {
        while (XPending(display_)) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type != damageEvent_ + XDamageNotify)
                continue;
            const auto* d = reinterpret_cast<XDamageNotifyEvent*>(&event);
            // A blinking text cursor (8 or 10 x 15 here, as it stands after
            // a letter) is not the program answering; every answer measured
            // repaints more than that.
            if (std::getenv("KARVEL_SCREEN_TRACE"))
                std::fprintf(stderr, "damage %d,%d %dx%d\n", d->area.x, d->area.y, d->area.width,
                             d->area.height);
            if (d->area.width <= 12 && d->area.height <= 24)
                continue;
            lastDamage_ = Clock::now();
            ++damages_;
        }
    }

    // Waits until the screen has not changed for `quiet` and the program
    // used no CPU meanwhile; returns ms from `since` to the last change, or
    // -1 when nothing changed.
    double UntilStill(Clock::time_point since, pid_t program, std::chrono::milliseconds quiet,
                      std::chrono::seconds limit = std::chrono::seconds(60))
    {
        lastDamage_ = since;
        damages_ = 0;
        long long ticks = CpuTicks(program);
        auto ticksSince = Clock::now();
        const int fd = ConnectionNumber(display_);
        auto scanned = Clock::time_point();
        for (;;) {
            if (Clock::now() - scanned > std::chrono::milliseconds(20)) {
                WatchClients();
                scanned = Clock::now();
            }
            XFlush(display_);
            pollfd p{fd, POLLIN, 0};
            ::poll(&p, 1, 5);
            Drain();
            const auto now = Clock::now();
            const long long t = CpuTicks(program);
            if (t != ticks) {
                ticks = t;
                ticksSince = now;
            }
            if (now - lastDamage_ > quiet && now - ticksSince > quiet / 2)
                break;
            if (now - since > limit)
                throw Failed("the screen never came to rest");
        }
        return damages_ ? MsBetween(since, lastDamage_) : -1;
    }

    void Key(KeySym sym, bool press)
    {
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, sym), press, 0);
        XFlush(display_);
    }
    // A key with modifiers held; returns the moment the key went down.
    Clock::time_point Press(KeySym sym, std::vector<KeySym> modifiers = {})
    {
        for (KeySym m : modifiers)
            Key(m, true);
        const auto at = Clock::now();
        Key(sym, true);
        Key(sym, false);
        for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m)
            Key(*m, false);
        return at;
    }
    void Type(const std::string& text)
    {
        for (char c : text)
            Press(static_cast<KeySym>(c));
    }
    void MoveTo(int x, int y)
    {
        XTestFakeMotionEvent(display_, -1, x, y, 0);
        XFlush(display_);
    }
    Clock::time_point Click(int x, int y, unsigned button = 1)
    {
        MoveTo(x, y);
        const auto at = Clock::now();
        XTestFakeButtonEvent(display_, button, True, 0);
        XTestFakeButtonEvent(display_, button, False, 0);
        XFlush(display_);
        return at;
    }

    // The top left corner of the client area of the main window of `pid`,
    // found in the window manager's list of clients; waits for it.
    bool WindowOrigin(pid_t pid, int* x, int* y)
    {
        const Atom wmPid = XInternAtom(display_, "_NET_WM_PID", True);
        if (wmPid == None)
            return false;
        for (Window window : Clients()) {
            Atom type;
            int format;
            unsigned long n = 0, after = 0;
            unsigned char* p = nullptr;
            bool ours = XGetWindowProperty(display_, window, wmPid, 0, 1, False, XA_CARDINAL, &type,
                                           &format, &n, &after, &p) == Success &&
                        p && n == 1 &&
                        static_cast<pid_t>(*reinterpret_cast<unsigned long*>(p)) == pid;
            if (p)
                XFree(p);
            if (ours) {
                Window child;
                return XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, x,
                                             y, &child);
            }
        }
        return false;
    }

private:
    Display* display_ = nullptr;
    int damageEvent_ = 0;
    Damage damage_ = 0;
    Clock::time_point lastDamage_;
    std::set<Window> watched_;
    int damages_ = 0;
};

constexpr auto Settle = std::chrono::milliseconds(400);

struct Options
{
    std::string program, book;
    int count = 0, style = 3, runs = 1;
    bool startOnly = false;
};

// Where things are in the client area of the window.
constexpr int ListX = 300, ListY = 330; // inside the list
constexpr int ItemX = 45, ItemY = 130;  // on an item in every style
constexpr int QuickFindX = 60, QuickFindY = 65;
constexpr int DeleteButtonX = 75, ToolbarY = 35; // the toolbar's Delete
constexpr int NameTitleX = 40, TitleY = 88;      // the Name column's title in details

void Print(const char* what, const Options& o, double ms)
{
    std::printf("%s %d %d %.2f\n", what, o.count, o.style, ms);
    std::fflush(stdout);
}

// One start of the program and everything a user does then.
void OneRun(const Options& o, XScreenWatch& screen, const fs::path& folder)
{
    const fs::path root = folder / "program";
    const fs::path config = folder / "config";
    fs::remove_all(root);
    fs::remove_all(config);
    fs::create_directories(root);
    fs::create_directories(config);
    fs::copy_file(o.program, root / "karvel");
    if (!o.book.empty())
        fs::create_symlink(o.book, root / "KRV36.KRV");
    std::ofstream(config / "KRV36.INI")
        << "[Window]\nStatus=1\nTop=0\nLeft=0\nWidth=800\nHeight=600\nArrangement=" << o.style
        << "\nSort=0\nAutoArrange=0\nToolbar=1\nStatusbar=1\nQuickfindbar=1\n[Update]"
           "\nNeedRefresh=0\n"
           // The six categories a first start names, for the Jump box.
           "[Categories]\n8=Emergency\n9=Personal\n10=Business\n11=Restaurants\n"
           "12=Accomodations\n13=Sport\n";

    screen.MoveTo(1000, 900); // away from the window
    screen.UntilStill(Clock::now(), getpid(), std::chrono::milliseconds(100));
    const auto exec = Clock::now();
    Child karvel({{(root / "karvel").string()},
                  {"QT_QPA_PLATFORM=xcb", "XDG_CONFIG_HOME=" + config.string()},
                  "",
                  "",
                  (folder / "karvel.err").string()});
    if (!karvel.Started())
        Die("start karvel");
    const pid_t pid = karvel.Pid();
    Print("start", o, screen.UntilStill(exec, pid, std::chrono::milliseconds(700)));
    if (std::getenv("KARVEL_SCREEN_PAUSE")) {
        // Time to attach a profiler to the program.
        std::fprintf(stderr, "karvel runs as %d\n", static_cast<int>(pid));
        std::this_thread::sleep_for(
            std::chrono::seconds(std::atoi(std::getenv("KARVEL_SCREEN_PAUSE"))));
    }
    int x0 = 0, y0 = 0;
    if (!screen.WindowOrigin(pid, &x0, &y0))
        throw Failed("the window of karvel was not found");
    if (o.count == 0 || o.startOnly) {
        karvel.Signal(SIGKILL);
        karvel.Wait(std::chrono::seconds(10));
        return;
    }
    const int listX = x0 + ListX, listY = y0 + ListY;
    screen.MoveTo(listX, listY);

    // KARVEL_SCREEN_SHOTS=folder keeps a picture of the screen after each
    // measurement, to see that the keys did what the row says.
    const char* shots = std::getenv("KARVEL_SCREEN_SHOTS");
    int shot = 0;
    const auto measure = [&](const char* what, Clock::time_point at) {
        const double ms = screen.UntilStill(at, pid, Settle);
        Print(what, o, ms);
        if (std::getenv("KARVEL_SCREEN_PAUSE")) // the span on the profiler's monotonic clock
            std::fprintf(stderr, "%s from %.6f to %.6f\n", what,
                         std::chrono::duration<double>(at.time_since_epoch()).count(),
                         std::chrono::duration<double>(at.time_since_epoch()).count() + ms / 1000);
        if (shots) {
            const std::string file =
                std::string(shots) + "/" + std::to_string(shot++) + "-" + what + ".xwd";
            Run({{"xwd", "-name", "Karvel", "-silent", "-out", file}, {}, "", "", ""});
        }
    };
    const auto settle = [&] { screen.UntilStill(Clock::now(), pid, Settle); };
    // A key that opens a dialog: until it is up and still.
    const auto open = [&](KeySym key, std::vector<KeySym> modifiers = {}) {
        const std::size_t before = screen.Windows();
        screen.Press(key, std::move(modifiers));
        screen.WaitForWindows(before);
        settle();
    };
    const KeySym ctrl = XK_Control_L, alt = XK_Alt_L;

    measure("wheel", screen.Click(listX, listY, 5));
    // Find of a common text: every contact that holds it is selected.
    open(XK_f, {ctrl});
    screen.Type("son");
    settle();
    measure("find", screen.Press(XK_Return)); // until the list and the count's box show
    measure("find-box-ok", screen.Press(XK_Return));
    measure("find-close", screen.Press(XK_Escape));
    measure("wheel-scattered", screen.Click(listX, listY, 5));
    // The styles, each from the row's style and back, the selection standing.
    const KeySym styleKeys[] = {XK_g, XK_m, XK_l, XK_d};
    for (int to = 0; to < 4; ++to) {
        if (to == o.style)
            continue;
        for (int k : {to, o.style}) {
            screen.Press(XK_v, {alt});
            settle();
            const std::string what =
                (k == o.style ? "switch-back-" : "switch-") + std::to_string(to);
            measure(what.c_str(), screen.Press(styleKeys[k]));
        }
    }
    // The sorts from the menu: View, Arrange Icons, then the kind. Each
    // starts from the order the one before left, so that each is real work.
    for (KeySym kind : {XK_c, XK_t, XK_n}) {
        screen.Press(XK_v, {alt});
        settle();
        screen.Press(XK_i);
        settle();
        measure(kind == XK_c   ? "sort-company"
                : kind == XK_t ? "sort-category"
                               : "sort-name",
                screen.Press(kind));
        if (kind == XK_c && o.style == 3) {
            // In details, a click on the Name column's title sorts by name.
            measure("sort-title", screen.Click(x0 + NameTitleX, y0 + TitleY));
            screen.MoveTo(listX, listY);
            settle();
        }
        if (kind == XK_t) {
            // Sorted by category, Jump goes to the first contact of the
            // last category, far down the list: the Jump box is two Tabs
            // from the quick find box; End chooses the last entry of its list.
            screen.Click(x0 + QuickFindX, y0 + QuickFindY);
            settle();
            screen.Press(XK_Tab);
            screen.Press(XK_Tab);
            settle();
            screen.Press(XK_Down, {alt}); // its list opens
            settle();
            screen.Press(XK_End);
            settle();
            measure("jump", screen.Press(XK_Return));
            screen.MoveTo(listX, listY);
            settle();
        }
    }
    measure("quickfind-click", screen.Click(x0 + QuickFindX, y0 + QuickFindY));
    measure("quickfind-key", screen.Press(XK_m));
    measure("quickfind-key2", screen.Press(XK_a));
    // One contact: click it; a letter typed in the list moves to the next
    // name that begins with it, far down the sorted list; then Delete, Yes;
    // Duplicate; Insert, a name, OK.
    screen.Click(x0 + ItemX, y0 + ItemY);
    settle();
    measure("list-key", screen.Press(XK_w));
    open(XK_Delete);
    measure("delete-one", screen.Press(XK_Return));
    screen.Click(x0 + ItemX, y0 + ItemY);
    settle();
    measure("duplicate", screen.Press(XK_d, {ctrl}));
    // Insert from the quick find box: in the list, with a contact selected,
    // the popup's New (which the key belongs to there) is not offered.
    screen.Click(x0 + QuickFindX, y0 + QuickFindY);
    settle();
    open(XK_Insert);
    screen.Type("Zed");
    settle();
    measure("new-ok", screen.Press(XK_Return));
    // A scattered thousand: Find of a rarer text, then Delete on the
    // toolbar, Yes.
    open(XK_f, {ctrl});
    screen.Type("street 25");
    settle();
    screen.Press(XK_Return); // the contacts are marked, and the count's box shows
    settle();
    screen.Press(XK_Return);
    settle();
    screen.Press(XK_Escape);
    settle();
    {
        const std::size_t before = screen.Windows();
        screen.Click(x0 + DeleteButtonX, y0 + ToolbarY);
        screen.WaitForWindows(before);
        screen.MoveTo(listX, listY); // no tooltip of the button comes up later
        settle();
    }
    measure("delete-scattered", screen.Press(XK_Return));
    // Every contact: Select All from the menu, Delete, Yes.
    screen.Press(XK_e, {alt});
    settle();
    measure("selectall", screen.Press(XK_a));
    open(XK_Delete);
    measure("delete-all", screen.Press(XK_Return));
    karvel.Signal(SIGKILL);
    karvel.Wait(std::chrono::seconds(10));
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--load" && more) {
            // The first load of a fresh process: nothing warmed up before it.
            karvel::ContactList list;
            karvel::NoStatusLine quiet;
            const double s = Seconds([&] { karvel::LoadPhonebook(list, argv[i + 1], quiet); });
            std::printf("load %.2f\n", s * 1e3);
            return list.Count() > 0 ? 0 : 1;
        }
        if (a == "--write" && i + 2 < argc) {
            // A generated phone book, for trying the rows by hand.
            WritePhonebookFile(argv[i + 2], std::atoi(argv[i + 1]), 20240601u);
            return 0;
        }
        if (a == "--program" && more)
            o.program = argv[++i];
        else if (a == "--book" && more)
            o.book = argv[++i];
        else if (a == "--count" && more)
            o.count = std::atoi(argv[++i]);
        else if (a == "--style" && more)
            o.style = std::atoi(argv[++i]);
        else if (a == "--start-only")
            o.startOnly = true;
        else if (a == "--runs" && more)
            o.runs = std::max(1, std::atoi(argv[++i]));
        else {
            std::fprintf(stderr,
                         "usage: %s --program PATH [--book PATH] --count N --style S [--runs N]\n",
                         argv[0]);
            return 2;
        }
    }
    if (o.program.empty())
        Die("--program is needed");
    ScratchFolder scratch("karvel-screen");
    // A window manager, as on a desktop: it gives new windows the focus.
    Child manager({{"openbox"}, {}, "", "", ""});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    XScreenWatch screen;
    // KARVEL_SCREEN_KEEP=folder runs there and leaves the program's copy, for
    // a profiler to read its symbols.
    const char* keep = std::getenv("KARVEL_SCREEN_KEEP");
    try {
        for (int r = 0; r < o.runs; ++r)
            OneRun(o, screen, keep ? fs::path(keep) : fs::path(scratch.Path()));
    } catch (const Failed& failed) {
        std::fprintf(stderr, "karvel_bench_screen: %s\n", failed.what());
        return 1;
    }
    return 0;
}
