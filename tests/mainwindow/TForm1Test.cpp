// The main window on real files: start-up, shutdown, the list view and its
// styles, the command state, the sorts and the pictures.
#include "WindowFixture.h"

#include "mainwindow/IconGridView.h"

#include "common/ImageList.h"
#include "mainwindow/DetailsTable.h"
#include "mainwindow/HelpWindow.h"
#include "mainwindow/ListSelectionModel.h"
#include "settings/ProfileFile.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace karvel::test {
namespace {

// Keeps the order of the list, because the sort tests compare exactly that.
std::vector<std::string> Names(const ContactList& list)
{
    std::vector<std::string> names;
    for (int i = 0; i < list.Count(); ++i)
        names.push_back(list.At(i).Name);
    return names;
}

// --- start-up ---

TEST_F(WindowTest, FirstStartWithoutFiles)
{
    TForm1& f = Start();
    EXPECT_EQ(f.windowTitle(), "Karvel");
    EXPECT_FALSE(f.windowIcon().isNull());
    // The initial bounds, moved only as far as keeps the window on the
    // screen (the offscreen one is 800 pixels wide).
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // QRect::right() is the last column inside, hence the + 1. On an area from 0 to 799 the limit
    // is 800 - 491 = 309, so the window starts at 309 instead of 328. The top is limited in the
    // same way with the height of 354.
    EXPECT_EQ(f.x(), std::min(328, area.right() + 1 - 491));
    EXPECT_EQ(f.y(), std::min(204, area.bottom() + 1 - 354));
    EXPECT_EQ(f.width(), 491);
    EXPECT_EQ(f.height(), 354);
    EXPECT_EQ(f.ViewStyle(), 0);
    // Style 0 is in force, yet no style is checked, and no sort either: on a first start nothing
    // has been chosen.
    for (QAction* style : {f.LargeIcons1, f.SmallIcons1, f.List1, f.Details1})
        EXPECT_FALSE(style->isChecked());
    for (QAction* sort : {f.byName1, f.byCompany1, f.byCategory1, f.AutoArrange1})
        EXPECT_FALSE(sort->isChecked());
    // The window itself is not shown yet, so isVisible would be false for each bar. isVisibleTo
    // asks whether the bar would show along with the window.
    EXPECT_TRUE(f.Toolbar->isVisibleTo(&f));
    EXPECT_TRUE(f.QuickFindBar->isVisibleTo(&f));
    EXPECT_TRUE(f.StatusLine->isVisibleTo(&f));
    // These commands work on a selected contact and are off in an empty list; those in the next
    // loop need no selection.
    for (QAction* item :
         {f.Duplicate1, f.Dial1, f.CopyccMailformat1, f.CopyccFaxformat1, f.Edit2, f.Delete1})
        EXPECT_FALSE(item->isEnabled()) << item->objectName().toStdString();
    for (QAction* item : {f.New1, f.Save1, f.Print1, f.SelectAll1, f.Find1, f.Options1})
        EXPECT_TRUE(item->isEnabled());
    EXPECT_EQ(f.Contacts.Count(), 0);
    EXPECT_FALSE(f.Contacts.Modified);
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(f.PhonebookPath, folder + "/KRV36.KRV");

    // The window shows later, from the program's message loop.
    EXPECT_TRUE(f.FirstShow);
    // The show event is handled inside show(), so FirstShow is already cleared on the next line,
    // and the boxes of the quick-find bar can be checked without waiting for events.
    f.show();
    EXPECT_FALSE(f.FirstShow);
    EXPECT_EQ(f.ComboBox1->currentText(), "Name");
    QStringList jump;
    for (int i = 0; i < f.ComboBox2->count(); ++i)
        jump << f.ComboBox2->itemText(i);
    EXPECT_EQ(jump, (QStringList{"Phonebook", "Emergency", "Personal", "Business", "Restaurants",
                                 "Accomodations", "Sport"}));
    EXPECT_EQ(f.ComboBox2->currentIndex(), 0);

    // Nothing changed: the shutdown writes the settings and no phone book.
    ASSERT_TRUE(CloseWindow());
    EXPECT_FALSE(QFile::exists(folder + "/KRV36.KRV"));
    ProfileFile ini(settingsPath);
    // The default of -1 is not a value expected here, so a key missing from the file is told apart
    // from a stored 0, as in Arrangement and NeedRefresh.
    EXPECT_EQ(ini.ReadInteger("Window", "Status", -1), 1);
    EXPECT_EQ(ini.ReadInteger("Window", "Arrangement", -1), 0);
    EXPECT_EQ(ini.ReadInteger("Window", "Sort", -1), 2);
    EXPECT_EQ(ini.ReadInteger("Window", "Toolbar", -1), 1);
    EXPECT_EQ(ini.ReadInteger("Window", "Width", -1), 491);
    EXPECT_EQ(ini.ReadInteger("Update", "NeedRefresh", -1), 0);
    EXPECT_EQ(ini.ReadString("Categories", "8", ""), "Emergency");
}

TEST_F(WindowTest, StartUpLoadsThePhonebookWithProgressAndRestoresTheStoredStyle)
{
    WritePhonebook(NumberedContacts(500));
    WriteSettings(
        "[Window]\nStatus=1\nTop=50\nLeft=60\nWidth=600\nHeight=400\nArrangement=3\n"
        "Sort=1\nAutoArrange=1\nToolbar=1\nStatusbar=1\nQuickfindbar=0\n[Update]\nNeedRefresh=0\n");
    // All three flags start out false, so the test also fails if the callback never gets to look
    // at the window.
    bool hiddenWhileLoading = false;
    bool shownWhileLoading = false;
    bool listStyleWhileLoading = false;
    onStatus = [&] {
        // The first trace entry is the heading "Loading phonebook" and the second the count after
        // the first contact, so the window is examined with one of 500 contacts loaded. Start has
        // not returned at that point, hence the empty form.
        if (!form && trace.size() == 2) {
            // The window is not yet in `form`; look at the top-level widget.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* f = qobject_cast<TForm1*>(w)) {
                    shownWhileLoading = f->isVisible();
                    hiddenWhileLoading = !f->ListView1->isVisibleTo(f);
                    // During the load the list is hidden and held in style 2, whatever the
                    // settings say; the stored style 3 is expected only after the load, further
                    // down.
                    listStyleWhileLoading = f->ViewStyle() == 2;
                }
        }
    };
    TForm1& f = Start();
    ASSERT_EQ(f.Contacts.Count(), 500);
    EXPECT_TRUE(shownWhileLoading);
    EXPECT_TRUE(hiddenWhileLoading);
    EXPECT_TRUE(listStyleWhileLoading);

