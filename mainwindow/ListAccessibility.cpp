#include "mainwindow/ListAccessibility.h"

#include "mainwindow/ContactListModel.h"
#include "mainwindow/IconGridView.h"
#include "mainwindow/ListView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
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

    int childCount() const override { return Shown() ? 1 : 0; }
    QAccessibleInterface* child(int index) const override
    {
        QWidget* shown = Shown();
        return index == 0 && shown ? QAccessible::queryAccessibleInterface(shown) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        QWidget* shown = Shown();
        return child && shown && child->object() == shown ? 0 : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        QAccessibleInterface* shown = child(0);
        return shown && shown->rect().contains(x, y) ? shown : nullptr;
    }

private:
    QWidget* Shown() const { return static_cast<ListView*>(widget())->currentWidget(); }
};

// One contact of the icon view.
class ContactItemAccessible final : public QAccessibleInterface
{
public:
    ContactItemAccessible(IconGridView* view, int row) : view_(view), row_(row) {}

    bool isValid() const override { return Index().isValid(); }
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

    QString text(QAccessible::Text t) const override
    {
        const QModelIndex index = Index();
        if (!index.isValid())
            return QString();
        switch (t) {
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
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override
    {
        const QModelIndex index = Index();
        if (!index.isValid())
            return QRect();
        const QRect r = view_->visualRect(index);
        return QRect(view_->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        const QModelIndex index = Index();
        if (!index.isValid()) {
            s.invalid = true;
            return s;
        }
        s.selectable = true;
        s.focusable = true;
        // The views' selection lives in the contacts' own marks.
        if (index.data(ContactListModel::SelectedRole).toBool())
            s.selected = true;
        if (view_->currentIndex() == index && view_->hasFocus())
            s.focused = true;
        if (!view_->isVisible())
            s.invisible = true;
        else if (!view_->visualRect(index).intersects(view_->viewport()->rect()))
            s.offscreen = true;
        return s;
    }

    const IconGridView* View() const { return view_.data(); }
    int Row() const { return row_; }

private:
    QModelIndex Index() const
    {
        if (!view_ || !view_->model() || row_ >= view_->model()->rowCount())
            return QModelIndex();
        return view_->model()->index(row_, view_->modelColumn());
    }

    QPointer<IconGridView> view_;
    int row_;
};

// The icon view: one item per row. The model has seven columns, but the
// view shows only the first, so a table of rows and columns would put six
// empty items after each contact; and the view tells of a new current item
// by its row, which here is the item's own number.
class IconListAccessible final : public QAccessibleWidget
{
public:
    explicit IconListAccessible(IconGridView* view) : QAccessibleWidget(view, QAccessible::List) {}
    ~IconListAccessible() override
    {
        for (QAccessible::Id id : std::as_const(items_))
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return View()->model() ? View()->model()->rowCount() : 0; }
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        // The same item each time it is asked for: screen readers keep them.
        if (const auto known = items_.constFind(index); known != items_.constEnd())
            if (QAccessibleInterface* item = QAccessible::accessibleInterface(*known))
                return item;
        auto* item = new ContactItemAccessible(View(), index);
        items_.insert(index, QAccessible::registerAccessibleInterface(item));
        return item;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const auto* item = dynamic_cast<const ContactItemAccessible*>(child);
        return item && item->View() == View() && item->Row() < childCount() ? item->Row() : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        const QModelIndex index = View()->indexAt(View()->viewport()->mapFromGlobal(QPoint(x, y)));
        return index.isValid() ? child(index.row()) : nullptr;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.multiSelectable = true;
        return s;
    }
    QAccessibleInterface* focusChild() const override
    {
        const QModelIndex current = View()->currentIndex();
        if (View()->hasFocus() && current.isValid())
            return child(current.row());
        return QAccessibleWidget::focusChild();
    }

private:
    IconGridView* View() const { return static_cast<IconGridView*>(widget()); }

    mutable QHash<int, QAccessible::Id> items_;
};

QAccessibleInterface* ListAccessibleFactory(const QString&, QObject* object)
{
    if (auto* list = qobject_cast<ListView*>(object))
        return new ShownViewAccessible(list);
    if (object && object->isWidgetType())
        if (auto* list = qobject_cast<ListView*>(object->parent());
            list && list->IconView() == object)
            return new IconListAccessible(list->IconView());
    return nullptr;
}

} // namespace

void InstallListAccessibility()
{
    QAccessible::installFactory(ListAccessibleFactory);
}

} // namespace karvel
