// The main window's find side: the find dialog, quick find, the Jump box,
// the popup menu's preparation and the routing of the shortcut keys.
#include "common/MessageBoxes.h"
#include "mainwindow/ContactListModel.h"
#include "mainwindow/DetailsTable.h"
#include "mainwindow/FindDialog.h"
#include "mainwindow/ListView.h"
#include "mainwindow/TForm1.h"
#include "settings/Settings.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace karvel {
namespace {

struct RecordingBoxes : MessageBoxes
{
    std::vector<QString> shown; // "Kind: text"
    bool answer = true;
    void Error(QWidget*, const QString& text) override { shown.push_back("Error: " + text); }
    void Information(QWidget*, const QString& text) override
    {
        shown.push_back("Information: " + text);
    }
    bool Confirm(QWidget*, const QString& text) override
    {
        shown.push_back("Confirm: " + text);
        return answer;
    }
    void ErrorReport(QWidget*, const QString& text) override { shown.push_back("Report: " + text); }
};

Contact Make(const std::string& name, int category = 0)
{
    Contact c;
    c.Name = name;
    c.Category = category;
    return c;
}

class FindWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        TForm1Environment environment;
        environment.ProgramFolder = folder.path();
        environment.SettingsPath = (folder.path() + "/KRV36.INI").toStdString();
        environment.Boxes = &boxes;
        form = std::make_unique<TForm1>(settings, environment);
        form->resize(640, 480);
        form->show();
        QCoreApplication::processEvents();
    }

    void TearDown() override
    {
        form->Contacts.Modified = false;
        form->hide();
        form.reset();
    }

    void SetCategoryNames(std::initializer_list<std::pair<int, const char*>> names)
    {
        for (auto& name : settings.CategoryNames)
            name.clear();
        for (const auto& [i, name] : names)
            settings.CategoryNames[static_cast<std::size_t>(i)] = name;
        form->RebuildJumpBox();
    }

    // The user picks entry `index` of the Jump box.
    void Jump(int index)
    {
        form->ComboBox2->setCurrentIndex(index);
        emit form->ComboBox2->activated(index);
        QCoreApplication::processEvents();
    }

    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (int i = 0; i < form->Contacts.Count(); ++i)
            names.push_back(form->Contacts.At(i).Name);
        return names;
    }

    void Select(std::initializer_list<int> rows)
    {
        form->Contacts.SelectAll(false);
        for (int i : rows)
            form->Contacts.SetSelected(i, true);
        QCoreApplication::processEvents();
    }

    // The list (or another control) gets the keyboard focus in the active window.
    void Focus(QWidget* widget)
    {
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        widget->setFocus();
        QCoreApplication::processEvents();
        ASSERT_TRUE(widget->hasFocus());
    }

    QTemporaryDir folder;
    Settings settings;
    RecordingBoxes boxes;
    std::unique_ptr<TForm1> form;
};

// --- find dialog and quick find ---

TEST_F(FindWindow, FindDialogSelectsAndReports)
{
    for (const char* name : {"SMITH", "Jones", "Ada"})
        form->Contacts.Add(Make(name));
    form->Contacts.At(1).EMail = "j.smith@example.com";

    form->Find1Click();
    FindDialog* dialog = form->FindDialog1;
    ASSERT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->isModal());
    EXPECT_FALSE(dialog->MatchCaseBox->isChecked()); // off at the first opening
    EXPECT_FALSE(dialog->FindNextButton->isEnabled());

    QTest::keyClicks(dialog->FindTextEdit, "smith");
    dialog->FindNextButton->click();
    EXPECT_EQ(boxes.shown, std::vector<QString>{"Information: 2 Item(s) found."});
    EXPECT_EQ(form->Contacts.SelectedCount(), 2);

    dialog->MatchCaseBox->setChecked(true);
    dialog->FindNextButton->click();
    EXPECT_EQ(boxes.shown.back(), "Information: 1 Item(s) found.");
    EXPECT_TRUE(form->Contacts.IsSelected(1));

    dialog->FindTextEdit->setText("nobody");
    dialog->FindNextButton->click();
    EXPECT_EQ(boxes.shown.back(), "Error: No Item found.");
    EXPECT_EQ(form->Contacts.SelectedCount(), 0);

    // Closed and opened again: the text and Match case stay.
    dialog->CloseButton->click();
    EXPECT_FALSE(dialog->isVisible());
    form->Find1Click();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->FindText(), "nobody");
    EXPECT_TRUE(dialog->MatchCase());
    dialog->close();
}