    // One heading, 500 counts and the final clearing of panel 1 make 502 entries: index 0, then 1
    // to 500, then 501.
    ASSERT_GE(trace.size(), 502u);
    EXPECT_EQ(trace.front(), (std::pair<int, std::string>{1, "Loading phonebook"}));
    for (int i = 1; i <= 500; ++i)
        EXPECT_EQ(trace[static_cast<std::size_t>(i)],
                  (std::pair<int, std::string>{0, ObjectCountText(i)}));
    EXPECT_EQ(trace[501], (std::pair<int, std::string>{1, ""}));
    EXPECT_EQ(Panel(1), "");
    EXPECT_EQ(Panel(0), "500 object(s)");

    // The first contact has the focus without being selected, so the commands that need a
    // selection stay off after a load.
    EXPECT_EQ(f.Contacts.Focused(), 0);
    EXPECT_EQ(f.Contacts.SelectedCount(), 0);
    EXPECT_EQ(f.ListView1->DetailsView()->currentIndex().row(), 0);
    EXPECT_EQ(f.ViewStyle(), 3);
    EXPECT_TRUE(f.Details1->isChecked());
    EXPECT_TRUE(f.ListView1->isVisibleTo(&f));
    EXPECT_TRUE(f.byCompany1->isChecked());
    EXPECT_TRUE(f.AutoArrange1->isChecked());
    EXPECT_FALSE(f.QuickFindBar->isVisibleTo(&f));
    // Left=60 with Width=600 ends at 660, which fits on the 800 pixel screen, so the stored bounds
    // are taken as they are.
    EXPECT_EQ(f.x(), 60);
    EXPECT_EQ(f.width(), 600);
    EXPECT_FALSE(f.Contacts.Modified);
    EXPECT_TRUE(boxes.boxes.empty());
    // The list was loaded in the file's order, and the details show the texts.
    EXPECT_EQ(f.Contacts.At(499).Name, "Contact 499");
    // Column 6 holds the notes, the last field of a contact; row 7 belongs to the contact numbered
    // 7, because the file's order was kept.
    EXPECT_EQ(f.Model->data(f.Model->index(7, 6), Qt::DisplayRole).toString(), "note 7");
}

TEST_F(WindowTest, EmptyPhonebookLoadsNothingAndMarksNothing)
{
    WriteFile(PhonebookPath(), "");
    // Without this line NeedRefresh would be on, as on a first start, and the notice about the
    // conversion could get in the way of the check for no boxes.
    WriteSettings("[Update]\nNeedRefresh=0\n");
    TForm1& f = Start();
    EXPECT_EQ(f.Contacts.Count(), 0);
    // An empty list has no focused row, and -1 says so; 0 would point at a contact that does not
    // exist.
    EXPECT_EQ(f.Contacts.Focused(), -1);
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_TRUE(f.isVisible());
}

TEST_F(WindowTest, VersionOneFileIsConvertedAfterTheNotice)
{
    // Three records of the old layout (no notes field); no settings file, so
    // NeedRefresh is on.
    std::string bytes;
    // EncodeRecord fills a record of the present layout, and only its first Version1RecordSize
    // bytes go into the file. That gives an old record, as the notes field new in version 2 lies
    // at the end.
    for (int i = 0; i < 3; ++i) {
        unsigned char record[RecordSize];
        EncodeRecord(Person("Old " + std::to_string(i), "Firm", i), record);
        bytes.append(reinterpret_cast<const char*>(record), Version1RecordSize);
    }
    WriteFile(PhonebookPath(), bytes);
    TForm1& f = Start();
    ASSERT_EQ(boxes.Count("Information"), 1);
    EXPECT_EQ(
        boxes.boxes[0].text,
        "V. 2.00 database structure was changed to accommodate a new notes field. For this "
        "reason it is not compatible with V. 1.00. Now the program will automatically update "
        "the database to V. 2.00. When you press the OK button, the update process will begin.");
    ASSERT_EQ(f.Contacts.Count(), 3);
    // The third contact was written with category 2 and comes back with 10: the conversion
    // renumbers the categories besides adding the notes field.
    EXPECT_EQ(f.Contacts.At(2).Category, 10);
    // The conversion so far exists in memory only. Modified makes the close write it, and the file
    // then has three records of the full size.
    EXPECT_TRUE(f.Contacts.Modified);
    EXPECT_EQ(trace.front().second, "Converting phonebook");

    ASSERT_TRUE(CloseWindow());
    EXPECT_EQ(ReadFile(PhonebookPath()).size(), 3u * RecordSize);
}

