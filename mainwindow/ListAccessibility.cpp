/*
 * Answers a screen reader's questions about a ListView and the two views inside it. Qt calls the
 * registered factory with a widget, and the factory picks the interface for the stack, the icon
 * view or the details view. Each view interface makes its items on demand by child number and
 * keeps them in KeptItems, so the same number gives the same object again. An item holds only its
 * view, row and column and reads the model at every question, so a change of the list needs no
 * update here. In each view, child(), Number() and indexOfChild() must agree on the numbering.
 */
#include "mainwindow/ListAccessibility.h"

#include "mainwindow/ContactListModel.h"
#include "mainwindow/DetailsTable.h"
#include "mainwindow/IconGridView.h"
#include "mainwindow/ListView.h"
#include "store/ContactList.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QHeaderView>
#include <QPointer>
#include <QWindow>

namespace karvel {
namespace {

// The stack of the two views: its one child is the view shown.
class ShownViewAccessible final : public QAccessibleWidget
{
public:
    explicit ShownViewAccessible(ListView* list) : QAccessibleWidget(list, QAccessible::LayeredPane)
    {
    }

    // The count is 0 only while the stack has no current widget; the hidden view is never counted.
    int childCount() const override { return Shown() ? 1 : 0; }
    QAccessibleInterface* child(int index) const override
    {
        QWidget* shown = Shown();
        return index == 0 && shown ? QAccessible::queryAccessibleInterface(shown) : nullptr;
    }
    // Compares widgets rather than interface pointers, so any interface standing for the shown
    // view is found. The hidden view gives -1.
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        QWidget* shown = Shown();
        return child && shown && child->object() == shown ? 0 : -1;
    }
    // The point and the view's rectangle are both in screen coordinates, so no mapping is needed.
    // A point outside the shown view gives null.
    QAccessibleInterface* childAt(int x, int y) const override
    {
        QAccessibleInterface* shown = child(0);
        return shown && shown->rect().contains(x, y) ? shown : nullptr;
    }

private:
    // Asked afresh for every question, so a switch of style is followed at once. The cast holds
    // because the constructor takes nothing but a ListView.
    QWidget* Shown() const { return static_cast<ListView*>(widget())->currentWidget(); }
};

// An item of a view without children of its own: a contact, a cell, a
// column title.
class ViewItemAccessible : public QAccessibleInterface
{
public:
    explicit ViewItemAccessible(QAbstractItemView* view) : view_(view) {}

    // Items are not QObjects, so Qt cannot find their interface through an object. That is why
    // KeptItems registers them and keeps their ids.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override
    {
        return view_ ? QAccessible::queryAccessibleInterface(view_.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}

    // Lets a view's indexOfChild() turn down an item that belongs to another view.
    const QAbstractItemView* View() const { return view_.data(); }

protected:
    // Becomes null when the view is destroyed. A screen reader may still hold the item then, so
    // the methods test this before they use the view.
    QPointer<QAbstractItemView> view_;
};

// One contact of the icon view, or one cell of the details view.
class ContactItemAccessible final : public ViewItemAccessible, public QAccessibleTableCellInterface
{
public:
    ContactItemAccessible(QAbstractItemView* view, int row, int column, QAccessible::Role role)
        : ViewItemAccessible(view), row_(row), column_(column), role_(role)
    {
    }

    // Valid only while the row exists. If the list shrinks from 10 contacts to 4, the item of row
    // 7 turns invalid; once the list is long enough again, the same item stands for whatever
    // contact is in row 7.
    bool isValid() const override { return Index().isValid(); }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // Only cells of the details view act as table cells. A list item of the icon view has no
        // table around it, so it must not offer the interface.
        if (type == QAccessible::TableCellInterface && role_ != QAccessible::ListItem)
            return static_cast<QAccessibleTableCellInterface*>(this);
        return nullptr;
    }