TEST_F(FindWindow, QuickFindFollowsTheTextNotTheInBox)
{
    for (const char* name : {"Carl", "bob", "Brenda"})
        form->Contacts.Add(Make(name));
    form->Contacts.At(0).Company = "Brick Ltd";

    form->Edit3->setText("b");
    EXPECT_TRUE(form->Contacts.IsSelected(1));
    EXPECT_EQ(form->Contacts.Focused(), 1);
    form->Edit3->setText("br");
    EXPECT_EQ(form->Contacts.SelectedCount(), 1);
    EXPECT_TRUE(form->Contacts.IsSelected(2));

    form->ComboBox1->setCurrentIndex(1); // "Company": nothing happens yet
    EXPECT_TRUE(form->Contacts.IsSelected(2));
    form->Edit3->setText("bri");
    EXPECT_EQ(form->Contacts.SelectedCount(), 1);
    EXPECT_TRUE(form->Contacts.IsSelected(0));

    form->Edit3->clear();
    EXPECT_EQ(form->Contacts.SelectedCount(), 0);
    EXPECT_TRUE(boxes.shown.empty());
}

// --- the Jump box ---

TEST_F(FindWindow, JumpBoxEntries)
{
    SetCategoryNames({{0, "Family"}, {3, "Friends"}, {7, "Friends"}, {14, "Sport"}});
    QStringList texts;
    for (int i = 0; i < form->ComboBox2->count(); ++i)
        texts << form->ComboBox2->itemText(i);
    EXPECT_EQ(texts, (QStringList{"Phonebook", "Family", "Friends", "Friends", "Sport"}));
    EXPECT_EQ(form->ComboBox2->currentIndex(), 0);
}

TEST_F(FindWindow, JumpToACategorySortsOnceAndLeavesItsFirstContactAtTheTop)
{
    SetCategoryNames({{1, "Work"}, {3, "Friends"}, {7, "Friends"}});
    form->SetViewStyle(3);
    // 300 contacts in name order; categories 1, 3 and 7 in turn.
    const int cats[] = {1, 3, 7};
    for (int i = 0; i < 300; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "N%03d", i);
        form->Contacts.Add(Make(name, cats[i % 3]));
    }
    form->byName1->setChecked(true);
    form->Contacts.SetSelected(5, true);
    QCoreApplication::processEvents();

    Jump(2); // the first "Friends" entry: category 7, the highest of that name
    EXPECT_TRUE(form->byCategory1->isChecked());
    EXPECT_FALSE(form->byName1->isChecked());
    EXPECT_FALSE(form->byCompany1->isChecked());
    EXPECT_TRUE(form->Contacts.Modified);
    EXPECT_EQ(form->Contacts.At(200).Name, "N002");
    EXPECT_EQ(form->Contacts.At(0).Name, "N000");
    EXPECT_EQ(form->Contacts.SelectedCount(), 1); // selection unchanged, moved along
    EXPECT_EQ(form->Contacts.At(form->Contacts.FirstSelected()).Name, "N005");

    DetailsTable* details = form->ListView1->DetailsView();
    QCoreApplication::processEvents();
    EXPECT_EQ(details->indexAt(QPoint(4, 2)).row(), 200); // from below: at the top edge

    // Already sorted by category: a contact added since stays where it is.
    form->Contacts.Add(Make("A000", 1));
    Jump(1);
    EXPECT_EQ(form->Contacts.At(300).Name, "A000");
    EXPECT_EQ(details->indexAt(QPoint(4, 2)).row(), 0);
}

