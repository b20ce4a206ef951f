#include "mainwindow/DetailsTable.h"

#include "mainwindow/ListItemDelegate.h"
#include "mainwindow/ListSelectionModel.h"

#include <QAccessible>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <algorithm>
#include <utility>

namespace karvel {
namespace {

// The focus is drawn once around the whole current row (see PaintRow), never
// around a single cell.
class RowDelegate final : public ListItemDelegate
{
public:
    using ListItemDelegate::ListItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        ListItemDelegate::initStyleOption(option, index);
        option->state &= ~QStyle::State_HasFocus;
    }
};

// Rounds towards minus infinity, as a row above the first has a negative number.
int FloorDiv(int a, int b)
{
    return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

} // namespace

DetailsTable::DetailsTable(QWidget* parent) : QTableView(parent)
{
    setShowGrid(false);
    setCornerButtonEnabled(false);
    setWordWrap(false);
    // Tab leaves the list instead of walking its cells.
    setTabKeyNavigation(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setIconSize(QSize(16, 16));
    setItemDelegate(new RowDelegate(this));

    QHeaderView* rows = verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setMinimumSectionSize(1);

    QHeaderView* titles = horizontalHeader();
    titles->setSectionsClickable(true);
    titles->setSectionsMovable(false);
    titles->setStretchLastSection(false);
    titles->setHighlightSections(false);
    titles->setSortIndicatorShown(false);
    titles->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    titles->setSectionResizeMode(QHeaderView::Interactive);
}

// A table scrolled to the end shows the last row at the bottom edge, a part
// of a row at the top; the rows here stay where a tree puts them, the top
// row whole at the top edge, so that the same clicks meet the same rows.
void DetailsTable::KeepTopRowAtTop()
{
    QHeaderView* rows = verticalHeader();
    if (verticalScrollMode() != ScrollPerItem || rows->count() == 0)
        return;
    const int top = std::clamp(verticalScrollBar()->value(), 0, rows->count() - 1);
    if (rows->offset() == rows->sectionPosition(top))
        return;
    rows->setOffsetToSectionPosition(top);
    viewport()->update();
}

void DetailsTable::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    KeepTopRowAtTop();
}

void DetailsTable::updateGeometries()
{
    QTableView::updateGeometries();
    KeepTopRowAtTop();
}

int DetailsTable::RowHeight() const
{
    return verticalHeader()->defaultSectionSize();
}

void DetailsTable::MeasureRowHeight()
{
    if (!model() || model()->rowCount() == 0)
        return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    int height = 1;
    for (int column = 0; column < model()->columnCount(); ++column)
        height =
            std::max(height, itemDelegate()->sizeHint(option, model()->index(0, column)).height());
    if (height == RowHeight())
        return;
    // The header would announce each of a million rows as resized; the view
    // lays itself out again instead.
    {
        const QSignalBlocker quiet(verticalHeader());
        verticalHeader()->setDefaultSectionSize(height);
    }
    updateGeometries();
    viewport()->update();
}

void DetailsTable::doItemsLayout()
{
    QTableView::doItemsLayout();
    MeasureRowHeight();
}

void DetailsTable::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                               const QList<int>& roles)
{
    QTableView::dataChanged(topLeft, bottomRight, roles);
    if (topLeft.row() == 0)
        MeasureRowHeight();
}

// The rows are measured when they come, before the row titles make one
// section per row: the default height of no sections changes at no cost,
// that of a million sections costs a pass over them.
void DetailsTable::setModel(QAbstractItemModel* model)
{
    for (const QMetaObject::Connection& c : measureOnChange_)
        disconnect(c);
    measureOnChange_.clear();
    if (model) {
        measureOnChange_.push_back(
            connect(model, &QAbstractItemModel::modelReset, this, &DetailsTable::MeasureRowHeight));
        measureOnChange_.push_back(connect(model, &QAbstractItemModel::rowsInserted, this,
                                           [this](const QModelIndex&, int first, int) {
                                               if (first == 0)
                                                   MeasureRowHeight();
                                           }));
    }
    QTableView::setModel(model);
}

void DetailsTable::keyboardSearch(const QString& typed)
{
    TypeAheadSearch(this, typeAhead_, typed);
}

void DetailsTable::initViewItemOption(QStyleOptionViewItem* option) const
{
    // A table would draw every cell's picture as selected; the style decides,
    // as for any other view.
    QAbstractItemView::initViewItemOption(option);
}