    QString text(QAccessible::Text t) const override
    {
        const QModelIndex index = Index();
        if (!index.isValid())
            return QString();
        switch (t) {
        // The model's accessible text comes first; where it gives none, the displayed text serves
        // as the name.
        case QAccessible::Name: {
            const QString text = index.data(Qt::AccessibleTextRole).toString();
            return text.isEmpty() ? index.data(Qt::DisplayRole).toString() : text;
        }
        case QAccessible::Description:
            return index.data(Qt::AccessibleDescriptionRole).toString();
        default:
            return QString();
        }
    }
    QRect rect() const override
    {
        const QModelIndex index = Index();
        if (!index.isValid())
            return QRect();
        // visualRect() counts from the viewport's corner, so the mapping goes through the
        // viewport. Mapping through the view itself would be off by the frame and any header.
        const QRect r = view_->visualRect(index);
        return QRect(view_->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return role_; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        const QModelIndex index = Index();
        if (!index.isValid()) {
            // With no row behind the item the other flags would have nothing to read, so this is
            // the only one set.
            s.invalid = true;
            return s;
        }
        s.selectable = true;
        s.focusable = true;
        // The views' selection lives in the contacts' own marks.
        if (index.data(ContactListModel::SelectedRole).toBool())
            s.selected = true;
        // The whole index is compared, column included, so in the details view only the cell in
        // the current column has the focus, not its entire row. Without keyboard focus in the view
        // no item has it.
        if (view_->currentIndex() == index && view_->hasFocus())
            s.focused = true;
        // Invisible means that the whole view is hidden; offscreen means that the view is shown
        // but this item is scrolled out of the viewport.
        if (!view_->isVisible())
            s.invisible = true;
        else if (!view_->visualRect(index).intersects(view_->viewport()->rect()))
            s.offscreen = true;
        return s;
    }

    // The cell's place in the details view.
    bool isSelected() const override { return state().selected; }
    QList<QAccessibleInterface*> columnHeaderCells() const override
    {
        QAccessibleInterface* table = parent();
        // The details view numbers its column titles first, so the title of column 2 is simply
        // child 2 of the parent.
        QAccessibleInterface* title = table ? table->child(column_) : nullptr;
        return title ? QList<QAccessibleInterface*>{title} : QList<QAccessibleInterface*>{};
    }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return column_; }
    int rowIndex() const override { return row_; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

    int Row() const { return row_; }
    int Column() const { return column_; }

private:
    // Built anew for each question, because a QModelIndex must not be kept across changes of the
    // model. Gives an invalid index when the view or model is gone or the row is past the end, and
    // the callers turn that into an empty answer.
    QModelIndex Index() const
    {
        if (!view_ || !view_->model() || row_ >= view_->model()->rowCount())
            return QModelIndex();
        return view_->model()->index(row_, column_);
    }

    int row_;
    int column_;
    QAccessible::Role role_;
};

// The same interface each time one is asked for: screen readers keep them.
class KeptItems
{
public:
    KeptItems() = default;
    KeptItems(const KeptItems&) = delete;
    KeptItems& operator=(const KeptItems&) = delete;
    // Registered interfaces live in Qt's own cache under their ids. Without this the items would
    // stay there after the view's interface has gone.
    ~KeptItems()
    {
        for (QAccessible::Id id : std::as_const(ids_))
            QAccessible::deleteAccessibleInterface(id);
    }

    // Returns the item already made for this number, or calls make() and registers the result. The
    // id is looked up in Qt each time instead of keeping a pointer: if Qt has dropped the
    // interface the lookup gives null, a new item is made, and its id replaces the old one.
    template <class Make> QAccessibleInterface* Get(int number, Make&& make)
    {
        if (const auto known = ids_.constFind(number); known != ids_.constEnd())
            if (QAccessibleInterface* item = QAccessible::accessibleInterface(*known))
                return item;
        QAccessibleInterface* item = make();
        ids_.insert(number, QAccessible::registerAccessibleInterface(item));
        return item;
    }

private:
    // From child number to id. A number stays tied to the item first made for it, so it has to go
    // on meaning the same row and column.
    QHash<int, QAccessible::Id> ids_;
};

// A view of the contacts: several may be selected, and the item of the
// current contact has the focus while the view has it.
class ContactViewAccessible : public QAccessibleWidget
{
public:
    ContactViewAccessible(QAbstractItemView* view, QAccessible::Role role)
        : QAccessibleWidget(view, role)
    {
    }

    // Takes a screen position, turns it into a viewport position for indexAt(), and then goes by
    // number to the child. Empty space between or below the items gives null.
    QAccessibleInterface* childAt(int x, int y) const override
    {
        const QAbstractItemView* view = View();
        const QModelIndex index = view->indexAt(view->viewport()->mapFromGlobal(QPoint(x, y)));
        return index.isValid() ? child(Number(index)) : nullptr;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.multiSelectable = true;
        return s;
    }
    // Without keyboard focus or a current contact, the question goes to the plain widget answer.
    QAccessibleInterface* focusChild() const override
    {
        const QModelIndex current = View()->currentIndex();
        if (View()->hasFocus() && current.isValid())
            return child(Number(current));
        return QAccessibleWidget::focusChild();
    }

protected:
    // The number of the child that shows `index`.
    virtual int Number(const QModelIndex& index) const = 0;
    QAbstractItemView* View() const { return static_cast<QAbstractItemView*>(widget()); }

