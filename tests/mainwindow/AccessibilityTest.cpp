// What a screen reader is told by the windows, asked through Qt's
// accessibility interfaces as the desktop's bridge asks them. The real
// program on the desktop bus is read in tests/e2e/AccessibleTreeTest.
#include "WindowFixture.h"

#include "common/ImageList.h"
#include "common/PrintColumns.h"
#include "editor/TEditForm.h"
#include "mainwindow/DetailsTable.h"
#include "mainwindow/IconGridView.h"
#include "settings/TOptionsForm.h"

#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTest>

namespace karvel::test {
namespace {

QAccessibleInterface* Accessible(QObject* object)
{
    return QAccessible::queryAccessibleInterface(object);
}

QStringList LabelsOf(QWidget* widget)
{
    QStringList labels;
    for (const auto& [label, relation] : Accessible(widget)->relations(QAccessible::Label))
        labels.append(label->text(QAccessible::Name));
    return labels;
}

TEST_F(WindowTest, QuickFindBarControlsAreNamedByTheirLabels)
{
    TForm1& f = Start();
    EXPECT_EQ(Accessible(f.Edit3)->text(QAccessible::Name), "Find:");
    EXPECT_EQ(LabelsOf(f.Edit3), QStringList{"Find:"});
    EXPECT_EQ(LabelsOf(f.ComboBox1), QStringList{"In:"});
    EXPECT_EQ(LabelsOf(f.ComboBox2), QStringList{"Jump:"});
}

TEST_F(WindowTest, OnlyTheShownViewIsExposedWithOneItemPerContact)
{
    TForm1& f = Start();
    settings.CategoryNames[2] = "Friends"; // as the Options dialog stores it
    f.Contacts.Add(Person("Ann", "", 2));
    f.Contacts.Add(Person("Bob", "", 0));
    f.Contacts.Add(Person("Cy", "", 255)); // a category without a name
    QApplication::processEvents();

    QAccessibleInterface* stack = Accessible(f.ListView1);
    for (QAction* style : {f.LargeIcons1, f.SmallIcons1, f.List1}) {
        SCOPED_TRACE(style->text().toStdString());
        style->trigger();
        ASSERT_EQ(stack->childCount(), 1);
        QAccessibleInterface* list = stack->child(0);
        ASSERT_EQ(list->object(), f.ListView1->IconView());
        EXPECT_EQ(list->role(), QAccessible::List);
        EXPECT_EQ(stack->indexOfChild(list), 0);
        // One item per contact, not one per column of the model.
        ASSERT_EQ(list->childCount(), 3);
        const QStringList names{"Ann", "Bob", "Cy"};
        const QStringList descriptions{"Friends", "", ""};
        for (int i = 0; i < 3; ++i) {
            QAccessibleInterface* item = list->child(i);
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item, list->child(i)) << "a screen reader keeps the items it was given";
            EXPECT_EQ(item->role(), QAccessible::ListItem);
            EXPECT_EQ(item->text(QAccessible::Name), names[i]);
            EXPECT_EQ(item->text(QAccessible::Description), descriptions[i]);
            EXPECT_EQ(list->indexOfChild(item), i);
            EXPECT_EQ(item->parent(), list);
        }
        EXPECT_EQ(list->child(3), nullptr);
    }

    // The view tells of the current item by its row: that row's item.
    f.Contacts.SetFocused(1, true);
    f.Contacts.SetSelected(1, true);
    f.Model->Flush();
    QAccessibleInterface* second = stack->child(0)->child(1);
    EXPECT_TRUE(second->state().selected);
    EXPECT_FALSE(stack->child(0)->child(0)->state().selected);
    f.show();
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    f.ListView1->IconView()->setFocus();
    EXPECT_EQ(stack->child(0)->focusChild(), second);
    EXPECT_TRUE(second->state().focused);

    f.Details1->trigger();
    ASSERT_EQ(stack->childCount(), 1);
    EXPECT_EQ(stack->child(0)->object(), f.ListView1->DetailsView());
}

TEST_F(WindowTest, ItemsOfARemovedContactGoStale)
{
    TForm1& f = Start();
    f.Contacts.Add(Person("Ann"));
    f.Contacts.Add(Person("Bob"));
    QApplication::processEvents();
    QAccessibleInterface* list = Accessible(f.ListView1->IconView());
    QAccessibleInterface* last = list->child(1);
    ASSERT_TRUE(last->isValid());
    f.Contacts.Delete(1);
    QApplication::processEvents();
    EXPECT_FALSE(last->isValid());
    EXPECT_EQ(list->childCount(), 1);
    EXPECT_EQ(list->child(0)->text(QAccessible::Name), "Ann");
}

// Every label of the dialogs names the control it stands by; the headings
// of the print columns and of the print font sample, the password page's
// note and the editor's note on shortened values name none.
TEST(DialogLabels, EveryFieldIsNamedByItsLabel)
{
    Settings settings;
    PrintColumns columns;
    ImageList pictures;
    ContactList contacts;
    TOptionsForm options(settings, columns, pictures);
    TEditForm editor(contacts, settings, pictures);
    const QStringList notes{"PasswordNote", "ShortenedNote"};
    const QStringList headings{"Label7", "Label12"};
    for (QDialog* dialog : {static_cast<QDialog*>(&options), static_cast<QDialog*>(&editor)}) {
        for (QLabel* label : dialog->findChildren<QLabel*>()) {
            if (label->text().isEmpty() || label->objectName().startsWith("Image") ||
                (dialog == &options && headings.contains(label->objectName())) ||
                notes.contains(label->objectName()) || label->objectName().startsWith("qt_"))
                continue;
            SCOPED_TRACE(label->objectName().toStdString() + " " + label->text().toStdString());
            ASSERT_NE(label->buddy(), nullptr);
            EXPECT_TRUE(LabelsOf(label->buddy()).contains(label->text().remove('&')));
        }
    }
    EXPECT_EQ(Accessible(editor.findChild<QLineEdit*>("Edit1"))->text(QAccessible::Name), "Name");
    EXPECT_EQ(Accessible(options.findChild<QLineEdit*>("Edit3"))->text(QAccessible::Name),
              "Dial Prefix:");
}

} // namespace
} // namespace karvel::test