// In a long list (searched by the list's workers) the Jump goes to the
// first contact of the category by position, also when one lies before the
// category's sorted run, and a category nobody holds leaves the list at its end.
TEST_F(FindWindow, JumpInALongListFindsTheFirstContactOfTheCategory)
{
    SetCategoryNames({{1, "Work"}, {4, "Club"}, {7, "Friends"}, {9, "Nobody"}});
    form->SetViewStyle(3);
    const int cats[] = {1, 4, 7};
    {
        ContactListUpdate bulk(form->Contacts);
        for (int i = 0; i < 40000; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "N%05d", i);
            form->Contacts.Add(Make(name, cats[i % 3]));
        }
    }
    QCoreApplication::processEvents();
    DetailsTable* details = form->ListView1->DetailsView();
    const auto topRow = [&] {
        QCoreApplication::processEvents();
        return details->indexAt(QPoint(4, 2)).row();
    };

    Jump(3); // "Friends": sorted by category, its run begins after the others
    ASSERT_TRUE(form->byCategory1->isChecked());
    const int run = 13334 + 13333;
    ASSERT_EQ(form->Contacts.At(run).Category, 7);
    ASSERT_EQ(form->Contacts.At(run - 1).Category, 4);
    EXPECT_EQ(topRow(), run);

    // A contact far up moves into the category: it is the first now.
    form->Contacts.At(5000).Category = 7;
    form->Contacts.Changed(5000);
    Jump(1);
    EXPECT_EQ(topRow(), 0);
    Jump(3);
    EXPECT_EQ(topRow(), 5000);

    // Nobody holds category 9: the view ends at the last contact.
    Jump(4);
    EXPECT_TRUE(
        details->viewport()->rect().intersects(details->visualRect(form->Model->index(39999, 0))));
}