    // Mutable because child() is const in Qt's interface, yet makes an item the first time its
    // number is asked for.
    mutable KeptItems items_;
};

// The icon view: one item per row. The model has seven columns, but the
// view shows only the first, so a table of rows and columns would put six
// empty items after each contact; and the view tells of a new current item
// by its row, which here is the item's own number.
class IconListAccessible final : public ContactViewAccessible
{
public:
    explicit IconListAccessible(IconGridView* view) : ContactViewAccessible(view, QAccessible::List)
    {
    }

    int childCount() const override { return View()->model() ? View()->model()->rowCount() : 0; }
    QAccessibleInterface* child(int index) const override
    {
        // Checked before Get(), so no item is ever made and kept for a number outside the list.
        if (index < 0 || index >= childCount())
            return nullptr;
        return items_.Get(index, [&] {
            return new ContactItemAccessible(View(), index, View()->modelColumn(),
                                             QAccessible::ListItem);
        });
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // The cast gives null both for a null child and for another kind of interface. An item
        // kept from a longer list, whose row no longer exists, also gets -1.
        const auto* item = dynamic_cast<const ContactItemAccessible*>(child);
        return item && item->View() == View() && item->Row() < childCount() ? item->Row() : -1;
    }

protected:
    int Number(const QModelIndex& index) const override { return index.row(); }

private:
    // Hides the base's View() to give the exact type, which the constructor guarantees.
    IconGridView* View() const { return static_cast<IconGridView*>(widget()); }
};

// One column title of the details view.
class ColumnTitleAccessible final : public ViewItemAccessible
{
public:
    ColumnTitleAccessible(DetailsTable* view, int column)
        : ViewItemAccessible(view), column_(column)
    {
    }

    bool isValid() const override { return view_ && view_->model(); }
    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name || !isValid())
            return QString();
        return view_->model()->headerData(column_, Qt::Horizontal).toString();
    }
    QRect rect() const override
    {
        if (!view_)
            return QRect();
        const QHeaderView* titles = Titles();
        // The section's position already takes sideways scrolling into account: a column that
        // starts at 200 in a header scrolled by 50 gives 150. It is mapped through the header,
        // since the titles lie outside the table's viewport.
        const QRect r(titles->sectionViewportPosition(column_), 0, titles->sectionSize(column_),
                      titles->height());
        return QRect(titles->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::ColumnHeader; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (view_ && !Titles()->isVisible())
            s.invisible = true;
        return s;
    }

    int Column() const { return column_; }

private:
    // Follows view_ without a test, so callers check it first.
    const QHeaderView* Titles() const
    {
        return static_cast<const DetailsTable*>(view_.data())->horizontalHeader();
    }

    int column_;
};

// The details view, read as a tree of one level: the column titles first,
// then the cells row by row, numbered as DetailsTable::AccessibleChild does.
// A table would add a title to each row and a corner button, which this
// list has neither of.
class DetailsAccessible final : public ContactViewAccessible, public QAccessibleTableInterface
{
public:
    explicit DetailsAccessible(DetailsTable* view) : ContactViewAccessible(view, QAccessible::Tree)
    {
    }

    // The role says tree, but the table interface is offered as well, so a reader can also move by
    // row and column.
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // The added row is the titles. With 3 contacts and 7 columns there are (3 + 1) * 7 = 28
    // children: 0 to 6 are titles and 7 to 27 are cells. Without a model both counts are 0, and so
    // is the result.
    int childCount() const override { return (rowCount() + 1) * columnCount(); }
    QAccessibleInterface* child(int index) const override
    {
        const int columns = columnCount();
        if (index < 0 || index >= childCount())
            return nullptr;
        return items_.Get(index, [&]() -> QAccessibleInterface* {
            if (index < columns)
                return new ColumnTitleAccessible(View(), index);
            // Takes the number apart again: with 7 columns, child 16 is row 16 / 7 - 1 = 1 and
            // column 16 % 7 = 2. The division cannot meet zero columns, as childCount() is then 0
            // and the range check has already returned.
            return new ContactItemAccessible(View(), index / columns - 1, index % columns,
                                             QAccessible::TreeItem);
        });
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (const auto* title = dynamic_cast<const ColumnTitleAccessible*>(child))
            return title->View() == View() && title->Column() < columnCount() ? title->Column()
                                                                              : -1;
        const auto* item = dynamic_cast<const ContactItemAccessible*>(child);
        // The row is checked before the model is asked, because a kept item can outlast its
        // contact.
        if (!item || item->View() != View() || item->Row() >= rowCount())
            return -1;
        return Number(View()->model()->index(item->Row(), item->Column()));
    }