TEST_F(WindowTest, LoadErrorIsReportedAndTheListComesBack)
{
    // Three whole records and a rest that is too short for a fourth: the load gets through the
    // first three and then runs into the end of the file.
    std::string bytes = PhonebookBytes(NumberedContacts(3));
    bytes += "half a record";
    WriteFile(PhonebookPath(), bytes);
    WriteSettings("[Window]\nStatus=1\nArrangement=1\n[Update]\nNeedRefresh=0\n");
    TForm1& f = Start();
    ASSERT_EQ(boxes.Count("ErrorReport"), 1);
    EXPECT_EQ(boxes.boxes[0].text, "Read beyond end of file");
    EXPECT_EQ(f.Contacts.Count(), 3); // the complete records stay
    EXPECT_EQ(f.ViewStyle(), 1);
    EXPECT_TRUE(f.ListView1->isVisibleTo(&f));
    // The error leaves the load half way, and what the load switched on has to be undone on that
    // path too: the busy state, the hidden list and the wait cursor. A null override cursor means
    // that none is left on Qt's stack.
    EXPECT_FALSE(f.Busy());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// --- shutdown ---

TEST_F(WindowTest, ShutdownWritesThePhonebookOnlyAfterAChange)
{
    const std::vector<Contact> contacts{Person("Mia"), Person("Al"), Person("Bob")};
    WritePhonebook(contacts);
    const std::string original = ReadFile(PhonebookPath());
    // The inode tells a file that was replaced from one left alone, even where the new bytes would
    // be the same; comparing the contents could not show that.
    const ino_t inode = Inode(PhonebookPath());
    {
        Start();
        ASSERT_TRUE(CloseWindow());
        EXPECT_EQ(Inode(PhonebookPath()), inode); // not rewritten
        EXPECT_EQ(ReadFile(PhonebookPath()), original);
        EXPECT_TRUE(QFile::exists(QString::fromStdString(settingsPath)));
        form.reset();
    }
    // A sort is a change: the file gets the new order.
    TForm1& f = Start();
    // The names were written as Mia, Al, Bob, so the sort really moves contacts, and the expected
    // file differs from the original.
    f.byName1->trigger();
    EXPECT_TRUE(f.Contacts.Modified);
    ASSERT_TRUE(CloseWindow());
    EXPECT_EQ(ReadFile(PhonebookPath()),
              PhonebookBytes({Person("Al"), Person("Bob"), Person("Mia")}));
    EXPECT_EQ(ProfileFile(settingsPath).ReadInteger("Window", "Sort", -1), 0);
}

TEST_F(WindowTest, SaveErrorsKeepTheWindowOpenWithEveryContact)
{
    WritePhonebook({Person("Al"), Person("Bob")});
    TForm1& f = Start();
    // The two contacts are in name order already. The sort marks the list as changed all the same,
    // and that is all the shutdown looks at.
    f.byName1->trigger(); // a change, so the shutdown saves
    // The phone book's place is taken by a folder: no one, root included,
    // can replace it with a file.
    ASSERT_TRUE(QFile::remove(folder + "/KRV36.KRV"));
    ASSERT_TRUE(QDir().mkdir(folder + "/KRV36.KRV"));

    EXPECT_FALSE(CloseWindow());
    EXPECT_FALSE(f.WasClosed());
    ASSERT_EQ(boxes.Count("ErrorReport"), 1);
    EXPECT_FALSE(boxes.boxes.back().text.isEmpty());
    EXPECT_EQ(f.Contacts.Count(), 2);
    EXPECT_TRUE(f.Contacts.Modified);

    // The Save command reports the same error and keeps Modified.
    f.Save1->trigger();
    // One report from the refused close and one from this command. The command must not clear
    // Modified when it fails, or the next close would skip the save and lose the change.
    EXPECT_EQ(boxes.Count("ErrorReport"), 2);
    EXPECT_TRUE(f.Contacts.Modified);

    // Once the way is free again, the next close succeeds.
    ASSERT_TRUE(QDir().rmdir(folder + "/KRV36.KRV"));
    // Nothing was lost by the two failures: the window still holds the contacts and the mark, so
    // this close writes the complete file.
    EXPECT_TRUE(CloseWindow());
    EXPECT_EQ(ReadFile(PhonebookPath()), PhonebookBytes({Person("Al"), Person("Bob")}));
}

TEST_F(WindowTest, SettingsErrorStopsTheShutdownBeforeThePhonebook)
{
    WritePhonebook({Person("Bob"), Person("Al")});
    const std::string original = ReadFile(PhonebookPath());
    // The settings file's folder is a plain file.
    WriteFile((dir.path() + "/blocker").toStdString(), "x");
    // The path leads through a plain file, so the settings can neither be opened nor created,
    // whatever rights the user has. It has to be set before Start, which hands it to the window.
    settingsPath = (dir.path() + "/blocker/KRV36.INI").toStdString();
    TForm1& f = Start();
    f.byName1->trigger();
    // The shutdown writes the settings first and the phone book after them. The error in the first
    // step keeps the window open and the second from running, although the sort has left something
    // to save.
    EXPECT_FALSE(CloseWindow());
    ASSERT_EQ(boxes.Count("ErrorReport"), 1);
    EXPECT_EQ(boxes.boxes.back().text, "Unable to write to KRV36.INI");
    EXPECT_EQ(ReadFile(PhonebookPath()), original); // not reached
    EXPECT_EQ(f.Contacts.Count(), 2);
}

TEST_F(WindowTest, SaveCommand)
{
    TForm1& f = Start();
    // An empty list saves nothing.
    f.Contacts.Modified = true;
    f.Save1->trigger();
    EXPECT_FALSE(QFile::exists(folder + "/KRV36.KRV"));
    EXPECT_TRUE(f.Contacts.Modified);

    f.Contacts.Add(Person("Zoe"));
    // The tool button stands for the same command as the Save menu item, this time with a contact
    // to write.
    f.SpeedButton3->click();
    EXPECT_FALSE(f.Contacts.Modified);
    EXPECT_EQ(ReadFile(PhonebookPath()), PhonebookBytes({Person("Zoe")}));
    EXPECT_EQ(Panel(0), "1 object(s)");
    EXPECT_EQ(Panel(1), "");
}

TEST_F(WindowTest, CommandsThatChangeContactsAreRefusedDuringALongOperation)
{
    WritePhonebook(NumberedContacts(50));
    bool busySeen = false;
    onStatus = [&] {
        // The callback runs inside Start, before f or form exists, so the window has to be found
        // among the top-level widgets. A count of 10 picks a moment in the middle of loading 50
        // contacts.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<TForm1*>(w); f && f->Busy() && f->Contacts.Count() == 10) {
                // The handlers are called directly, past menus and dropped input, so it is their
                // own refusal that is tested. Without the flag the test would pass even if the
                // window was never caught busy.
                busySeen = true;
                f->Save1Click();   // would write half a phone book
                f->byName1Click(); // would reorder while loading
            }
    };
    TForm1& f = Start();
    EXPECT_TRUE(busySeen);
    EXPECT_EQ(f.Contacts.Count(), 50);
    // A save let through at that moment would have left a file with 10 records instead of 50.
    EXPECT_EQ(ReadFile(PhonebookPath()).size(), 50u * RecordSize);
    EXPECT_EQ(f.Contacts.At(0).Name, "Contact 000");
    EXPECT_FALSE(f.Contacts.Modified);
    EXPECT_FALSE(f.byName1->isChecked());
}