TEST_F(FindWindow, JumpToPhonebookSortsByNameEvenWhenSorted)
{
    SetCategoryNames({{2, "Work"}});
    for (const char* name : {"Cy", "Al", "Bo"})
        form->Contacts.Add(Make(name));
    form->byName1->setChecked(true); // the mark says sorted; the list is not
    form->byCompany1->setChecked(false);

    Jump(0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Al", "Bo", "Cy"}));
    EXPECT_TRUE(form->byName1->isChecked());
    EXPECT_FALSE(form->byCategory1->isChecked());
    EXPECT_TRUE(form->Contacts.Modified);

    // With a long list scrolled down, "Phonebook" comes back to the top.
    form->SetViewStyle(3);
    for (int i = 0; i < 300; ++i)
        form->Contacts.Add(Make("Zz"));
    DetailsTable* details = form->ListView1->DetailsView();
    QCoreApplication::processEvents();
    details->scrollToBottom();
    QCoreApplication::processEvents();
    ASSERT_GT(details->indexAt(QPoint(4, 2)).row(), 0);
    Jump(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(details->indexAt(QPoint(4, 2)).row(), 0);
}

TEST_F(FindWindow, JumpWithAnEmptyList)
{
    SetCategoryNames({{2, "Work"}});
    Jump(1);
    EXPECT_TRUE(form->byCategory1->isChecked());
    form->Contacts.Modified = false;
    Jump(0);
    EXPECT_TRUE(form->byName1->isChecked());
    EXPECT_TRUE(form->Contacts.Modified); // the name sort ran
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(FindWindow, JumpEntryDrawing)
{
    // Picture 15 of the folders: red with one olive (transparent) pixel.
    QImage strip(16 * 16, 16, QImage::Format_RGB32);
    strip.fill(QColor(128, 128, 0));
    QPainter(&strip).fillRect(QRect(15 * 16, 0, 16, 16), Qt::red);
    strip.setPixelColor(15 * 16 + 5, 5, QColor(128, 128, 0));
    form->SmallFolders.Clear();
    form->SmallFolders.LoadStrip(strip);
    SetCategoryNames({});

    QImage canvas(200, 16, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        painter.setBackground(Qt::white);
        painter.setPen(Qt::black);
        form->ComboBox2DrawItem(&painter, QRect(0, 0, 200, 16), 0, false);
    }
    auto column = [&](int x) {
        bool red = false, dark = false;
        for (int y = 0; y < 16; ++y) {
            const QColor c = canvas.pixelColor(x, y);
            red |= c == QColor(Qt::red);
            dark |= c.red() < 128 && c.green() < 128;
        }
        return red ? 'r' : dark ? 't' : '.';
    };
    EXPECT_EQ(column(1), '.');
    EXPECT_EQ(column(2), 'r');
    EXPECT_EQ(column(17), 'r');
    EXPECT_EQ(canvas.pixelColor(7, 5), QColor(Qt::white)); // olive shows the background
    for (int x = 18; x < 24; ++x)
        EXPECT_EQ(column(x), '.') << x;
    bool text = false;
    for (int x = 24; x < 100; ++x)
        text |= column(x) == 't';
    EXPECT_TRUE(text);
}

// --- the popup menu ---

TEST_F(FindWindow, PopupPreparation)
{
    form->Contacts.Add(Make("Full"));    // 0: phone, e-mail and fax
    form->Contacts.Add(Make("NoPhone")); // 1: e-mail only
    form->Contacts.Add(Make("NoEMail")); // 2: phone and fax
    form->Contacts.At(0).Phone = "555";
    form->Contacts.At(0).EMail = "a@b";
    form->Contacts.At(0).Fax = "556";
    form->Contacts.At(1).EMail = "c@d";
    form->Contacts.At(2).Phone = "557";
    form->Contacts.At(2).Fax = "558";

    // Visibility of positions 0..10, and Duplicate2's enabled state.
    const struct
    {
        const char* what;
        std::vector<int> selected;
        bool dialEnabled;
        const char* visible;
        bool duplicateEnabled;
    } cases[] = {
        {"one with everything", {0}, true, "VVVVhVVVhhh", true},
        {"dialing off", {0}, false, "hVVVhVVVhhh", true},
        {"one without phone and fax", {1}, true, "hVhVhVVVhhh", true},
        {"one without e-mail", {2}, true, "VhVVhVVVhhh", true},
        {"two", {0, 1}, true, "hhhhhVVVhhh", false},
        {"none", {}, true, "hhhhVhhhVVV", false}, // Duplicate2 kept from "two"
    };
    for (const auto& c : cases) {
        settings.DialEnabled = c.dialEnabled;
        form->Contacts.SelectAll(false);
        for (int i : c.selected)
            form->Contacts.SetSelected(i, true);
        form->PopupMenu1Popup();
        std::string visible;
        for (int p = 0; p < 11; ++p)
            visible += form->PopupEntry(p)->isVisible() ? 'V' : 'h';
        EXPECT_EQ(visible, c.visible) << c.what;
        EXPECT_EQ(form->PopupEntryEnabled(form->Duplicate2), c.duplicateEnabled) << c.what;
        if (visible[6] == 'V') { // what the open menu shows
            EXPECT_EQ(form->Duplicate2->isEnabled(), c.duplicateEnabled) << c.what;
        }
    }
}

// One contact without phone, e-mail and fax: the popup opens with its
// separator, which must show as a line of its own above Delete.
TEST_F(FindWindow, PopupShowsItsTopSeparator)
{
    form->Contacts.Add(Make("Ann"));
    Select({0});
    form->PopupMenu1Popup();
    QMenu* popup = form->PopupMenu1;
    popup->popup(QPoint(50, 50));
    QCoreApplication::processEvents();
    const QImage menu = popup->grab().toImage();
    popup->hide();
    const QRect separator = popup->actionGeometry(form->N13);
    const int deleteTop = popup->actionGeometry(form->Delete2).top();
    ASSERT_TRUE(separator.isValid());

    // The rows of the menu's frame and of the separator's line differ from
    // the plain background in the middle of the menu.
    const int x = menu.width() / 2;
    const QColor background = menu.pixelColor(x, deleteTop + 1);
    std::vector<int> lineRows;
    for (int y = 0; y < deleteTop; ++y)
        if (menu.pixelColor(x, y) != background)
            lineRows.push_back(y);
    // Something other than background: the frame at the top, then a gap,
    // then the separator's own line.
    ASSERT_FALSE(lineRows.empty());
    bool gapThenLine = false;
    for (std::size_t k = 1; k < lineRows.size(); ++k)
        gapThenLine |= lineRows[k] > lineRows[k - 1] + 1;
    EXPECT_TRUE(gapThenLine) << "the separator merges with the frame; separator height "
                             << separator.height();
}

TEST_F(FindWindow, PopupMirrorsTheMainMenuAndRunsItsHandlers)
{
    form->Contacts.Add(Make("B"));
    form->Contacts.Add(Make("A"));
    form->SetViewStyle(3);
    form->byCompany1->setChecked(true);
    form->AutoArrange1->setChecked(true);
    form->Contacts.SelectAll(false);
    form->PopupMenu1Popup();
    EXPECT_TRUE(form->Details2->isChecked());
    EXPECT_FALSE(form->LargeIcons3->isChecked());
    EXPECT_TRUE(form->byCompany2->isChecked());
    EXPECT_FALSE(form->byName2->isChecked());
    EXPECT_TRUE(form->AutoArrange2->isChecked());

    form->SmallIcons2->trigger();
    EXPECT_EQ(form->ViewStyle(), 1);
    EXPECT_TRUE(form->SmallIcons1->isChecked());
    EXPECT_FALSE(form->Details1->isChecked());

    form->byName2->trigger();
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "B"}));
    EXPECT_TRUE(form->byName1->isChecked());
    EXPECT_FALSE(form->byCompany1->isChecked());
}