    // The table: its rows are the contacts, selected by their marks.
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override
    {
        // Out-of-range places must stop here, since Number() needs an index of an existing cell.
        if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
            return nullptr;
        return child(Number(View()->model()->index(row, column)));
    }
    int columnCount() const override
    {
        return View()->model() ? View()->model()->columnCount() : 0;
    }
    int rowCount() const override { return View()->model() ? View()->model()->rowCount() : 0; }
    QString columnDescription(int column) const override
    {
        return View()->model() ? View()->model()->headerData(column, Qt::Horizontal).toString()
                               : QString();
    }
    QString rowDescription(int) const override { return QString(); }
    // Contacts are selected as whole rows, so 2 selected contacts in 7 columns make 14 cells. For
    // the same reason no column ever counts as selected.
    int selectedCellCount() const override { return selectedRowCount() * columnCount(); }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override
    {
        // Counted from the contacts' marks, because Qt's own selection stays empty. Without a
        // model, or with one of another type, the cast gives null and the count is 0.
        const auto* model = qobject_cast<const ContactListModel*>(View()->model());
        return model ? model->Contacts().SelectedCount() : 0;
    }
    QList<QAccessibleInterface*> selectedCells() const override
    {
        QList<QAccessibleInterface*> cells;
        for (int row : selectedRows())
            for (int column = 0; column < columnCount(); ++column)
                cells.append(cellAt(row, column));
        return cells;
    }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override
    {
        QList<int> rows;
        const auto* model = qobject_cast<const ContactListModel*>(View()->model());
        if (!model)
            return rows;
        const ContactList& contacts = model->Contacts();
        // Stops as soon as every selected contact has been found: with only rows 0 and 2 marked,
        // three rows are read however long the list is. With none marked, no row is read.
        for (int row = 0; row < contacts.Count() && rows.size() < contacts.SelectedCount(); ++row)
            if (contacts.IsSelected(row))
                rows.append(row);
        return rows;
    }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override
    {
        return row >= 0 && row < rowCount() &&
               View()->model()->index(row, 0).data(ContactListModel::SelectedRole).toBool();
    }
    // Adds this row and leaves the other marks alone, as the command carries no Clear.
    bool selectRow(int row) override { return Select(row, QItemSelectionModel::Select); }
    bool unselectRow(int row) override { return Select(row, QItemSelectionModel::Deselect); }
    bool selectColumn(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    // The cells read their contact by row when asked; nothing is kept to update.
    void modelChange(QAccessibleTableModelChangeEvent*) override {}

protected:
    // Has to be the inverse of the division in child(): row 1, column 2 of 7 columns must come out
    // as (1 + 1) * 7 + 2 = 16.
    int Number(const QModelIndex& index) const override
    {
        return DetailsTable::AccessibleChild(index);
    }

private:
    DetailsTable* View() const { return static_cast<DetailsTable*>(widget()); }
    // Goes through the view's selection model, the way the view's own commands do, rather than
    // setting marks directly. True means that the command was passed on, also when the row already
    // had the wanted state.
    bool Select(int row, QItemSelectionModel::SelectionFlag how)
    {
        if (row < 0 || row >= rowCount() || !View()->selectionModel())
            return false;
        View()->selectionModel()->select(View()->model()->index(row, 0),
                                         how | QItemSelectionModel::Rows);
        return true;
    }
};

// Qt calls this for objects of every kind. The class name goes unused because the casts decide,
// and null leaves the object to Qt's other factories and defaults.
QAccessibleInterface* ListAccessibleFactory(const QString&, QObject* object)
{
    if (auto* list = qobject_cast<ListView*>(object))
        return new ShownViewAccessible(list);
    // The two views are recognised by being children of a ListView and the very widgets it names.
    // Any other child falls through to null.
    if (object && object->isWidgetType())
        if (auto* list = qobject_cast<ListView*>(object->parent())) {
            if (list->IconView() == object)
                return new IconListAccessible(list->IconView());
            if (list->DetailsView() == object)
                return new DetailsAccessible(list->DetailsView());
        }
    return nullptr;
}

} // namespace

void InstallListAccessibility()
{
    // Qt keeps a factory function only once, so a second call adds nothing.
    QAccessible::installFactory(ListAccessibleFactory);
}

} // namespace karvel
