// The details style against a plain Qt tree of the same model, as the
// details view used to be: the same picture on the screen, the same column
// titles to click, the same answers to a screen reader. The selection walk
// (SelectionWalkTest) compares what the mouse and keys do.
#include "WindowFixture.h"

#include "mainwindow/DetailsTable.h"
#include "mainwindow/ListItemDelegate.h"

#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>
#include <memory>

namespace karvel::test {
namespace {

class DetailsTableTest : public WindowTest
{
protected:
    // The window in the details style with these contacts, and a plain
    // tree set up as the details view was, of the same size and columns.
    void Open(const std::vector<Contact>& contacts)
    {
        TForm1& f = Start();
        for (const Contact& c : contacts)
            f.Contacts.Add(c);
        f.Details1->trigger();
        f.resize(640, 480);
        f.show();
        QApplication::processEvents();
        ours = f.ListView1->DetailsView();

        tree = std::make_unique<QTreeView>();
        tree->setRootIsDecorated(false);
        tree->setUniformRowHeights(true);
        tree->setAllColumnsShowFocus(true);
        tree->setItemsExpandable(false);
        tree->setSelectionBehavior(QAbstractItemView::SelectRows);
        tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
        tree->setTextElideMode(Qt::ElideRight);
        tree->setIconSize(ours->iconSize());
        tree->setPalette(ours->palette());
        tree->setFont(ours->font());
        tree->header()->setStretchLastSection(false);
        tree->setModel(f.Model);
        // The same marks drawn from the contacts, as the tree drew them.
        tree->setItemDelegate(new ListItemDelegate(tree.get()));
        for (int c = 0; c < ContactListModel::ColumnCount; ++c)
            tree->header()->resizeSection(c, ours->horizontalHeader()->sectionSize(c));
        tree->resize(ours->size());
        tree->show();
        QApplication::processEvents();
        ASSERT_EQ(tree->viewport()->size(), ours->viewport()->size());
    }