// --- the shortcut keys ---

TEST_F(FindWindow, ListFocusedKeysGoThroughThePopup)
{
    settings.MailTemplate = "mail to $1";
    settings.MailProgram.clear();
    form->Contacts.Add(Make("Ann"));
    form->Contacts.Add(Make("Bob"));
    form->Contacts.Add(Make("Cy"));
    QWidget* list = form->ListView1->CurrentView();
    Focus(list);

    // One selected, no e-mail: the menu item is disabled, the hidden popup
    // entry still runs the clip.
    Select({1});
    EXPECT_FALSE(form->CopyccMailformat1->isEnabled());
    QGuiApplication::clipboard()->setText("before");
    QTest::keyClick(list, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "mail to Bob");

    // Two selected: Duplicate is disabled in the popup, Delete runs.
    Select({0, 2});
    QTest::keyClick(list, Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(form->Contacts.Count(), 3);
    EXPECT_TRUE(boxes.shown.empty());
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(boxes.shown,
              std::vector<QString>{"Confirm: Are you sure you want to delete these 2 items?"});
    EXPECT_EQ(Names(), std::vector<std::string>{"Bob"});
}

TEST_F(FindWindow, PopupEntryWithoutACommandDoesNothing)
{
    form->Contacts.Add(Make("Ann"));
    Select({0});
    form->PopupMenu1Popup(); // the Arrange entries hidden and never given a command
    EXPECT_FALSE(form->RunPopupEntry(form->byName2));
    EXPECT_TRUE(form->RunPopupEntry(form->New2)); // Ins runs New whatever is selected
    EXPECT_TRUE(form->RunPopupEntry(form->Delete2));
    EXPECT_EQ(boxes.shown.size(), 1u); // the delete confirmation
}

TEST_F(FindWindow, KeysInTheQuickFindBoxGoToTheMainMenu)
{
    form->Contacts.Add(Make("Abc Corp"));
    form->Contacts.Add(Make("Other"));
    Focus(form->Edit3);
    QTest::keyClicks(form->Edit3, "abc");
    ASSERT_EQ(form->Contacts.SelectedCount(), 1);
    form->Edit3->setCursorPosition(0);

    QTest::keyClick(form->Edit3, Qt::Key_Delete);
    EXPECT_EQ(form->Edit3->text(), "abc"); // no character deleted
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_TRUE(boxes.shown[0].startsWith("Confirm: "));
    EXPECT_EQ(Names(), std::vector<std::string>{"Other"});

    // Nothing selected: Delete is disabled, the key does nothing at all.
    form->Contacts.SelectAll(false);
    QCoreApplication::processEvents();
    EXPECT_FALSE(form->Delete1->isEnabled());
    QTest::keyClick(form->Edit3, Qt::Key_Delete);
    EXPECT_EQ(form->Edit3->text(), "abc");
    EXPECT_EQ(boxes.shown.size(), 1u);

    // A key no menu item has still reaches the box.
    QTest::keyClick(form->Edit3, Qt::Key_End);
    QTest::keyClick(form->Edit3, Qt::Key_Backspace);
    EXPECT_EQ(form->Edit3->text(), "ab");
}

} // namespace
} // namespace karvel
