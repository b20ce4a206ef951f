// The keyboard on the main window: where the focus stays after a command,
// and the keys of the list that run commands (Ins, Return, Shift+F10).
#include "WindowFixture.h"

#include "editor/EditorFixture.h"
#include "mainwindow/DetailsTable.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <functional>

namespace karvel::test {
namespace {

class KeyboardTest : public WindowTest
{
protected:
    // A shown, active window holding `names`, with the real editor.
    TForm1& Open(std::initializer_list<const char*> names)
    {
        TForm1& f = Start();
        f.EditForm = new TEditForm(f.Contacts, f.Config, f.SmallFolders, &f);
        for (const char* name : names)
            f.Contacts.Add(Person(name, std::string(name) + " Ltd"));
        f.Contacts.Modified = false;
        f.resize(640, 480);
        f.show();
        f.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&f));
        QApplication::processEvents();
        return f;
    }

    // The window active again (a closed dialog leaves it inactive here) and
    // the keyboard focus in `widget`.
    void Focus(QWidget* widget)
    {
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        widget->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        ASSERT_TRUE(widget->hasFocus());
    }

    // Runs `keys` while the editor may open, and tells its caption then
    // (empty when it did not open).
    QString EditorCaptionDuring(const std::function<void()>& keys)
    {
        TEditForm& editor = *form->EditForm;
        QString caption;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &editor, [&] {
            if (editor.isVisible()) {
                caption = editor.windowTitle();
                editor.reject();
            }
        });
        timer.start(0);
        keys();
        QApplication::processEvents();
        return caption;
    }
};

TEST_F(KeyboardTest, EverySortLeavesTheFocusWhereItWas)
{
    TForm1& f = Open({"Cy", "Al", "Bo"});
    f.SetViewStyle(3); // the column titles are clickable in details style
    QAbstractItemView* list = f.ListView1->CurrentView();
    const struct
    {
        const char* way;
        QWidget* focus;
        std::function<void()> sort;
    } cases[] = {
        {"menu", list, [&] { f.byCompany1->trigger(); }},
        {"popup", list,
         [&] {
             f.Contacts.SelectAll(false);
             f.PopupMenu1Popup();
             f.byCategory2->trigger();
         }},
        {"column title", list,
         [&] { f.ListView1->DetailsView()->horizontalHeader()->sectionClicked(0); }},
        {"Jump from the list", list, [&] { emit f.ComboBox2->activated(0); }},
        {"Jump", f.ComboBox2, [&] { emit f.ComboBox2->activated(0); }},
        {"menu from Find:", f.Edit3, [&] { f.byName1->trigger(); }},
    };
    for (const auto& c : cases) {
        Focus(c.focus);
        c.sort();
        QApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), c.focus) << c.way;
    }

    // The list still takes its keys: Down moves to the next contact.
    Focus(list);
    f.byName1->trigger();
    f.Contacts.SetFocused(0, true);
    f.FlushListChanges();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    f.FlushListChanges();
    EXPECT_EQ(f.Contacts.Focused(), 1);
    EXPECT_TRUE(f.Edit3->text().isEmpty());
}

TEST_F(KeyboardTest, InsOnTheListRunsNewWhateverIsSelected)
{
    TForm1& f = Open({"Al", "Bo"});
    QAbstractItemView* list = f.ListView1->CurrentView();
    Focus(list);
    // Never prepared with nothing selected: the popup's New entry has no
    // command of its own yet.
    f.Contacts.SetSelected(1, true);
    f.FlushListChanges();
    EXPECT_EQ(EditorCaptionDuring([&] { QTest::keyClick(list, Qt::Key_Insert); }), "New Contact");
    f.Contacts.SelectAll(false);
    f.FlushListChanges();
    EXPECT_EQ(EditorCaptionDuring([&] { QTest::keyClick(list, Qt::Key_Insert); }), "New Contact");
}

TEST_F(KeyboardTest, ReturnOnTheListRunsPropertiesForTheSelection)
{
    TForm1& f = Open({"Al", "Bo", "Cy"});
    for (int style : {0, 3}) {
        f.SetViewStyle(style);
        QAbstractItemView* list = f.ListView1->CurrentView();
        Focus(list);
        f.Contacts.SelectAll(false);
        f.Contacts.SetSelected(1, true);
        f.FlushListChanges();
        EXPECT_EQ(EditorCaptionDuring([&] { QTest::keyClick(list, Qt::Key_Return); }),
                  "Edit Contact")
            << style;
        f.Contacts.SetSelected(2, true);
        f.FlushListChanges();
        Focus(list);
        EXPECT_EQ(
            EditorCaptionDuring([&] { QTest::keyClick(list, Qt::Key_Enter, Qt::KeypadModifier); }),
            "Edit Multiple Contacts")
            << style;
        // Nothing selected: as the double click on empty room, nothing opens.
        f.Contacts.SelectAll(false);
        f.FlushListChanges();
        Focus(list);
        EXPECT_EQ(EditorCaptionDuring([&] { QTest::keyClick(list, Qt::Key_Return); }), "") << style;
    }
    // Return in the quick find box is the box's own.
    Focus(f.Edit3);
    f.Contacts.SetSelected(0, true);
    f.FlushListChanges();
    EXPECT_EQ(EditorCaptionDuring([&] { QTest::keyClick(f.Edit3, Qt::Key_Return); }), "");
}

TEST_F(KeyboardTest, ShiftF10OpensThePopupAsTheMenuKeyDoes)
{
    TForm1& f = Open({"Al", "Bo"});
    QAbstractItemView* list = f.ListView1->CurrentView();
    Focus(list);
    f.Contacts.SetSelected(0, true);
    f.Contacts.SetFocused(0, true);
    f.FlushListChanges();
    QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
    QApplication::processEvents();
    ASSERT_TRUE(f.PopupMenu1->isVisible());
    // Prepared for the selection, and opened at the focused contact.
    EXPECT_TRUE(f.Properties1->isVisible());
    EXPECT_FALSE(f.New2->isVisible());
    const QRect item = list->visualRect(f.Model->index(0, 0));
    EXPECT_TRUE(QRect(list->viewport()->mapToGlobal(item.topLeft()), item.size())
                    .contains(f.PopupMenu1->pos()))
        << "popup at " << f.PopupMenu1->pos().x() << "," << f.PopupMenu1->pos().y();
    f.PopupMenu1->hide();
}

} // namespace
} // namespace karvel::test
