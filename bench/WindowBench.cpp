// The main window with a large phone book: the time from creating the window
// to the first painted list, in each of the four styles, and the time the
// window needs to paint again after each switch of style, Select All, a
// scroll to the end and the three sorts. Runs on the offscreen platform
// unless told otherwise (karvel_bench runs it on a virtual X display).
//
//   karvel_bench_window [--counts 100000,1000000] [--runs N] [--lines]
//
// With --lines every measurement is also printed as one line of words and
// numbers for karvel_bench to read: "load COUNT MS", "start COUNT STYLE MS",
// "switch COUNT FROM TO MS", "selectall COUNT STYLE MS", "scroll COUNT STYLE
// MS", "sort COUNT KIND MS".
#include "BenchSupport.h"
#include "ContactGenerator.h"

#include "common/MessageBoxes.h"
#include "mainwindow/ListView.h"
#include "mainwindow/TForm1.h"
#include "store/ContactList.h"
#include "store/PhonebookFile.h"
#include "store/StatusLine.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace karvel::bench;

namespace {

using karvel::TForm1;

struct SilentBoxes final : karvel::MessageBoxes
{
    int errors = 0;
    void Error(QWidget*, const QString&) override { ++errors; }
    void Information(QWidget*, const QString&) override {}
    bool Confirm(QWidget*, const QString&) override { return false; }
    void ErrorReport(QWidget*, const QString& text) override
    {
        ++errors;
        std::fprintf(stderr, "error: %s\n", text.toLocal8Bit().constData());
    }
};

// Notes the first paint of a view's viewport.
class PaintWatch final : public QObject
{
public:
    bool painted = false;
    void Watch(QAbstractItemView* view)
    {
        painted = false;
        view->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

// Milliseconds until the current view has painted, counting from `clock`.
double UntilPainted(TForm1& form, PaintWatch& watch, QElapsedTimer& clock)
{
    QAbstractItemView* view = form.ListView1->CurrentView();
    view->viewport()->update();
    while (!watch.painted && clock.elapsed() < 120000)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    view->viewport()->removeEventFilter(&watch);
    return clock.nsecsElapsed() / 1e6;
}

const char* const StyleNames[] = {"large icons", "small icons", "list", "details"};
const char* const SortNames[] = {"name", "company", "category"};

// Every measurement of all runs, by what it measured.
std::map<std::string, std::vector<double>> samples;
bool lines = false;

void Note(const std::string& key, double ms)
{
    samples[key].push_back(ms);
    if (lines)
        std::printf("%s %.2f\n", key.c_str(), ms);
}

std::string Key(const char* what, int count, int a = -1, int b = -1)
{
    std::string key = std::string(what) + " " + std::to_string(count);
    if (a >= 0)
        key += " " + std::to_string(a);
    if (b >= 0)
        key += " " + std::to_string(b);
    return key;
}

// One start of the window in `style`, and everything a user does then.
void Measure(const QString& folder, const std::string& settingsPath, int count, int style)
{
    {
        std::ofstream ini(settingsPath, std::ios::trunc);
        ini << "[Window]\nStatus=1\nTop=0\nLeft=0\nWidth=800\nHeight=600\nArrangement=" << style
            << "\nSort=0\nAutoArrange=0\nToolbar=1\nStatusbar=1\nQuickfindbar=1\n[Update]"
               "\nNeedRefresh=0\n";
    }
    karvel::Settings settings;
    SilentBoxes boxes;
    karvel::TForm1Environment env;
    env.ProgramFolder = folder;
    env.SettingsPath = settingsPath;
    env.Boxes = &boxes;

    PaintWatch watch;
    QElapsedTimer clock;
    clock.start();
    auto form = std::make_unique<TForm1>(settings, env);
    form->show();
    watch.Watch(form->ListView1->CurrentView());
    Note(Key("start", count, style), UntilPainted(*form, watch, clock));
    if (form->Contacts.Count() != count || boxes.errors)
        std::fprintf(stderr, "load failed: %d of %d contacts\n", form->Contacts.Count(), count);

    // To every other style and back: each switch until painted.
    for (int other = 0; other < 4; ++other) {
        if (other == style)
            continue;
        for (auto [from, to] : {std::pair{style, other}, std::pair{other, style}}) {
            clock.restart();
            form->SetViewStyle(to);
            watch.Watch(form->ListView1->CurrentView());
            Note(Key("switch", count, from, to), UntilPainted(*form, watch, clock));
        }
    }

    clock.restart();
    watch.Watch(form->ListView1->CurrentView());
    form->SelectAll1Click();
    Note(Key("selectall", count, style), UntilPainted(*form, watch, clock));

    QAbstractItemView* view = form->ListView1->CurrentView();
    clock.restart();
    watch.Watch(view);
    QScrollBar* bar = style == 2 ? view->horizontalScrollBar() : view->verticalScrollBar();
    bar->setValue(bar->maximum());
    Note(Key("scroll", count, style), UntilPainted(*form, watch, clock));

    if (style == 0) {
        // The three sorts through the window's commands, with every contact
        // selected as Select All left them, until painted; three rounds, each
        // sort starting from the order the one before left, so that one slow
        // moment of a shared machine does not decide the median.
        void (TForm1::*sorts[])() = {&TForm1::byName1Click, &TForm1::byCompany1Click,
                                     &TForm1::byCategory1Click};
        for (int round = 0; round < 3; ++round) {
            for (int k = 0; k < 3; ++k) {
                clock.restart();
                watch.Watch(form->ListView1->CurrentView());
                (form.get()->*sorts[k])();
                Note(Key("sort", count, k), UntilPainted(*form, watch, clock));
            }
        }
    }
    form->Contacts.Modified = false; // leave the file alone
    form->hide();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::vector<int> counts = {100000, 1000000};
    int runs = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--counts" && i + 1 < argc)
            counts = ParseCounts(argv[++i]);
        else if (a == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--lines")
            lines = true;
        else {
            std::fprintf(stderr, "usage: %s [--counts N,N] [--runs N] [--lines]\n", argv[0]);
            return 2;
        }
    }
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString folder = dir.path();
    const std::string phonebook = (folder + "/KRV36.KRV").toStdString();
    const std::string settingsPath = (folder + "/KRV36.INI").toStdString();

    std::printf("Main window with a large phone book (%s platform), median of %d run(s)\n",
                qgetenv("QT_QPA_PLATFORM").constData(), runs);
    for (int count : counts) {
        karvel::bench::WritePhonebookFile(phonebook, count, 36);
        for (int run = 0; run < runs; ++run) {
            {
                // The load alone, without a window, for comparison.
                QElapsedTimer clock;
                clock.start();
                karvel::ContactList list;
                karvel::NoStatusLine quiet;
                karvel::LoadPhonebook(list, phonebook, quiet);
                Note(Key("load", count), clock.nsecsElapsed() / 1e6);
            }
            for (int style = 0; style < 4; ++style)
                Measure(folder, settingsPath, count, style);
            std::fflush(stdout);
        }
    }

    std::printf("%10s  %-12s %10s %24s %14s %10s\n", "contacts", "style", "start ms",
                "switch ms (to 0 1 2 3)", "select-all ms", "scroll ms");
    for (int count : counts) {
        std::printf("%10d  %-12s %10.1f\n", count, "(load only)",
                    Median(samples[Key("load", count)]));
        for (int style = 0; style < 4; ++style) {
            std::string switches;
            for (int to = 0; to < 4; ++to) {
                char cell[16];
                if (to == style)
                    std::snprintf(cell, sizeof cell, "%6s", "-");
                else
                    std::snprintf(cell, sizeof cell, "%6.1f",
                                  Median(samples[Key("switch", count, style, to)]));
                switches += cell;
            }
            std::printf("%10d  %-12s %10.1f %24s %14.1f %10.1f\n", count, StyleNames[style],
                        Median(samples[Key("start", count, style)]), switches.c_str(),
                        Median(samples[Key("selectall", count, style)]),
                        Median(samples[Key("scroll", count, style)]));
        }
        std::printf("%10d  %-12s", count, "(sorts)");
        for (int k = 0; k < 3; ++k)
            std::printf(" by %s %.1f ms%s", SortNames[k], Median(samples[Key("sort", count, k)]),
                        k < 2 ? "," : "\n");
    }
    std::printf(
        "start: creating the window, loading the file and painting the list; switch: from the\n"
        "row's style to each other one, until painted; select-all, scroll and the sorts: until\n"
        "painted (the sorts in large icons, with every contact selected).\n");
    return 0;
}
