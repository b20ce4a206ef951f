// The Options and About commands of the real program: the page the dialog
// opens on, the category lists OK rebuilds, the print columns, the About box.
#include "StartupFixture.h"

#include "editor/CategoryComboBox.h"
#include "editor/TEditForm.h"
#include "mainwindow/TAboutDialog.h"
#include "settings/TOptionsForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QTabWidget>

namespace karvel {
namespace {

using test::StartupTest;
using test::WhenModal;

// Gives the menu commands of a started program and looks at what their dialogs leave behind in the
// main form. A test registers a callback with WhenModal before it gives the command; the callback
// works the dialog and closes it, and the checks follow when the command has returned. The lists
// in the editor and in the main form are compared as whole lists of entries, so an extra or
// misplaced entry shows up as well.
QStringList Entries(const QComboBox& box)
{
    QStringList l;
    for (int i = 0; i < box.count(); ++i)
        l << box.itemText(i);
    return l;
}

// Deletes the old text as a step of its own, so that an empty text leaves the field empty. The
// caller has to bring the right page to the front first.
void Retype(QLineEdit* edit, const QString& text)
{
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

TEST_F(StartupTest, OptionsOpensOnThePasswordPageAndOKRebuildsBothCategoryLists)
{
    WritePhonebook(test::Numbered(2));
    WriteSettings("[Categories]\n0=Family\n1=Friends\n2=Work\n3=Clubs\n[Update]\nNeedRefresh=0\n");
    TForm1& form = Start();
    // "Phonebook" comes first, followed by the categories that have a name; those missing from the
    // settings file get no entry.
    EXPECT_EQ(Entries(*form.ComboBox2),
              (QStringList{"Phonebook", "Family", "Friends", "Work", "Clubs"}));

    // Left on another page last time, it opens on "Password" again.
    WhenModal<TOptionsForm>([](TOptionsForm& o) {
        o.ShowPage("Run");
        o.reject();
    });
    form.Options1Click();
    QString page;
    WhenModal<TOptionsForm>([&](TOptionsForm& o) {
        // Read before ShowPage below moves to another page.
        page = o.TabbedNotebook1()->tabText(o.TabbedNotebook1()->currentIndex());
        o.ShowPage("Categories");
        // Edit 9 + i holds the name of category i, so 9, 10 and 13 are categories 0, 1 and 4.
        Retype(o.Edit(9), "  Padded  ");
        Retype(o.Edit(10), "");    // category 1 unused now
        Retype(o.Edit(13), "   "); // blanks only: a name
        o.Button1()->click();
    });
    form.Options1->trigger(); // the menu command
    EXPECT_EQ(page, "Password");
    EXPECT_EQ(form.Config.CategoryNames[0], "  Padded  ");
    EXPECT_EQ(form.Config.CategoryNames[1], "");
    EXPECT_EQ(form.Config.CategoryNames[4], "   ");

    const QStringList editor = Entries(*form.EditForm->ComboBox1);
    // The editor lists all 15 categories, so that an entry's position equals the category's
    // number; "Work" stays at 2 although category 1 is unused.
    ASSERT_EQ(editor.size(), 15);
    EXPECT_EQ(editor[0], "  Padded  ");
    EXPECT_EQ(editor[1], "(Unused)");
    EXPECT_EQ(editor[2], "Work");
    EXPECT_EQ(editor[4], "   ");
    // The Jump box closes up behind the unused category.
    EXPECT_EQ(Entries(*form.ComboBox2),
              (QStringList{"Phonebook", "  Padded  ", "Work", "Clubs", "   "}));
    EXPECT_EQ(form.ComboBox2->currentIndex(), 0);
}

TEST_F(StartupTest, PrintColumnsChangedInOptionsOutliveCancel)
{
    TForm1& form = Start();
    ASSERT_TRUE(form.PrintColumns.Phone);
    ASSERT_FALSE(form.PrintColumns.Fax);
    WhenModal<TOptionsForm>([](TOptionsForm& o) {
        o.ShowPage("Print");
        o.CheckBox(6)->click();
        o.CheckBox(7)->click();
        // Cancel, yet the two column switches keep their new state.
        o.Button2()->click();
    });
    form.Options1Click();
    EXPECT_FALSE(form.PrintColumns.Phone);
    EXPECT_TRUE(form.PrintColumns.Fax);
}

TEST_F(StartupTest, AboutCommandShowsTheProgramAndTheSystemFigures)
{
    TForm1& form = Start();
    const char* saved = std::getenv("ORGANIZATION");
    const std::string keep = saved ? saved : "";
    unsetenv("ORGANIZATION");
    QString org, memory, name;
    bool icon = false;
    WhenModal<TAboutDialog>([&](TAboutDialog& a) {
        org = a.Org()->text();
        memory = a.PhyMem()->text();
        name = a.UserLabel1()->text();
        // Compared as images, because pixmaps cannot be compared by content.
        icon = a.UserIcon()->pixmap().toImage() == form.windowIcon().pixmap(32, 32).toImage();
        QTest::keyClick(a.Button1(), Qt::Key_Return);
    });
    form.About1->trigger(); // the menu command
    // If the variable was not set before, it is already back in that state.
    if (saved)
        setenv("ORGANIZATION", keep.c_str(), 1);
    EXPECT_EQ(name, "Karvel");
    EXPECT_EQ(org, "Unknown");
    EXPECT_TRUE(memory.endsWith(" KB"));
    // Cuts off the three characters of " KB". A text that is not a number converts to 0 and fails
    // as well.
    EXPECT_GT(memory.chopped(3).toLongLong(), 0);
    EXPECT_TRUE(icon);
}

} // namespace
} // namespace karvel