TEST_F(WindowTest, UserInputDuringALoadIsDropped)
{
    WritePhonebook(NumberedContacts(40));
    const ino_t inode = Inode(PhonebookPath());
    bool posted = false;
    onStatus = [&] {
        // The flag posted lets this happen once, even if several status texts appear while the
        // count stands at 10.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<TForm1*>(w); f && !posted && f->Contacts.Count() == 10) {
                posted = true;
                // Clicks on Save and on Details arrive while the load runs...
                for (QToolButton* button : {f->SpeedButton3, f->SpeedButton8}) {
                    const QPoint at = button->rect().center();
                    const QPoint global = button->mapToGlobal(at);
                    // Posted events are delivered later from the queue, as real clicks would be,
                    // and not inside this callback. Qt owns and deletes them, hence the plain new.
                    QCoreApplication::postEvent(
                        button, new QMouseEvent(QEvent::MouseButtonPress, at, global,
                                                Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
                    QCoreApplication::postEvent(
                        button, new QMouseEvent(QEvent::MouseButtonRelease, at, global,
                                                Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
                }
                // ...and the window waits long enough to look at it.
                std::this_thread::sleep_for(std::chrono::milliseconds(40));
            }
    };
    TForm1& f = Start();
    ASSERT_TRUE(posted);
    // Clicks that were only put off would be delivered here, so the checks below tell dropped
    // input from delayed input.
    QApplication::processEvents();
    EXPECT_EQ(f.Contacts.Count(), 40);
    EXPECT_EQ(Inode(PhonebookPath()), inode); // the click saved nothing
    EXPECT_FALSE(f.Details1->isChecked());    // and changed no style
    EXPECT_EQ(f.ViewStyle(), 0);
}

// --- command state ---

struct EnablingCase
{
    const char* what;
    // Rows to select in a list of three contacts: row 0 is the case's first contact, and rows 1
    // and 2 have all fields filled.
    std::vector<int> selected;
    // Goes into the settings as Enabled in [Modem], which is read at start-up, so each case needs
    // a window of its own.
    bool dialEnabled;
    Contact first;
    // Duplicate, Dial, Mail Clip, Fax Clip, Properties, Delete
    std::array<bool, 6> enabled;
    const char* panel0;
};

TEST_F(WindowTest, EnablingTableAndCounts)
{
    Contact full = Person("Full", "Firm");
    full.Phone = "555";
    full.Fax = "556";
    full.EMail = "a@b";
    // One blank in each field: the commands ask only whether a field is empty, so a blank is
    // enough to enable them.
    Contact blanks = Person("Blanks");
    blanks.Phone = " ";
    blanks.EMail = " ";
    blanks.Fax = " ";
    const EnablingCase cases[] = {
        {"none selected",
         {},
         true,
         full,
         {false, false, false, false, false, false},
         "3 object(s)"},
        {"one, all fields",
         {0},
         true,
         full,
         {true, true, true, true, true, true},
         "3 object(s), 1 selected"},
        {"one, dialing off",
         {0},
         false,
         full,
         {true, false, true, true, true, true},
         "3 object(s), 1 selected"},
        {"one, empty fields",
         {0},
         true,
         Person("Empty"),
         {true, false, false, false, true, true},
         "3 object(s), 1 selected"},
        {"one, blanks count as text",
         {0},
         true,
         blanks,
         {true, true, true, true, true, true},
         "3 object(s), 1 selected"},
        {"two selected",
         {0, 2},
         true,
         full,
         {false, false, false, false, true, true},
         "3 object(s), 2 selected"},
    };
    for (const EnablingCase& c : cases) {
        SCOPED_TRACE(c.what);
        form.reset();
        WriteSettings(c.dialEnabled ? "[Modem]\nEnabled=1\n" : "[Modem]\nEnabled=0\n");
        TForm1& f = Start();
        f.Contacts.Add(c.first);
        f.Contacts.Add(full);
        f.Contacts.Add(full);
        for (int i : c.selected)
            f.Contacts.SetSelected(i, true);
        // Menu state and counts follow the list with a delay, through a pending change that the
        // event loop would apply. This applies it at once, so the checks see the new state.
        f.FlushListChanges();
        // The order has to match the comment on the enabled array, as both are read with the same
        // index k.
        const QAction* items[] = {f.Duplicate1,       f.Dial1, f.CopyccMailformat1,
                                  f.CopyccFaxformat1, f.Edit2, f.Delete1};
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(items[k]->isEnabled(), c.enabled[static_cast<std::size_t>(k)])
                << items[k]->objectName().toStdString();
        EXPECT_EQ(Panel(0), c.panel0);
        // The tool buttons have no state of their own.
        for (QToolButton* b :
             {f.SpeedButton2, f.ExplorerButton2, f.ExplorerButton5, f.ExplorerButton6})
            EXPECT_TRUE(b->isEnabled());
    }
}

// Panel 0 is 150 pixels wide, or wider where the desktop's font needs it:
// the count of a large phone book with its selection is never cut off.
TEST_F(WindowTest, CountPanelHoldsTheWholeCount)
{
    TForm1& f = Start();
    f.show();
    QApplication::processEvents();
    auto* panel = f.findChild<QLabel*>("StatusPanel0");
    ASSERT_NE(panel, nullptr);
    EXPECT_GE(panel->width(), 150);
    const QFontMetrics fm(panel->font());
    // The width of an "x" is added as room to spare, and contentsRect leaves out the panel's
    // frame, so the text really fits inside what is left.
    EXPECT_LE(fm.horizontalAdvance("12345 object(s), 12345 selected") + fm.horizontalAdvance('x'),
              panel->contentsRect().width());
}

TEST_F(WindowTest, SelectAllAndInvertSelection)
{
    TForm1& f = Start();
    f.SelectAll1->trigger(); // an empty list: nothing happens
    f.InvertSelection1->trigger();
    EXPECT_EQ(f.Contacts.SelectedCount(), 0);

    for (const Contact& c : NumberedContacts(12))
        f.Contacts.Add(c);
    // Focus and selection are separate: row 4 has the focus, while row 3 is the one selected.
    // Selecting all must leave the focus on 4.
    f.Contacts.SetFocused(4, true);
    f.Contacts.SetSelected(3, true);
    f.FlushListChanges();
    EXPECT_EQ(Panel(0), "12 object(s), 1 selected");
    f.SelectAll1->trigger();
    EXPECT_EQ(Panel(0), "12 object(s), 12 selected");
    EXPECT_EQ(f.Contacts.Focused(), 4);
    // With all 12 rows marked, inverting has to leave none.
    f.InvertSelection1->trigger();
    EXPECT_EQ(f.Contacts.SelectedCount(), 0);
    EXPECT_EQ(Panel(0), "12 object(s)");

    // Invert a partial selection: the view shows exactly the list's marks.
    f.Contacts.SetSelected(0, true);
    f.Contacts.SetSelected(5, true);
    // Rows 0 and 5 are marked before, so the other ten are marked afterwards: 12 - 2 = 10.
    f.InvertSelection1->trigger();
    ListSelectionModel* sel = f.Model->SelectionModel();
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(f.Contacts.IsSelected(i), i != 0 && i != 5);
        EXPECT_EQ(sel->IsRowSelected(i), f.Contacts.IsSelected(i)) << i;
    }
    EXPECT_EQ(Panel(0), "12 object(s), 10 selected");
}

TEST_F(WindowTest, SelectionIsSharedBetweenTheListAndTheViews)
{
    TForm1& f = Start();
    for (const Contact& c : NumberedContacts(600))
        f.Contacts.Add(c);
    ListSelectionModel* sel = f.Model->SelectionModel();
    // Both views use one selection model, so switching the style has no selection to carry over.
    EXPECT_EQ(f.ListView1->IconView()->selectionModel(),
              f.ListView1->DetailsView()->selectionModel());

    // The user's selection reaches the list...
    sel->select(f.Model->index(7, 0),
                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // NoUpdate moves the current row without touching the selection, so row 9 gets the focus while
    // row 7 stays the only one selected.
    sel->setCurrentIndex(f.Model->index(9, 0), QItemSelectionModel::NoUpdate);
    EXPECT_TRUE(f.Contacts.IsSelected(7));
    EXPECT_EQ(f.Contacts.SelectedCount(), 1);
    EXPECT_EQ(f.Contacts.Focused(), 9);
    f.FlushListChanges();
    EXPECT_EQ(Panel(0), "600 object(s), 1 selected");

    // ...and the list's marks reach the views, in small and bulk changes.
    f.Contacts.SetSelected(300, true);
    f.Contacts.SetFocused(300, true);
    f.FlushListChanges();
    EXPECT_TRUE(sel->IsRowSelected(300));
    EXPECT_EQ(sel->currentIndex().row(), 300);
    // Flips each even row, 300 changes before the views are told once. Row 300 was selected and is
    // cleared by this, and row 7 is odd and keeps its mark, so the model has to follow changes in
    // both directions.
    for (int i = 0; i < 600; i += 2)
        f.Contacts.SetSelected(i, !f.Contacts.IsSelected(i));
    QApplication::processEvents(); // the pending change is applied by itself
    for (int i = 0; i < 600; ++i)
        ASSERT_EQ(sel->IsRowSelected(i), f.Contacts.IsSelected(i)) << i;

    // A delete and an insert keep both sides aligned.
    f.Contacts.SelectAll(false);
    // The mark starts on row 10. Deleting row 2 moves it up to 9, inserting at 0 moves it down to
    // 10 again, and the row count goes from 600 to 599 and back.
    f.Contacts.SetSelected(10, true);
    f.Contacts.Delete(2);
    f.Contacts.Insert(0, Person("First"));
    f.FlushListChanges();
    EXPECT_TRUE(f.Contacts.IsSelected(10));
    EXPECT_TRUE(sel->IsRowSelected(10));
    EXPECT_EQ(f.Contacts.SelectedCount(), 1);
    EXPECT_EQ(f.Model->rowCount(), 600);
}

// --- styles and bars ---

TEST_F(WindowTest, StylesFromMenuAndButtons)
{
    TForm1& f = Start();
    // The styles are numbered 0 large icons, 1 small icons, 2 list, 3 details. Details has a table
    // of its own; the other three share the icon view and differ in icon size and flow.
    f.SpeedButton8->click();
    EXPECT_EQ(f.ViewStyle(), 3);
    EXPECT_TRUE(f.Details1->isChecked());
    EXPECT_EQ(f.ListView1->currentWidget(), f.ListView1->DetailsView());
    f.SmallIcons1->trigger();
    EXPECT_EQ(f.ViewStyle(), 1);
    EXPECT_TRUE(f.SmallIcons1->isChecked());
    EXPECT_FALSE(f.Details1->isChecked());
    EXPECT_EQ(f.ListView1->IconView()->iconSize(), QSize(16, 16));
    f.SpeedButton5->click();
    EXPECT_EQ(f.ListView1->IconView()->iconSize(), QSize(32, 32));
    f.List1->trigger();
    EXPECT_EQ(f.ListView1->IconView()->flow(), QListView::TopToBottom);
    // How the list is shown belongs to the settings, not to the phone book, so a change of style
    // must not make the shutdown rewrite the file.
    EXPECT_FALSE(f.Contacts.Modified);
    // The view is display only: no editing in place.
    EXPECT_EQ(f.ListView1->IconView()->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(f.ListView1->DetailsView()->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(f.ListView1->IconView()->selectionMode(), QAbstractItemView::ExtendedSelection);
}

TEST_F(WindowTest, BarSwitches)
{
    TForm1& f = Start();
    f.show();
    const int listHeight = f.ListView1->height();
    f.Toolbar1->trigger();
    EXPECT_FALSE(f.Toolbar->isVisible());
    EXPECT_FALSE(f.Toolbar1->isChecked());
    // Hiding a bar only asks for a new layout. The list gets its new height when the events are
    // handled, so measuring earlier would give the old one.
    QApplication::processEvents();
    EXPECT_GT(f.ListView1->height(), listHeight); // the list takes the room
    f.Toolbar1->trigger();
    EXPECT_TRUE(f.Toolbar->isVisible());
    EXPECT_TRUE(f.Toolbar1->isChecked());
    f.StatusBar1->trigger();
    f.QuickFindBar1->trigger();
    EXPECT_FALSE(f.StatusLine->isVisible());
    EXPECT_FALSE(f.QuickFindBar->isVisible());
    ASSERT_TRUE(CloseWindow());
    ProfileFile ini(settingsPath);
    // The tool bar was switched off and on again, so 1 is stored; the other two were switched once
    // and give 0.
    EXPECT_EQ(ini.ReadInteger("Window", "Toolbar", -1), 1);
    EXPECT_EQ(ini.ReadInteger("Window", "Statusbar", -1), 0);
    EXPECT_EQ(ini.ReadInteger("Window", "Quickfindbar", -1), 0);
}

TEST_F(WindowTest, HintsGoToPanelOne)
{
    TForm1& f = Start();
    // Sends the window the same status tip event that hovering over the item would, so no mouse
    // has to be moved.
    f.New1->showStatusText(&f);
    EXPECT_EQ(Panel(1), "Insert a new item");
    f.View1->menuAction()->showStatusText(&f);
    EXPECT_EQ(Panel(1), "Contains commands for customizing this window");
    f.byName1->showStatusText(&f);
    EXPECT_EQ(Panel(1), "Sorts items alphabetically by name");
    f.ArrangeIcons1->menuAction()->showStatusText(&f);
    EXPECT_EQ(Panel(1), "Contains command for arranging items in the window");
    f.Details1->showStatusText(&f);
    EXPECT_EQ(Panel(1), "Displays information about each item in the list");
    // Qt sends an empty status tip when the mouse leaves an item, and that has to clear the panel.
    QStatusTipEvent leave{QString()};
    QApplication::sendEvent(&f, &leave);
    EXPECT_EQ(Panel(1), "");
    EXPECT_EQ(f.SpeedButton4->toolTip(), "Print");
    EXPECT_EQ(f.Edit2->font().bold(), true); // the default item
    EXPECT_EQ(f.Duplicate1->shortcut(), QKeySequence(QStringLiteral("Ctrl+D")));
    EXPECT_EQ(f.Close1->shortcut(), QKeySequence(QStringLiteral("Alt+F4")));
}

TEST_F(WindowTest, DetailsColumnsFitTheWidestText)
{
    TForm1& f = Start();
    f.Details1->trigger();
    Contact wide = Person("WWWWWWWWWWWWWWWWWWWW", "i");
    f.Contacts.Add(Person("Al", "A very long company name indeed"));
    f.Contacts.Add(wide);
    // Measures the texts now in the list, so the widest one sets the width of its column: the row
    // of W's for the name, the other contact's company for the second column.
    f.ListView1->FitColumns();
    const QFontMetrics fm(f.ListView1->DetailsView()->font());
    QHeaderView* header = f.ListView1->DetailsView()->horizontalHeader();
    EXPECT_GE(header->sectionSize(0), fm.horizontalAdvance(QString::fromStdString(wide.Name)));
    EXPECT_GE(header->sectionSize(1), fm.horizontalAdvance("A very long company name indeed"));
    EXPECT_GE(header->sectionSize(2), fm.horizontalAdvance("Phone")); // an empty column: its title
    // A changed caption refits the columns.
    const int before = header->sectionSize(0);
    f.Contacts.At(0).Name = std::string(60, 'W');
    // The name was written straight into the contact, which tells no one. Changed announces it,
    // and the columns are refitted once the events have been handled.
    f.Contacts.Changed(0);
    QApplication::processEvents();
    EXPECT_GT(header->sectionSize(0), before);
    EXPECT_EQ(f.Model->headerData(4, Qt::Horizontal, Qt::DisplayRole).toString(), "EMail");
}

TEST_F(WindowTest, SmallIconAndListCaptionsStayInsideTheirCells)
{
    TForm1& f = Start();
    f.Contacts.Add(Person(std::string(60, 'W'), ""));
    f.Contacts.Add(Person("Al", ""));
    f.Contacts.Add(Person(std::string(60, 'M'), ""));
    IconGridView* icons = f.ListView1->IconView();
    // A fixed size, so that the layout does not depend on the window, which this test never shows.
    icons->resize(800, 400);
    for (QAction* style : {f.SmallIcons1, f.List1}) {
        style->trigger();
        QApplication::processEvents();
        // Read anew for each style and only after the events were handled, since changing the
        // style lays the icons out again.
        const int cell = icons->gridSize().width();
        // Neither the long first caption nor the short second one sets the
        // width of the others.
        for (int row = 0; row < 3; ++row) {
            const QRect r = icons->visualRect(f.Model->index(row, 0));
            EXPECT_LE(r.width(), cell) << style->text().toStdString() << " row " << row;
        }
        const QRect first = icons->visualRect(f.Model->index(0, 0));
        const QRect third = icons->visualRect(f.Model->index(2, 0));
        // The W's and the M's differ in width, so equal rectangles show that both captions were
        // cut to the cell and not fitted to their text.
        EXPECT_EQ(first.width(), third.width());
    }
}

// --- sorting ---

struct SortCase
{
    const char* what;
    // Index into the three sort commands: 0 by name, 1 by company, 2 by category.
    int kind;
    std::vector<Contact> contacts;
    std::vector<std::string> expected;
};

TEST_F(WindowTest, SortOrders)
{
    ::setenv("LC_ALL", "en_US.UTF-8", 1);
    // Each case gives the contacts in an order that differs from the expected one, except where
    // ties or odd characters are tested. Category numbers compare as numbers, so 2 comes before
    // 10, and values outside the range sort by the same rule: -1, 14, 255.
    const SortCase cases[] = {
        {"company: no company first, by name",
         1,
         {Person("Zed", "Acme"), Person("Bea"), Person("Al"), Person("Cy", "9 Lives")},
         {"Al", "Bea", "Cy", "Zed"}},
        {"company: ABC before ABCD", 1, {Person("A", "ABCD"), Person("B", "ABC")}, {"B", "A"}},
        {"company: ABC Co before ABC", 1, {Person("A", "ABC"), Person("B", "ABC Co")}, {"B", "A"}},
        {"company: case-insensitive run by name",
         1,
         {Person("Bob", "ABC"), Person("Cid", "ABD"), Person("Al", "abc")},
         {"Al", "Bob", "Cid"}},
        {"company: a company holding \xFF keeps its name",
         1,
         {Person("N\xFF", "x\xFFy"), Person("M", "x")},
         {"M", "N\xFF"}},
        {"category: 2 before 10, by name inside",
         2,
         {Person("A", "", 10), Person("C", "", 2), Person("B", "", 2)},
         {"B", "C", "A"}},
        {"category: out of range by its key",
         2,
         {Person("X", "", 255), Person("Y", "", -1), Person("Z", "", 14)},
         {"Y", "Z", "X"}},
        {"name",
         0,
         {Person("bob"), Person("Al"), Person("co-op"), Person("Bob"), Person("coop")},
         {"Al", "bob", "Bob", "co-op", "coop"}},
    };
    TForm1& f = Start();
    for (const SortCase& c : cases) {
        SCOPED_TRACE(c.what);
        f.Contacts.Clear();
        for (const Contact& contact : c.contacts)
            f.Contacts.Add(contact);
        // Adding contacts may have marked the list and left status texts, so both are cleared;
        // what is found afterwards comes from the sort.
        f.Contacts.Modified = false;
        trace.clear();
        QAction* items[] = {f.byName1, f.byCompany1, f.byCategory1};
        items[c.kind]->trigger();
        std::vector<std::string> names = Names(f.Contacts);
        // Sorting just the last two names gives "co-op" before "coop" whichever way the window
        // left them. The order of "bob" and "Bob" is not relaxed like this.
        if (std::string(c.what) == "name") // co-op and coop are equal keys: either order
            std::sort(names.end() - 2, names.end());
        EXPECT_EQ(names, c.expected);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(items[k]->isChecked(), k == c.kind);
        EXPECT_TRUE(f.Contacts.Modified);
        ASSERT_GE(trace.size(), 2u);
        EXPECT_EQ(trace.front(), (std::pair<int, std::string>{1, "Sorting Phonebook"}));
        EXPECT_EQ(trace.back(), (std::pair<int, std::string>{1, ""}));
    }
}

// A sort keeps the view's layout, which depends on the number of rows only:
// the view, shown, is painted again and then shows each row's new contact,
// though no selection or focus changed.
TEST_F(WindowTest, SortPaintsTheNewOrder)
{
    ::setenv("LC_ALL", "en_US.UTF-8", 1);
    TForm1& f = Start();
    // Style 0 uses the icon view and style 3 the table, so both widgets are tested.
    for (int style : {0, 3}) {
        SCOPED_TRACE(style);
        f.Contacts.Clear();
        f.SetViewStyle(style);
        for (const char* n : {"Dan", "Cy", "Bo", "Al"})
            f.Contacts.Add(Person(n, std::string("Firm ") + n, 0));
        f.show();
        f.FlushListChanges();
        // Lets the first showing and its repaints pass, so the counter below sees only paint
        // events that come after it is installed.
        QTest::qWait(30);
        struct PaintCounter : QObject
        {
            int paints = 0;
            // Only counts: the comparison adds 1 for a paint event and 0 for others, and returning
            // false passes the event on, so the view still paints.
            bool eventFilter(QObject*, QEvent* e) override
            {
                paints += e->type() == QEvent::Paint;
                return false;
            }
        } counter;
        // The views are scroll areas, and those paint on their viewport; a filter on the view
        // itself would miss these events.
        f.ListView1->CurrentView()->viewport()->installEventFilter(&counter);
        f.byName1->trigger();
        EXPECT_TRUE(QTest::qWaitFor([&] { return counter.paints > 0; }, 2000));
        EXPECT_EQ(f.Model->rowCount(), 4);
        EXPECT_EQ(f.Model->data(f.Model->index(0, 0), Qt::DisplayRole).toString(), "Al");
        EXPECT_EQ(f.Model->data(f.Model->index(3, 1), Qt::DisplayRole).toString(), "Firm Dan");
        // The counter lives for one round only, so its filter is taken off before it goes out of
        // scope.
        f.ListView1->CurrentView()->viewport()->removeEventFilter(&counter);
    }
}

TEST_F(WindowTest, SortKeepsSelectionAndFocusWithTheirContacts)
{
    ::setenv("LC_ALL", "en_US.UTF-8", 1);
    TForm1& f = Start();
    f.Details1->trigger();
    for (const char* n : {"Dan", "Cy", "Bo", "Al"})
        f.Contacts.Add(Person(n, std::string("Firm ") + n, 0));
    f.Contacts.SetSelected(0, true); // Dan
    f.Contacts.SetSelected(2, true); // Bo
    f.Contacts.SetFocused(1, true);  // Cy
    f.FlushListChanges();
    f.ListView1ColumnClick(0);
    EXPECT_EQ(Names(f.Contacts), (std::vector<std::string>{"Al", "Bo", "Cy", "Dan"}));
    // Dan moves from row 0 to 3, Bo from 2 to 1 and Cy from 1 to 2, so the marks on 0 and 2 end up
    // on 3 and 1 and the focus goes from 1 to 2. Marks that stayed with their rows would now
    // belong to Al and Cy.
    EXPECT_TRUE(f.Contacts.IsSelected(1));
    EXPECT_TRUE(f.Contacts.IsSelected(3));
    EXPECT_EQ(f.Contacts.SelectedCount(), 2);
    EXPECT_EQ(f.Contacts.Focused(), 2);
    ListSelectionModel* sel = f.Model->SelectionModel();
    EXPECT_TRUE(sel->IsRowSelected(1));
    EXPECT_TRUE(sel->IsRowSelected(3));
    EXPECT_EQ(sel->currentIndex().row(), 2);
    EXPECT_EQ(f.ViewStyle(), 3);
    EXPECT_TRUE(f.ListView1->isVisibleTo(&f));
    EXPECT_EQ(Panel(0), "4 object(s), 2 selected");

    // The Company header sorts by company; other headers do nothing at all.
    f.ListView1ColumnClick(1);
    EXPECT_TRUE(f.byCompany1->isChecked());
    // Cleared, so that a sort started by the Phone header would show: each sort sets the mark
    // again.
    f.Contacts.Modified = false;
    f.ListView1ColumnClick(2);
    EXPECT_TRUE(f.byCompany1->isChecked());
    EXPECT_FALSE(f.byName1->isChecked());
    EXPECT_FALSE(f.Contacts.Modified);
}

TEST_F(WindowTest, AutoArrangeOnResizeInIconStylesOnly)
{
    TForm1& f = Start();
    f.show();
    // The list gets its new size only when the events are handled, so the count of arrangements is
    // read after that.
    auto resizeBy = [&](int d) {
        f.resize(f.width() + d, f.height());
        QApplication::processEvents();
    };
    const int start = f.ListView1->ArrangeCount();
    resizeBy(10); // off: nothing
    EXPECT_EQ(f.ListView1->ArrangeCount(), start);
    f.AutoArrange1->trigger();
    EXPECT_TRUE(f.AutoArrange1->isChecked());
    // Auto arrange stays on here, but the details table has no icons to arrange, and the count
    // must not move.
    f.Details1->trigger();
    resizeBy(10);
    EXPECT_EQ(f.ListView1->ArrangeCount(), start);
    f.LargeIcons1->trigger();
    resizeBy(10);
    // Switching to large icons may arrange too, so the test asks for more than before and not for
    // an exact number.
    EXPECT_GT(f.ListView1->ArrangeCount(), start);
    f.AutoArrange1Click(); // the popup's twin runs the same handler
    EXPECT_FALSE(f.AutoArrange1->isChecked());
}

// --- pictures ---

TEST_F(WindowTest, PictureFileBesideTheProgramReplacesOnlyItsSet)
{
    // A strip holds its pictures side by side: 15 of 16 pixels make it 240 wide. It has to be in
    // the program's folder before Start, which loads the pictures.
    QImage strip(16 * 15, 16, QImage::Format_RGB32);
    strip.fill(QColor(10, 20, 30));
    ASSERT_TRUE(strip.save(folder + "/SmallIcons.BMP", "BMP"));
    TForm1& f = Start();
    ASSERT_EQ(f.SmallIcons.Count(), 15);
    // Picture 3 covers the columns 48 to 63 of the strip. The strip has one colour throughout, so
    // one pixel is enough to know it.
    EXPECT_EQ(f.SmallIcons.Picture(3).toImage().pixelColor(5, 5), QColor(10, 20, 30));

    // Loads the built-in strip separately, to show that the picture in use differs from the one it
    // replaced.
    ImageList builtInSmall(QSize(16, 16));
    builtInSmall.LoadStrip(QImage(":/karvel/SmallIcons.bmp"));
    EXPECT_NE(builtInSmall.Picture(3).toImage(), f.SmallIcons.Picture(3).toImage());
    // The other two sets stay built in: 16 folders, 15 large cards.
    EXPECT_EQ(f.SmallFolders.Count(), 16);
    EXPECT_EQ(f.LargeIcons.Count(), 15);
    ImageList builtInLarge(QSize(32, 32));
    builtInLarge.LoadStrip(QImage(":/karvel/LargeIcons.bmp"));
    EXPECT_EQ(builtInLarge.Picture(9).toImage(), f.LargeIcons.Picture(9).toImage());
}

TEST_F(WindowTest, BuiltInPicturesHaveTheCategoryColours)
{
    TForm1& f = Start();
    ASSERT_EQ(f.SmallIcons.Count(), 15);
    ASSERT_EQ(f.LargeIcons.Count(), 15);
    ASSERT_EQ(f.SmallFolders.Count(), 16);
    // True if at least one pixel has exactly this colour, alpha included; where in the picture it
    // lies does not matter.
    auto has = [](const QPixmap& p, QColor c) {
        const QImage img = p.toImage();
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixelColor(x, y) == c)
                    return true;
        return false;
    };
    const QColor solid[] = {{255, 0, 0}, {0, 255, 0},   {255, 255, 0},
                            {0, 0, 255}, {255, 0, 255}, {0, 255, 255}};
    // The same six colours start at picture 8 in the large set and at 1 in the small one: yellow,
    // with k = 2, is in large picture 10 and small picture 3.
    for (int k = 0; k < 6; ++k) {
        EXPECT_TRUE(has(f.LargeIcons.Picture(8 + k), solid[k])) << 8 + k;
        EXPECT_TRUE(has(f.SmallIcons.Picture(1 + k), solid[k])) << 1 + k; // half-tone with silver
        EXPECT_TRUE(has(f.SmallIcons.Picture(1 + k), QColor(192, 192, 192)));
    }
    EXPECT_TRUE(has(f.SmallFolders.Picture(0), QColor(128, 128, 128)));
    // Olive is transparent.
    EXPECT_EQ(f.SmallIcons.Picture(0).toImage().pixelColor(0, 0).alpha(), 0);
    // A category outside 0..14 has no picture, only its room.
    f.Contacts.Add(Person("Odd", "", 20));
    // No style was chosen, so large icons are in force and the room left is 32 by 32. The picture
    // has that size but is transparent, which keeps the captions in line.
    const QPixmap none = f.Model->data(f.Model->index(0, 0), Qt::DecorationRole).value<QPixmap>();
    EXPECT_EQ(none.size(), QSize(32, 32));
    EXPECT_EQ(none.toImage().pixelColor(16, 16).alpha(), 0);
}

TEST_F(WindowTest, UnreadablePictureFileLeavesItsSetEmpty)
{
    WriteFile((folder + "/LargeIcons.BMP").toStdString(), "not a picture");
    TForm1& f = Start();
    // A file that is present but unreadable does not fall back to the built-in pictures: the set
    // stays empty, without a message, and the other sets are not affected.
    EXPECT_EQ(f.LargeIcons.Count(), 0);
    EXPECT_EQ(f.SmallIcons.Count(), 15);
    EXPECT_TRUE(boxes.boxes.empty());
}

// --- help and errors ---

TEST_F(WindowTest, HelpOpensTheHelpFileBesideTheProgram)
{
    WriteFile((folder + "/KRV36.HLP").toStdString(),
              "<html><body><h1>Karvel Help</h1><p>The File menu saves.</p></body></html>");
    TForm1& f = Start();
    f.HelpTopics1->trigger();
    // Looked up among the children of the window, which shows that the help window belongs to it;
    // it does not exist before the command has run.
    auto* help = f.findChild<HelpWindow*>();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_TRUE(help->Text().contains("The File menu saves."));
    EXPECT_EQ(f.HelpTopics1->shortcut(), QKeySequence(Qt::Key_F1));
}

TEST_F(WindowTest, AnErrorLeavingACommandIsReported)
{
    TForm1& f = Start();
    // RunCommand catches what the command throws and shows its text in a box. An exception that
    // got past it would end the test here.
    f.RunCommand([] { throw std::runtime_error("Disk full"); });
    ASSERT_EQ(boxes.Count("ErrorReport"), 1);
    EXPECT_EQ(boxes.boxes[0].text, "Disk full");
    EXPECT_TRUE(f.isEnabled());
}

} // namespace
} // namespace karvel::test

namespace karvel::test {
namespace {

TEST_F(WindowTest, StoredStyleWithoutPhonebookIsKeptAndWrittenBack)
{
    // There is no phone book to load in this test, so the stored style has to take effect without
    // a load that ends by restoring it.
    WriteSettings(
        "[Window]\nStatus=1\nArrangement=2\nSort=2\nToolbar=1\nStatusbar=1\nQuickfindbar=1\n");
    TForm1& f = Start();
    EXPECT_EQ(f.ViewStyle(), 2);
    EXPECT_TRUE(f.List1->isChecked());
    // The first showing puts the Jump box on entry 1 for a category sort,
    // without jumping.
    f.show();
    EXPECT_EQ(f.ComboBox2->currentIndex(), 1);
    EXPECT_FALSE(f.Contacts.Modified);
    ASSERT_TRUE(CloseWindow());
    EXPECT_EQ(ProfileFile(settingsPath).ReadInteger("Window", "Arrangement", -1), 2);
}

TEST_F(WindowTest, HandEditedBoundsStayOnTheScreens)
{
    // Left and Width together make 2999999999, more than a 32-bit int can hold, and Height alone
    // is the largest int. Limits worked out from plain sums of these numbers would go wrong.
    WriteSettings(
        "[Window]\nStatus=1\nTop=-2000000000\nLeft=2000000000\nWidth=999999999\nHeight=2147483647\n"
        "Toolbar=1\nStatusbar=1\nQuickfindbar=1\n");
    TForm1& f = Start();
    // Starts as an empty rectangle, and joining it with each screen gives the area around them
    // all.
    QRect desktop;
    for (const QScreen* screen : QGuiApplication::screens())
        desktop |= screen->geometry();
    EXPECT_LE(f.width(), desktop.width());
    EXPECT_LE(f.height(), desktop.height());
    // Limiting the size is not enough: with these positions a window of proper size could still
    // lie beyond the edge, where the user could not reach it.
    EXPECT_TRUE(desktop.intersects(f.geometry()));
    f.show();
    ASSERT_TRUE(CloseWindow());
}

TEST_F(WindowTest, DoubleAndRightClickOnTheListAreReported)
{
    TForm1& f = Start();
    f.Details1->trigger();
    f.Contacts.Add(Person("Al"));
    f.Contacts.Add(Person("Bo"));
    f.show();
    // The table places its rows when the events are handled; before that visualRect may give no
    // usable place to click.
    QApplication::processEvents();
    DetailsTable* view = f.ListView1->DetailsView();
    const QRect item = view->visualRect(f.Model->index(1, 0));
    ASSERT_TRUE(item.isValid());
    QSignalSpy doubled(f.ListView1, &ListView::DoubleClicked);
    QSignalSpy popup(f.ListView1, &ListView::ContextMenuRequested);
    // A plain click and a press go ahead of the double click, and still the list has to report
    // exactly one, with the row as its argument.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, item.center());
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, item.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, item.center());
    ASSERT_EQ(doubled.size(), 1);
    EXPECT_EQ(doubled.at(0).at(0).toInt(), 1);
    EXPECT_TRUE(f.Contacts.IsSelected(1)); // the click selected it
    // The menu event is sent directly, because a simulated right click does not bring one about by
    // itself. The list has to pass it on as one request.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, item.center(),
                           view->viewport()->mapToGlobal(item.center()));
    QApplication::sendEvent(view->viewport(), &menu);
    EXPECT_EQ(popup.size(), 1);
    // The request opens the window's popup menu, which would otherwise stay open beyond the end of
    // the test.
    f.PopupMenu1->hide();
}

TEST_F(WindowTest, AProgramFolderWithAnAccentedNameLoadsAndSaves)
{
    // Written with escapes, so the name does not depend on the encoding of the source file. It is
    // set before the phone book is written and the window starts, so both use this folder.
    folder = dir.path() + QStringLiteral("/Adressb\u00FCcher Jos\u00E9");
    ASSERT_TRUE(QDir().mkpath(folder));
    WritePhonebook({Person("Mia"), Person("Al")});
    TForm1& f = Start();
    EXPECT_EQ(f.Contacts.Count(), 2);
    EXPECT_EQ(boxes.Count("ErrorReport"), 0);
    f.byName1->trigger();
    // The sort made a change, so the close has to write through the accented path as well; loading
    // alone would test only half of it.
    ASSERT_TRUE(CloseWindow());
    EXPECT_EQ(ReadFile(PhonebookPath()), PhonebookBytes({Person("Al"), Person("Mia")}));
}

} // namespace
} // namespace karvel::test
