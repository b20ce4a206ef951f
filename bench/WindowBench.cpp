// The main window with a large phone book: the time from creating the window
// to the first painted list, in each of the four styles, and the time the
// window needs to paint again after switching style, Select All and
// scrolling to the end. Runs on the offscreen platform unless told otherwise.
#include "ContactGenerator.h"

#include "mainwindow/ListView.h"
#include "mainwindow/MessageBoxes.h"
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
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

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

struct Row
{
    int count;
    int style;
    double start, styleSwitch, selectAll, scroll;
    double sorts[3] = {0, 0, 0}; // measured in the large-icon style only
};

Row Measure(const QString& folder, const std::string& settingsPath, int count, int style)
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

    Row row{count, style, 0, 0, 0, 0, {0, 0, 0}};
    PaintWatch watch;
    QElapsedTimer clock;
    clock.start();
    auto form = std::make_unique<TForm1>(settings, env);
    form->show();
    watch.Watch(form->ListView1->CurrentView());
    row.start = UntilPainted(*form, watch, clock);
    if (form->Contacts.Count() != count || boxes.errors)
        std::fprintf(stderr, "load failed: %d of %d contacts\n", form->Contacts.Count(), count);

    // Switch to the next style and back is what a user does; measure one switch.
    const int other = (style + 1) % 4;
    clock.restart();
    form->SetViewStyle(other);
    watch.Watch(form->ListView1->CurrentView());
    row.styleSwitch = UntilPainted(*form, watch, clock);
    form->SetViewStyle(style);
    QApplication::processEvents();

    clock.restart();
    watch.Watch(form->ListView1->CurrentView());
    form->SelectAll1Click();
    row.selectAll = UntilPainted(*form, watch, clock);

    QAbstractItemView* view = form->ListView1->CurrentView();
    clock.restart();
    watch.Watch(view);
    QScrollBar* bar = style == 0 || style == 1 || style == 3 ? view->verticalScrollBar()
                                                             : view->horizontalScrollBar();
    bar->setValue(bar->maximum());
    row.scroll = UntilPainted(*form, watch, clock);

    if (style == 0) {
        // The three sorts through the window's commands, until painted.
        void (TForm1::*sorts[])() = {&TForm1::byName1Click, &TForm1::byCompany1Click,
                                     &TForm1::byCategory1Click};
        for (int k = 0; k < 3; ++k) {
            clock.restart();
            watch.Watch(form->ListView1->CurrentView());
            (form.get()->*sorts[k])();
            row.sorts[k] = UntilPainted(*form, watch, clock);
        }
    }
    form->Contacts.Modified = false; // leave the file alone
    form->hide();
    return row;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString folder = dir.path();
    const std::string phonebook = (folder + "/KRV36.KRV").toStdString();
    const std::string settingsPath = (folder + "/KRV36.INI").toStdString();
    static const char* const styleNames[] = {"large icons", "small icons", "list", "details"};

    std::printf("Main window with a large phone book (%s platform)\n",
                qgetenv("QT_QPA_PLATFORM").constData());
    std::printf("%10s  %-12s %14s %14s %14s %14s\n", "contacts", "style", "start ms", "switch ms",
                "select-all ms", "scroll ms");
    for (int count : {100000, 1000000}) {
        karvel::bench::WritePhonebookFile(phonebook, count, 36);
        {
            // The load alone, without a window, for comparison.
            QElapsedTimer clock;
            clock.start();
            karvel::ContactList list;
            karvel::NoStatusLine quiet;
            karvel::LoadPhonebook(list, phonebook, quiet);
            std::printf("%10d  %-12s %14.1f\n", count, "(load only)", clock.nsecsElapsed() / 1e6);
        }
        for (int style = 0; style < 4; ++style) {
            const Row r = Measure(folder, settingsPath, count, style);
            std::printf("%10d  %-12s %14.1f %14.1f %14.1f %14.1f\n", r.count, styleNames[style],
                        r.start, r.styleSwitch, r.selectAll, r.scroll);
            if (style == 0)
                std::printf(
                    "%10d  %-12s by name %.1f ms, by company %.1f ms, by category %.1f ms\n",
                    r.count, "(sorts)", r.sorts[0], r.sorts[1], r.sorts[2]);
            std::fflush(stdout);
        }
    }
    std::printf(
        "start: creating the window, loading the file and painting the list;\n"
        "switch: to the next style until painted; select-all, scroll and the sorts: until painted\n"
        "(the sorts with every contact selected, as Select All left them).\n");
    return 0;
}