// Up, Down, the page keys, Home and End move from row to row in the current
// column; Left and Right scroll the columns.
QModelIndex DetailsTable::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex current = currentIndex();
    if (!current.isValid() || !model())
        return QTableView::moveCursor(cursorAction, modifiers);
    const int last = model()->rowCount() - 1;
    const int row = current.row();
    int to = row;
    switch (cursorAction) {
    case MoveUp:
    case MovePrevious:
        to = std::max(row - 1, 0);
        break;
    case MoveDown:
    case MoveNext:
        to = std::min(row + 1, last);
        break;
    case MovePageUp:
        to = PageRow(row, -1);
        break;
    case MovePageDown:
        to = PageRow(row, +1);
        break;
    case MoveHome:
        to = 0;
        break;
    case MoveEnd:
        to = last;
        break;
    case MoveLeft:
        ScrollAcross(isRightToLeft() ? QAbstractSlider::SliderSingleStepAdd
                                     : QAbstractSlider::SliderSingleStepSub);
        break;
    case MoveRight:
        ScrollAcross(isRightToLeft() ? QAbstractSlider::SliderSingleStepSub
                                     : QAbstractSlider::SliderSingleStepAdd);
        break;
    }
    return model()->index(to, current.column());
}

// The row a page above (direction -1) or below (+1) `row`: the one a
// viewport's height away, or the first or last row when that lies beyond.
int DetailsTable::PageRow(int row, int direction) const
{
    const int height = RowHeight();
    const int rows = model()->rowCount();
    if (height <= 0)
        return row;
    const int y = rowViewportPosition(row) + direction * viewport()->height();
    const int to = FloorDiv(y + verticalHeader()->offset(), height);
    if (to < 0 || to >= rows)
        return direction < 0 ? 0 : rows - 1;
    return to;
}

void DetailsTable::ScrollAcross(QAbstractSlider::SliderAction step)
{
    QScrollBar* bar = horizontalScrollBar();
    const int before = bar->value();
    bar->triggerAction(step);
    scrolledAcross_ = scrolledAcross_ || bar->value() != before;
    viewport()->update();
}

void DetailsTable::keyPressEvent(QKeyEvent* event)
{
    scrolledAcross_ = false;
    QTableView::keyPressEvent(event);
    // Qt's view passes the arrow keys on unless they moved the current item;
    // an arrow that scrolled the columns has done its work.
    if (scrolledAcross_)
        event->accept();
}

// A band or a Shift+click that reaches past the last row ends at the last
// row, one that starts above the first row starts at the first; one past
// the columns or the rows selects nothing.
void DetailsTable::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command)
{
    if (!selectionModel() || !model() || rect.isNull())
        return;
    // The corners themselves, not QRect::normalized(), which moves a
    // reversed rectangle's corners by a pixel.
    const int left = std::min(rect.left(), rect.right());
    const int right = std::max(rect.left(), rect.right());
    const int top = std::min(rect.top(), rect.bottom());
    const int bottom = std::max(rect.top(), rect.bottom());
    const QPoint topLeft(isRightToLeft() ? right : left, top);
    const QPoint bottomRight(isRightToLeft() ? left : right, bottom);
    QModelIndex first = indexAt(topLeft);
    QModelIndex last = indexAt(bottomRight);
    if (!first.isValid() && !last.isValid()) {
        if (command & QItemSelectionModel::Clear)
            selectionModel()->clear();
        return;
    }
    if (!first.isValid())
        first = model()->index(0, 0);
    if (!last.isValid()) {
        const int column = horizontalHeader()->logicalIndex(horizontalHeader()->count() - 1);
        last = model()->index(model()->rowCount() - 1, column);
    }
    selectionModel()->select(QItemSelection(model()->index(first.row(), first.column()),
                                            model()->index(last.row(), last.column())),
                             command);
}

// Qt decides some mouse commands by asking its own selection, which is empty
// here: the list's marks decide them instead.
QItemSelectionModel::SelectionFlags DetailsTable::selectionCommand(const QModelIndex& index,
                                                                   const QEvent* event) const
{
    return ListSelectionModel::MouseCommandIn(this, QTableView::selectionCommand(index, event),
                                              index, event, state() == DragSelectingState);
}

// While another style shows, a new current item needs no repaint here; the
// view catches up when it is shown.
void DetailsTable::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    if (isVisible()) {
        if (previous.isValid())
            UpdateRow(previous.row());
        if (current.isValid())
            UpdateRow(current.row());
        if (QAccessible::isActive() && current.isValid() && hasFocus()) {
            QAccessibleEvent event(this, QAccessible::Focus);
            event.setChild(AccessibleChild(current));
            QAccessible::updateAccessibility(&event);
        }
    }
    QAbstractItemView::currentChanged(current, previous);
}