    // What the view's rows look like with the keyboard focus in it.
    static QImage Painted(QAbstractItemView* view)
    {
        view->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(view->window()));
        view->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        EXPECT_TRUE(view->hasFocus());
        return view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    DetailsTable* ours = nullptr;
    std::unique_ptr<QTreeView> tree;
};

std::vector<Contact> Contacts()
{
    std::vector<Contact> contacts;
    for (int i = 0; i < 40; ++i)
        contacts.push_back(Person(i % 3 ? "Contact " + std::to_string(i)
                                        : "Christina Montgomery-Williams " + std::to_string(i),
                                  i % 2 ? "Company" : "", i % 10));
    return contacts;
}

// Row heights, pictures, the text cut at the right, no grid, the selection
// drawn from the marks and the focus around the whole current row: pixel for
// pixel what the tree draws, at the top of the list and scrolled to its end.
TEST_F(DetailsTableTest, RowsArePaintedAsThePlainTreePaintsThem)
{
    Open(Contacts());
    TForm1& f = *form;
    // A narrow first column cuts the long names.
    for (QHeaderView* header : {ours->horizontalHeader(), tree->header()})
        header->resizeSection(0, 90);
    for (int i : {1, 2, 3, 7, 39})
        f.Contacts.SetSelected(i, true);
    f.Contacts.SetFocused(2, true);
    f.FlushListChanges();
    tree->setCurrentIndex(f.Model->index(2, 0));
    for (int end : {0, 1}) {
        SCOPED_TRACE(end ? "at the end" : "at the top");
        if (end) {
            ours->verticalScrollBar()->setValue(ours->verticalScrollBar()->maximum());
            tree->verticalScrollBar()->setValue(tree->verticalScrollBar()->maximum());
            ASSERT_GT(ours->verticalScrollBar()->value(), 0);
            f.Contacts.SetFocused(39, true);
            f.FlushListChanges();
            tree->setCurrentIndex(f.Model->index(39, 0));
        }
        EXPECT_EQ(ours->visualRect(f.Model->index(39, 3)), tree->visualRect(f.Model->index(39, 3)));
        const QImage mine = Painted(ours);
        const QImage plain = Painted(tree.get());
        ASSERT_EQ(mine.size(), plain.size());
        int differing = 0;
        for (int y = 0; y < mine.height(); ++y)
            for (int x = 0; x < mine.width(); ++x)
                differing += mine.pixel(x, y) != plain.pixel(x, y);
        EXPECT_EQ(differing, 0);
    }
}

// A click on a column title asks for that column's sort; the titles stay
// where they are when dragged.
TEST_F(DetailsTableTest, ColumnTitlesAreClickedNotMoved)
{
    Open(Contacts());
    QHeaderView* titles = ours->horizontalHeader();
    ASSERT_TRUE(titles->isVisible());
    QSignalSpy clicked(form->ListView1, &ListView::ColumnClicked);
    const auto middleOf = [&](int column) {
        return QPoint(titles->sectionViewportPosition(column) + titles->sectionSize(column) / 2,
                      titles->height() / 2);
    };
    QTest::mouseClick(titles->viewport(), Qt::LeftButton, {}, middleOf(2));
    ASSERT_EQ(clicked.size(), 1);
    EXPECT_EQ(clicked.at(0).at(0).toInt(), 2);
    QTest::mousePress(titles->viewport(), Qt::LeftButton, {}, middleOf(1));
    QTest::mouseMove(titles->viewport(), middleOf(3));
    QTest::mouseRelease(titles->viewport(), Qt::LeftButton, {}, middleOf(3));
    EXPECT_EQ(titles->visualIndex(1), 1);
    EXPECT_FALSE(titles->isSortIndicatorShown());
}

// Tab leaves the list for the next control, as it left the tree, instead
// of walking the cells.
TEST_F(DetailsTableTest, TabLeavesTheList)
{
    Open(Contacts());
    TForm1& f = *form;
    f.Contacts.SetFocused(4, true);
    f.FlushListChanges();
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    ours->setFocus(Qt::TabFocusReason);
    QTest::keyClick(ours, Qt::Key_Tab);
    EXPECT_FALSE(ours->hasFocus());
    EXPECT_EQ(f.Contacts.Focused(), 4);
    EXPECT_EQ(ours->currentIndex().column(), 0);
}

// A screen reader reads the details view as it read the tree: the column
// titles, then every cell by its text, in the same order and with the same
// roles, the focused contact's cell as the focus, and the rows selected by
// the contacts' marks (the tree itself read no marks: its rows never said
// they were selected).
TEST_F(DetailsTableTest, AScreenReaderHearsWhatTheTreeSaid)
{
    Open(Contacts());
    TForm1& f = *form;
    QAccessibleInterface* mine = QAccessible::queryAccessibleInterface(ours);
    QAccessibleInterface* plain = QAccessible::queryAccessibleInterface(tree.get());
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->role(), plain->role());
    ASSERT_EQ(mine->childCount(), plain->childCount());
    ASSERT_EQ(mine->childCount(), (40 + 1) * ContactListModel::ColumnCount);
    for (int i = 0; i < mine->childCount(); ++i) {
        QAccessibleInterface* item = mine->child(i);
        ASSERT_NE(item, nullptr) << i;
        EXPECT_EQ(item->role(), plain->child(i)->role()) << i;
        EXPECT_EQ(item->text(QAccessible::Name), plain->child(i)->text(QAccessible::Name)) << i;
        EXPECT_EQ(mine->indexOfChild(item), i);
        EXPECT_EQ(item, mine->child(i)) << "a screen reader keeps the items it was given";
    }
    QAccessibleTableInterface* table = mine->tableInterface();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rowCount(), 40);
    EXPECT_EQ(table->columnCount(), ContactListModel::ColumnCount);
    EXPECT_EQ(table->cellAt(5, 0)->text(QAccessible::Name), "Contact 5");
    EXPECT_EQ(table->cellAt(5, 0)->tableCellInterface()->rowIndex(), 5);

    f.Contacts.SetSelected(6, true);
    f.Contacts.SetFocused(6, true);
    f.FlushListChanges();
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    ours->setFocus();
    QAccessibleInterface* focused = mine->focusChild();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->text(QAccessible::Name), "Christina Montgomery-Williams 6");
    EXPECT_TRUE(focused->state().focused);
    EXPECT_TRUE(focused->state().selected);
    EXPECT_FALSE(table->cellAt(5, 0)->state().selected);
    EXPECT_EQ(table->selectedRows(), QList<int>{6});
    // The view announces a new focus by this number (the real bus is read in
    // tests/e2e/AccessibleTreeTest).
    EXPECT_EQ(mine->child(DetailsTable::AccessibleChild(ours->currentIndex())), focused);
}

} // namespace
} // namespace karvel::test