int DetailsTable::AccessibleChild(const QModelIndex& index)
{
    return (index.row() + 1) * index.model()->columnCount() + index.column();
}

// A screen reader is told of the first row selected and the first row
// cleared, as a tree tells it, and reads the rest from the view.
void DetailsTable::selectionChanged(const QItemSelection& selected,
                                    const QItemSelection& deselected)
{
    QAbstractItemView::selectionChanged(selected, deselected);
    if (!QAccessible::isActive())
        return;
    const std::pair<const QItemSelection*, QAccessible::Event> changes[] = {
        {&selected, QAccessible::SelectionAdd}, {&deselected, QAccessible::SelectionRemove}};
    for (const auto& [change, kind] : changes) {
        if (change->isEmpty() || !change->first().isValid())
            continue;
        QAccessibleEvent event(this, kind);
        event.setChild(AccessibleChild(change->first().topLeft()));
        QAccessible::updateAccessibility(&event);
    }
}

void DetailsTable::UpdateRow(int row)
{
    viewport()->update(0, rowViewportPosition(row), viewport()->width(), RowHeight());
}

// A double click on a row past its last column, or below the last row, does
// nothing; a double click on another item than the first click's starts over.
void DetailsTable::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (state() != NoState || !viewport()->rect().contains(at) || !indexAt(at).isValid())
        return;
    QTableView::mouseDoubleClickEvent(event);
}

// The mouse over a cell lights its whole row, as the rows are selected whole.
bool DetailsTable::viewportEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
    case QEvent::HoverLeave: {
        int row = -1;
        if (event->type() != QEvent::HoverLeave) {
            const QModelIndex index =
                indexAt(static_cast<QHoverEvent*>(event)->position().toPoint());
            row = index.isValid() ? index.row() : -1;
        }
        if (row != hoveredRow_) {
            if (hoveredRow_ >= 0)
                UpdateRow(hoveredRow_);
            hoveredRow_ = row;
            if (row >= 0)
                UpdateRow(row);
        }
        break;
    }
    default:
        break;
    }
    return QTableView::viewportEvent(event);
}

void DetailsTable::paintEvent(QPaintEvent* event)
{
    if (!model() || RowHeight() <= 0)
        return;
    QStyleOptionViewItem base;
    initViewItemOption(&base);
    QPainter painter(viewport());
    const QRect area = event->rect();
    const int rows = model()->rowCount();
    int first = rowAt(area.top());
    if (first < 0)
        return; // nothing but the room below the last row
    int last = rowAt(area.bottom());
    if (last < 0)
        last = rows - 1;
    for (int row = first; row <= last; ++row)
        PaintRow(painter, base, row, area);
}

// One row as a tree draws it: each cell by the delegate over the row's
// panel, the cells told where they lie in the row, and the focus around the
// whole row.
void DetailsTable::PaintRow(QPainter& painter, const QStyleOptionViewItem& base, int row,
                            const QRect& area) const
{
    const QHeaderView* titles = horizontalHeader();
    const int y = rowViewportPosition(row);
    const int height = RowHeight();
    const int columns = titles->count();
    const QModelIndex current = currentIndex();
    const bool focused = hasFocus() && current.isValid() && current.row() == row;
    for (int visual = 0; visual < columns; ++visual) {
        const int column = titles->logicalIndex(visual);
        if (titles->isSectionHidden(column))
            continue;
        const QRect cell(columnViewportPosition(column), y, columnWidth(column), height);
        if (!cell.intersects(area))
            continue;
        QStyleOptionViewItem option(base);
        option.rect = cell;
        option.viewItemPosition = columns == 1            ? QStyleOptionViewItem::OnlyOne
                                  : visual == 0           ? QStyleOptionViewItem::Beginning
                                  : visual == columns - 1 ? QStyleOptionViewItem::End
                                                          : QStyleOptionViewItem::Middle;
        option.state.setFlag(QStyle::State_MouseOver, row == hoveredRow_);
        option.palette.setCurrentColorGroup(
            option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive);
        style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &option, &painter, this);
        itemDelegate()->paint(&painter, option, model()->index(row, column));
    }
    if (focused) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(base);
        focus.state |= QStyle::State_KeyboardFocusChange;
        focus.backgroundColor = base.palette.color(
            base.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled,
            QPalette::Window);
        focus.rect = style()->visualRect(layoutDirection(), viewport()->rect(),
                                         QRect(-titles->offset(), y, titles->length(), height));
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

} // namespace karvel
