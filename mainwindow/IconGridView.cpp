/*
 * Shows the rows of a model as items in equal grid cells, in rows from the left or in columns.
 * Changes to the model schedule a new layout; doItemsLayout measures one item, builds arrangement_
 * and sets contents_, and hit tests, scrolling, cursor moves, selection and painting work from
 * those. The arrangement counts in contents coordinates, mouse and paint positions in viewport
 * coordinates, with Offset() between the two. A pending layout has to run before a position is
 * asked for, which EnsureLayout sees to.
 */
#include "mainwindow/IconGridView.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QRubberBand>
#include <QScrollBar>
#include <QStyleOptionRubberBand>
#include <QStylePainter>
#include <QWheelEvent>
#include <algorithm>
#include <climits>
#include <cstdlib>

namespace karvel {

IconGridView::IconGridView(QWidget* parent) : QAbstractItemView(parent)
{
    // Matters on macOS only, where it asks for the focus ring around the view.
    setAttribute(Qt::WA_MacShowFocusRect);
}

void IconGridView::setFlow(QListView::Flow flow)
{
    flow_ = flow;
    // Several settings changed before control returns to the event loop share one layout.
    scheduleDelayedItemsLayout();
}

void IconGridView::setGridSize(const QSize& size)
{
    grid_ = size;
    scheduleDelayedItemsLayout();
}

// --- layout ---

void IconGridView::EnsureLayout() const
{
    // Qt's item views lay out on the first question after a change; the
    // questions are const, the layout is not.
    const_cast<IconGridView*>(this)->executeDelayedItemsLayout();
}

// Marks the layout as out of date but leaves arrangement_ as it was. Code that reads the
// arrangement therefore has to test laidOut_ first, as ItemRect and Intersecting do.
void IconGridView::Forget()
{
    laidOut_ = false;
    laidRows_ = 0;
    itemSizeKnown_ = false;
}

// The room the lines are laid out in: the most the viewport can be, less
// room for the scroll bars that may come, so that their coming does not
// change the lines.
QRect IconGridView::LayoutRoom() const
{
    QRect room(QPoint(), maximumViewportSize());
    int frame = 0;
    // Some styles draw the frame around the contents alone, with the bars outside it; the frame's
    // two sides then take room beside a bar as well.
    if (style()->styleHint(QStyle::SH_ScrollView_FrameOnlyAroundContents, nullptr, this)) {
        QStyleOption option;
        option.initFrom(this);
        frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this) * 2;
    }
    const QScrollBar* vbar = verticalScrollBar();
    const QScrollBar* hbar = horizontalScrollBar();
    // A bar that overlays the contents takes no room. In columns the vertical bar is counted only
    // once it is visible, in rows from the start, since there its coming would change how many
    // cells fit in a line.
    const bool vbarTakesRoom =
        verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded &&
        (LeftToRight() || vbar->isVisible()) &&
        !style()->pixelMetric(QStyle::PM_ScrollView_ScrollBarOverlap, nullptr, vbar);
    const int right =
        vbarTakesRoom ? style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, vbar) + frame : 0;
    const int bottom = horizontalScrollBarPolicy() == Qt::ScrollBarAsNeeded
                           ? style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, hbar) + frame
                           : 0;
    // With bars 17 pixels thick and no frame, a viewport of at most 400 by 300 leaves a room of
    // 383 by 283.
    room.adjust(0, 0, -right, -bottom);
    return room;
}

// Every item has the size of the last one, as in a list view of uniform
// item sizes.
void IconGridView::MeasureItems(int rows)
{
    // Needs at least one row, which both callers check. The option carries the cell size in its
    // rect, so a delegate whose size hint depends on the width sees the cell's.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QModelIndex sample = IndexOf(rows - 1);
    const QAbstractItemDelegate* delegate = itemDelegateForIndex(sample);
    itemSize_ = delegate ? delegate->sizeHint(option, sample) : QSize();
    itemSizeKnown_ = true;
}

void IconGridView::doItemsLayout()
{
    // Scroll bars that come or go resize the viewport; that is no reason to
    // lay out again.
    const State before = state();
    // resizeEvent schedules a layout only in NoState, so this state has to hold until the base
    // call at the end has settled the bars. The state from before is then put back, so that a drag
    // selection under way goes on.
    setState(ExpandingState);
    if (model() && model()->columnCount(rootIndex()) > 0) {
        // The scroll bars and the viewport take their places first, by the
        // last layout.
        setViewportMargins(viewportMargins());
        // Not before the margins are set: a resize that this causes still reads the last
        // arrangement.
        Forget();
        const int rows = model()->rowCount(rootIndex());
        // With no rows or no valid grid the view stays forgotten, so that nothing is hit or
        // painted.
        if (rows > 0 && grid_.isValid()) {
            MeasureItems(rows);
            arrangement_ =
                GridArrangement(LeftToRight(), grid_, itemSize_, rows, LayoutRoom().size());
            contents_ = arrangement_.Contents();
            laidOut_ = true;
            laidRows_ = rows;
        }
    } else {
        Forget();
    }
    // The base goes on to updateGeometries, which sets the bars from arrangement_ and contents_;
    // both have to be in place by now.
    QAbstractItemView::doItemsLayout();
    setState(before);
}

void IconGridView::reset()
{
    // Comes before the base call so that no question asked during the reset is answered from the
    // old rows.
    Forget();
    QAbstractItemView::reset();
}

void IconGridView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                               const QList<int>& roles)
{
    // A changed item may have changed size: the list view lays out again.
    scheduleDelayedItemsLayout();
    // The rows keep their numbers, so nothing is forgotten here: the present arrangement serves
    // until the delayed layout replaces it.
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
}

void IconGridView::rowsInserted(const QModelIndex& parent, int start, int end)
{
    // The rows after the new ones have moved and laidRows_ no longer matches the model, so the old
    // positions must not be used again.
    Forget();
    scheduleDelayedItemsLayout();
    QAbstractItemView::rowsInserted(parent, start, end);
}

void IconGridView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    // The rows are still in the model at this point. The base may move the current item off them
    // and show the new one, which needs the layout, so forgetting comes after it.
    QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
    Forget();
    scheduleDelayedItemsLayout();
}

void IconGridView::resizeEvent(QResizeEvent* event)
{
    const QSize delta = event->size() - event->oldSize();
    if (delta.isNull())
        return;
    // Only the length of the lines decides how many cells fit: the width for rows, the height for
    // columns. A change in the other direction leaves every item in its place.
    const bool alongChanged = LeftToRight() ? delta.width() != 0 : delta.height() != 0;
    // A scheduled layout ends by updating the bars itself; otherwise the base call does that for
    // the new size.
    if (state() == NoState && resizeMode_ == QListView::Adjust && alongChanged)
        scheduleDelayedItemsLayout();
    else
        QAbstractItemView::resizeEvent(event);
}

// --- where the items are ---

int IconGridView::RowOf(const QModelIndex& index) const
{
    // An index of another model, parent or column has no place in this view and gives -1, which
    // visualRect and moveCursor test for.
    if (!index.isValid() || index.model() != model() || index.parent() != rootIndex() ||
        index.column() != modelColumn())
        return -1;
    return index.row();
}

QModelIndex IconGridView::IndexOf(int row) const
{
    return model() ? model()->index(row, modelColumn(), rootIndex()) : QModelIndex();
}

bool IconGridView::Enabled(int row) const
{
    return model() && (model()->flags(IndexOf(row)) & Qt::ItemIsEnabled);
}

QRect IconGridView::ItemRect(int row) const
{
    // Gives an invalid rectangle for a row without a place; visualRect returns it without shifting
    // it. No layout is started here, so callers that may come before a pending one call
    // EnsureLayout first.
    if (!laidOut_ || row < 0 || row >= laidRows_)
        return QRect(-1, -1, 0, 0);
    return arrangement_.ItemRect(row);
}

QRect IconGridView::visualRect(const QModelIndex& index) const
{
    const int row = RowOf(index);
    if (row < 0)
        return QRect();
    EnsureLayout();
    const QRect rect = ItemRect(row);
    if (!rect.isValid())
        return rect;
    return rect.translated(-Offset());
}

std::vector<int> IconGridView::Intersecting(const QRect& contentsArea) const
{
    EnsureLayout();
    return laidOut_ ? arrangement_.Intersecting(contentsArea) : std::vector<int>();
}

int IconGridView::LastHit(const QRect& contentsArea) const
{
    // The callers pass a single pixel, which meets at most one cell, so the last hit is the only
    // one.
    const std::vector<int> rows = Intersecting(contentsArea);
    return rows.empty() ? -1 : rows.back();
}

QModelIndex IconGridView::indexAt(const QPoint& point) const
{
    // Set only while mouseMoveEvent hands a drag over empty space to the base.
    if (standIn_)
        return currentIndex();
    const int row = LastHit(QRect(point + Offset(), QSize(1, 1)));
    if (row < 0)
        return QModelIndex();
    const QModelIndex index = IndexOf(row);
    // A hit counts for the whole cell; this second test narrows it to the item's own rectangle, so
    // the gaps between items count as empty space.
    return visualRect(index).contains(point) ? index : QModelIndex();
}

int IconGridView::VisualRow(int row) const
{
    EnsureLayout();
    // Each laid out row is shown, so its number among the shown ones is the row itself.
    return laidOut_ && row >= 0 && row < laidRows_ ? row : -1;
}

// --- scrolling ---

int IconGridView::horizontalOffset() const
{
    const QScrollBar* bar = horizontalScrollBar();
    // Here the bar's value is a number of lines: value 3 at a line step of 120 is an offset of 360
    // pixels. In the other cases the value is in pixels already.
    if (horizontalScrollMode() == ScrollPerItem && !LeftToRight() && laidOut_)
        return std::clamp(bar->value(), 0, arrangement_.Lines()) * arrangement_.LineStep();
    return bar->value();
}

int IconGridView::verticalOffset() const
{
    const QScrollBar* bar = verticalScrollBar();
    if (verticalScrollMode() == ScrollPerItem && LeftToRight() && laidOut_) {
        const int value = bar->value();
        // A value past the last line counts as the top, while horizontalOffset holds such a value
        // to the number of lines.
        if (value > arrangement_.Lines())
            return 0;
        return std::max(value, 0) * arrangement_.LineStep();
    }
    return bar->value();
}

void IconGridView::scrollContentsBy(int dx, int dy)
{
    pressedScroll_.stop(); // the user scrolled first
    if (!laidOut_)
        return;
    // A bar that counts lines moves the contents by whole lines.
    const int lines = arrangement_.Lines();
    const int step = arrangement_.LineStep();
    const auto lineDelta = [&](int value, int delta) {
        const int now = std::clamp(value, 0, lines);
        const int before = std::clamp(now + delta, 0, lines);
        return (before - now) * step;
    };
    // Only the bar across the lines can count lines, so at most one of the two deltas is
    // converted.
    if (horizontalScrollMode() == ScrollPerItem && !LeftToRight() && dx != 0)
        dx = lineDelta(horizontalScrollBar()->value(), dx);
    else if (verticalScrollMode() == ScrollPerItem && LeftToRight() && dy != 0)
        dy = lineDelta(verticalScrollBar()->value(), dy);
    QAbstractItemView::scrollContentsBy(dx, dy);
}

int IconGridView::PageSteps(int viewportLength, int contentsLength) const
{
    const int lines = laidOut_ ? arrangement_.Lines() : 0;
    // When all lines fit, a page of one more than the lines makes UpdateLinesBar's maximum -1,
    // which setRange turns into an empty range. Leaving here with no lines also keeps the division
    // below from a line step of 0.
    if (lines == 0 || contentsLength <= viewportLength)
        return laidOut_ ? lines + 1 : 0;
    return viewportLength / arrangement_.LineStep();
}

void IconGridView::UpdateLinesBar(QScrollBar* bar, int viewportLength, int contentsLength,
                                  bool& takesItemStep)
{
    const int lines = laidOut_ ? arrangement_.Lines() : 0;
    if (lines <= 0) {
        bar->setRange(0, 0);
        return;
    }
    const int pageSteps = PageSteps(viewportLength, contentsLength);
    bar->setSingleStep(1);
    // While this is clear, UpdatePixelBar leaves the bar's single step alone.
    takesItemStep = false;
    bar->setPageStep(pageSteps);
    bar->setRange(0, lines - pageSteps);
}

void IconGridView::UpdatePixelBar(QScrollBar* bar, bool horizontal, int step, bool& takesItemStep)
{
    if (takesItemStep)
        bar->setSingleStep(step);
    bar->setPageStep(horizontal ? viewport()->width() : viewport()->height());
    // With both bars as needed, each decides as if the other were there
    // when the other is wanted, so that they cannot keep each other showing.
    const bool bothAsNeeded = verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded &&
                              horizontalScrollBarPolicy() == Qt::ScrollBarAsNeeded;
    // The room as it is with neither bar showing. The viewport's present size would not do, since
    // it depends on which bars are there now.
    const QSize room = contentsRect().marginsRemoved(viewportMargins()).size();
    bool wanted;
    if (horizontal) {
        // In a room of 400 by 300, contents of 390 by 500 want the vertical bar. If that is 17
        // wide, 383 pixels remain, fewer than 390, so the horizontal bar is wanted too.
        const bool verticalWanted = contents_.height() > room.height();
        wanted =
            contents_.width() > room.width() - (verticalWanted ? verticalScrollBar()->width() : 0);
    } else {
        const bool horizontalWanted = contents_.width() > room.width();
        wanted = contents_.height() >
                 room.height() - (horizontalWanted ? horizontalScrollBar()->height() : 0);
    }
    // An empty range hides a bar that shows as needed. Below, contents smaller than the viewport
    // give a negative maximum, which setRange raises to 0.
    if (bothAsNeeded && !wanted)
        bar->setRange(0, 0);
    else if (horizontal)
        bar->setRange(0, contents_.width() - viewport()->width());
    else
        bar->setRange(0, contents_.height() - viewport()->height());
}

void IconGridView::updateGeometries()
{
    const int rows = model() ? model()->rowCount(rootIndex()) : 0;
    const int columns = model() ? model()->columnCount(rootIndex()) : 0;
    // With nothing to show, or no area to show it in, empty ranges take both bars back to 0.
    if (geometry().isEmpty() || rows <= 0 || columns <= 0) {
        horizontalScrollBar()->setRange(0, 0);
        verticalScrollBar()->setRange(0, 0);
    } else {
        // This can run between Forget and the delayed layout, when the item size that the pixel
        // bars step by is not known.
        if (!itemSizeKnown_)
            MeasureItems(rows);
        // Across the lines a bar may count lines; along them it counts pixels.
        if (horizontalScrollMode() == ScrollPerItem && !LeftToRight())
            UpdateLinesBar(horizontalScrollBar(), viewport()->width(), contents_.width(),
                           hbarTakesItemStep_);
        else
            UpdatePixelBar(horizontalScrollBar(), true, itemSize_.width(), hbarTakesItemStep_);
        if (verticalScrollMode() == ScrollPerItem && LeftToRight())
            UpdateLinesBar(verticalScrollBar(), viewport()->height(), contents_.height(),
                           vbarTakesItemStep_);
        else
            UpdatePixelBar(verticalScrollBar(), false, itemSize_.height(), vbarTakesItemStep_);
    }
    QAbstractItemView::updateGeometries();
}

// Where a bar counting lines (or, along the lines, pixels) goes to show
// `row`: to put it first or last in sight when it lies before or after
// the viewport, else as `hint` asks.
int IconGridView::LinesBarTarget(int row, const QScrollBar* bar, bool before, bool after,
                                 ScrollHint hint, int viewportLength, Qt::Orientation orientation,
                                 int itemExtent) const
{
    // The bar's line, or pixel, no further than the number of items.
    const int value = laidOut_ ? std::clamp(bar->value(), 0, laidRows_) : 0;
    // An item out of sight overrides the hint and goes to the edge it lies beyond. If it is in
    // sight, EnsureVisible leaves the bar at its value below.
    if (before)
        hint = PositionAtTop;
    else if (after)
        hint = PositionAtBottom;
    row = VisualRow(row);
    if (hint == EnsureVisible || row < 0 || !laidOut_)
        return value;
    const Qt::Orientation along = LeftToRight() ? Qt::Horizontal : Qt::Vertical;
    const QRect item = arrangement_.ItemRect(row);
    // Along the lines the bar counts pixels, so the item's own start is the target.
    if (orientation == along)
        return LeftToRight() ? item.x() : item.y();
    const int line = arrangement_.LineOf(row);
    // The lines above that still fit in the viewport with the item.
    const int step = arrangement_.LineStep();
    const int room = viewportLength - itemExtent;
    const int fit = room >= step ? room / step : 0;
    const int first = line - std::min(fit, std::max(0, line - value));
    const int shown = line - first + 1;
    switch (hint) {
    case PositionAtTop:
        return line;
    case PositionAtBottom:
        return line - shown + 1;
    case PositionAtCenter:
        return line - shown / 2;
    default:
        return value;
    }
}

int IconGridView::VerticalTarget(int row, const QRect& rect, ScrollHint hint) const
{
    const QRect area = viewport()->rect();
    const bool above = hint == EnsureVisible && rect.top() < area.top();
    const bool below = hint == EnsureVisible && rect.bottom() > area.bottom();
    const QScrollBar* bar = verticalScrollBar();
    if (verticalScrollMode() == ScrollPerItem)
        return LinesBarTarget(row, bar, above, below, hint, area.height(), Qt::Vertical,
                              rect.height());
    // rect is in viewport coordinates, so the distance to move is added to the bar's value. In a
    // viewport 300 high, an item from 350 to 449 brought to the bottom adds 449 - 300 + 1 = 150
    // and ends up at 200 to 299. The smaller of the two distances is taken so that an item taller
    // than the viewport shows its top.
    int value = bar->value();
    if (hint == PositionAtTop || above)
        value += rect.top();
    else if (hint == PositionAtBottom || below)
        value += std::min(rect.top(), rect.bottom() - area.height() + 1);
    else if (hint == PositionAtCenter)
        value += rect.top() - (area.height() - rect.height()) / 2;
    return value;
}

int IconGridView::HorizontalTarget(int row, const QRect& rect, ScrollHint hint) const
{
    const QRect area = viewport()->rect();
    const bool leftOf = rect.left() < area.left();
    // An item wider than the viewport that already starts at its left edge does not count as
    // beyond the right, or it would be scrolled although no more of it could be shown.
    const bool rightOf = rect.right() > area.right() && rect.left() > area.left();
    const QScrollBar* bar = horizontalScrollBar();
    if (horizontalScrollMode() == ScrollPerItem)
        return LinesBarTarget(row, bar, leftOf, rightOf, hint, area.width(), Qt::Horizontal,
                              rect.width());
    // In pixels the hints for top and bottom have no say across: the bar moves to centre the item
    // or to bring it in from the left or right.
    int value = bar->value();
    if (hint == PositionAtCenter)
        value += rect.left() - (area.width() - rect.width()) / 2;
    else if (leftOf)
        value += rect.left();
    else if (rightOf)
        value += std::min(rect.left(), rect.right() - area.width());
    return value;
}

void IconGridView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    // An invalid index has column -1 and normally leaves here too.
    if (index.parent() != rootIndex() || index.column() != modelColumn())
        return;
    // Runs a pending layout as well, so that the bars have their new ranges before their values
    // are set.
    const QRect rect = visualRect(index);
    if (hint == EnsureVisible && viewport()->rect().contains(rect)) {
        viewport()->update(rect);
        return;
    }
    // rect is from before either bar moves. Scrolling down or up changes neither its left nor its
    // width, so it still serves for the horizontal bar.
    verticalScrollBar()->setValue(VerticalTarget(index.row(), rect, hint));
    horizontalScrollBar()->setValue(HorizontalTarget(index.row(), rect, hint));
}

void IconGridView::wheelEvent(QWheelEvent* event)
{
    const QPoint angle = event->angleDelta();
    // Equal amounts, and events with no angle at all, go to the horizontal bar.
    if (std::abs(angle.y()) <= std::abs(angle.x())) {
        QCoreApplication::sendEvent(horizontalScrollBar(), event);
        return;
    }
    // In columns that do not scroll down, the wheel scrolls across them.
    const QScrollBar* vbar = verticalScrollBar();
    // An empty range at 0 means that all of the contents' height is in sight.
    if (angle.x() == 0 && !LeftToRight() && vbar->minimum() == 0 && vbar->maximum() == 0) {
        // The two axes change places: a wheel step of (0, 120) reaches the horizontal bar as (120,
        // 0).
        const QPoint pixels(event->pixelDelta().y(), event->pixelDelta().x());
        const QPoint angles(angle.y(), angle.x());
        QWheelEvent across(event->position(), event->globalPosition(), pixels, angles,
                           event->buttons(), event->modifiers(), event->phase(), event->inverted(),
                           event->source(), event->pointingDevice());
        QCoreApplication::sendEvent(horizontalScrollBar(), &across);
        // The bar answered a copy, so its answer is carried over to the event that Qt goes on
        // with.
        event->setAccepted(across.isAccepted());
        return;
    }
    QCoreApplication::sendEvent(verticalScrollBar(), event);
}

// --- keyboard ---

int IconGridView::Closest(const QRect& target, const std::vector<int>& rows) const
{
    // Items in line with the target by their centres are as far as their
    // centres are apart across; others by the Manhattan distance.
    int shortest = INT_MAX;
    // Stays -1 for an empty list. StepCursor asks only once it has hits, and PageCursor tests its
    // hits before it uses the answer.
    int closest = -1;
    const QPoint centre = target.center();
    for (int row : rows) {
        const QRect rect = ItemRect(row);
        const QPoint other = rect.center();
        int distance;
        // For a target of 100 by 100 at (0, 0), an item of that size at (0, 120) is 120 away,
        // while one at (120, 120) is in line neither way and 240 away.
        if ((centre.x() >= rect.x() && centre.x() < rect.right()) ||
            (other.x() >= target.x() && other.x() < target.right()))
            distance = std::abs(other.y() - centre.y());
        else if ((centre.y() >= rect.y() && centre.y() < rect.bottom()) ||
                 (other.y() >= target.y() && other.y() < target.bottom()))
            distance = std::abs(other.x() - centre.x());
        else
            distance = (other - centre).manhattanLength();
        // Strictly less, so of equally near items the first in the list wins.
        if (distance < shortest) {
            shortest = distance;
            closest = row;
        }
    }
    return closest;
}

// A step to the neighbouring cell: the cell-sized rectangle moves until it
// meets another item, the nearest of which wins.
QModelIndex IconGridView::StepCursor(CursorAction action, const QModelIndex& current,
                                     const QRect& initial)
{
    const QSize contents = contents_;
    QRect rect = initial;
    if (grid_.isValid())
        rect.setSize(grid_);
    std::vector<int> hits;
    const auto look = [&] {
        hits = Intersecting(rect);
        // The current row would otherwise be the nearest hit at once, and a disabled row must not
        // become current. With such rows taken out the search goes on past them.
        std::erase_if(hits, [&](int row) { return row == current.row() || !Enabled(row); });
    };
    // Each turn moves the rectangle by its own size, and one that leaves the contents ends the
    // search at the current item. Cutting it at an edge does not stall the loop: cut to start at 0
    // and moved left again, it ends at -1. With 7 items at 3 per line, a step down from row 5
    // meets only empty cells and stays there.
    while (hits.empty()) {
        switch (action) {
        case MoveLeft:
            rect.translate(-rect.width(), 0);
            if (rect.right() <= 0)
                return current;
            if (rect.left() < 0)
                rect.setLeft(0);
            break;
        case MoveRight:
            rect.translate(rect.width(), 0);
            if (rect.left() >= contents.width())
                return current;
            if (rect.right() > contents.width())
                rect.setRight(contents.width());
            break;
        case MoveUp:
        case MovePrevious:
            rect.translate(0, -rect.height());
            if (rect.bottom() <= 0)
                return current;
            if (rect.top() < 0)
                rect.setTop(0);
            break;
        default: // down, next
            rect.translate(0, rect.height());
            if (rect.top() >= contents.height())
                return current;
            if (rect.bottom() > contents.height())
                rect.setBottom(contents.height());
            break;
        }
        look();
    }
    // Nearness is measured from where the step began, not from the moved rectangle.
    return IndexOf(Closest(initial, hits));
}

// A page up or down: the nearest item that lies less than a viewport's
// height from the current one, approached a pixel at a time from there.
QModelIndex IconGridView::PageCursor(bool down, const QModelIndex& current, const QRect& initial,
                                     Qt::KeyboardModifiers modifiers)
{
    QRect rect = initial;
    if (grid_.isValid())
        rect.setSize(grid_);
    const int height = viewport()->height();
    // A page no higher than a cell has no room for another line, so it becomes a single step.
    if (rect.height() >= height)
        return moveCursor(down ? MoveDown : MoveUp, modifiers);
    const QSize contents = contents_;
    const QRect here = ItemRect(current.row());
    std::vector<int> hits;
    int found = current.row();
    if (!down) {
        rect.moveTop(rect.top() - height + 1);
        // Close to the top a strip two pixels high at the very edge takes the cell's place, so
        // that the search begins at the first line.
        if (rect.top() < rect.height()) {
            rect.setTop(0);
            rect.setBottom(1);
        }
        while (hits.empty() || ItemRect(found).top() <= here.bottom() - height || rect.top() <= 0) {
            rect.translate(0, 1);
            if (rect.bottom() <= 0)
                return current;
            hits = Intersecting(rect);
            found = Closest(initial, hits);
        }
    } else {
        rect.moveTop(rect.top() + height - 1);
        // The same at the other end, with a strip at the last pixel of the contents.
        if (rect.bottom() > contents.height() - rect.height()) {
            rect.setTop(contents.height() - 1);
            rect.setBottom(contents.height());
        }
        while (hits.empty() || ItemRect(found).bottom() >= height + here.top() ||
               rect.bottom() > contents.height()) {
            rect.translate(0, -1);
            if (rect.top() >= contents.height())
                return current;
            hits = Intersecting(rect);
            found = Closest(initial, hits);
        }
    }
    return IndexOf(found);
}

QModelIndex IconGridView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const int rows = model() ? model()->rowCount(rootIndex()) : 0;
    const QModelIndex current = currentIndex();
    // Without a current item any key goes to the first enabled row; if there is none, the index
    // stays invalid.
    if (!current.isValid()) {
        int row = 0;
        while (row < rows && !Enabled(row))
            ++row;
        return row < rows ? IndexOf(row) : QModelIndex();
    }
    // Along the flow the previous and next rows are the neighbours.
    const bool back =
        LeftToRight() ? action == MoveLeft : (action == MoveUp || action == MovePrevious);
    const bool forth =
        LeftToRight() ? action == MoveRight : (action == MoveDown || action == MoveNext);
    if (back) {
        // The row before is also the neighbour across the turn of a line: from the start of a line
        // this goes to the end of the one above. Disabled rows are passed over, and with none left
        // the current item stays.
        int row = current.row() - 1;
        while (row >= 0 && !Enabled(row))
            --row;
        return row < 0 ? current : IndexOf(row);
    }
    if (forth) {
        int row = current.row() + 1;
        while (row < rows && !Enabled(row))
            ++row;
        return row >= rows ? current : IndexOf(row);
    }

    const int row = RowOf(current);
    QRect initial;
    if (row >= 0) {
        EnsureLayout();
        initial = ItemRect(row);
    }
    // A current item without a place, such as one in another column, gives no start to measure
    // from, so the cursor goes to the first row.
    if (initial.isEmpty())
        return IndexOf(0);
    // The moves along the lines are dealt with above. What reaches StepCursor is up, down,
    // previous and next for rows, and left and right for columns.
    switch (action) {
    case MoveLeft:
    case MoveRight:
    case MoveUp:
    case MovePrevious:
    case MoveDown:
    case MoveNext:
        return StepCursor(action, current, initial);
    case MovePageUp:
        return PageCursor(false, current, initial, modifiers);
    case MovePageDown:
        return PageCursor(true, current, initial, modifiers);
    case MoveHome:
        return IndexOf(0);
    case MoveEnd:
        return IndexOf(laidOut_ ? laidRows_ - 1 : -1);
    }
    return current;
}

// --- selection ---

QItemSelectionModel::SelectionFlags IconGridView::ItemCommand(const QModelIndex& index,
                                                              const QEvent* event) const
{
    return QAbstractItemView::selectionCommand(index, event);
}

QItemSelectionModel::SelectionFlags IconGridView::selectionCommand(const QModelIndex& index,
                                                                   const QEvent* event) const
{
    const QItemSelectionModel::SelectionFlags command =
        ItemCommand(standIn_ ? QModelIndex() : index, event);
    // The position is kept in contents coordinates, so the anchor stays with the contents when
    // they scroll during the drag.
    if (event && event->type() == QEvent::MouseButtonPress) {
        // A press anchors the drag that may follow unless it extends the
        // last selection; a Ctrl+press on an item decides what its drag does.
        if (!(command & QItemSelectionModel::Current))
            pressed_ = static_cast<const QMouseEvent*>(event)->position().toPoint() + Offset();
        // The press has not changed the selection yet when the base asks for its command. A press
        // on a selected item thus makes the drag deselect, one on an unselected item makes it
        // select.
        if (!standIn_ && index.isValid() && Enabled(index.row()) &&
            (command & QItemSelectionModel::Toggle) && selectionModel())
            ctrlDrag_ = selectionModel()->isSelected(index) ? QItemSelectionModel::Deselect
                                                            : QItemSelectionModel::Select;
    }
    return command;
}

// Consecutive rows as one range each, in the order given.
QItemSelection IconGridView::Runs(const std::vector<int>& rows) const
{
    // Rows 3, 4, 5, 9, 8 become the ranges 3 to 5 and 8 to 9: a run grows at either end, and a row
    // that touches neither closes it and begins the next. Fewer ranges keep the selection quick to
    // work with.
    QItemSelection selection;
    int top = -1, bottom = -1;
    for (int row : rows) {
        if (top < 0) {
            top = bottom = row;
        } else if (row == top - 1) {
            top = row;
        } else if (row == bottom + 1) {
            bottom = row;
        } else {
            selection.select(IndexOf(top), IndexOf(bottom));
            top = bottom = row;
        }
    }
    // The last run is still open when the rows end.
    if (top >= 0)
        selection.select(IndexOf(top), IndexOf(bottom));
    return selection;
}

void IconGridView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command)
{
    if (!selectionModel())
        return;
    // Beyond the contents there is nothing to select.
    const int width = std::max(contents_.width(), viewport()->width());
    const int height = std::max(contents_.height(), viewport()->height());
    if (!QRect(0, 0, width, height).intersects(rect))
        return;
    const QPoint offset = Offset();
    QItemSelection selection;
    // The form of the rectangle and the state tell the three cases apart, so a caller that means
    // the rubber band has to set DragSelectingState first.
    if (rect.width() == 1 && rect.height() == 1) {
        // A press: the item under it.
        const int row = LastHit(rect.translated(offset));
        if (row >= 0 && Enabled(row))
            selection.select(IndexOf(row), IndexOf(row));
    } else if (state() == DragSelectingState) {
        // The rubber band: every item whose cell it touches.
        selection = Runs(Intersecting(rect.translated(offset)));
    } else {
        // Shift+click or Shift+key: every row from one corner's item to the
        // other's, which in a grid of lines are the rows between them.
        const int first = LastHit(QRect(rect.topLeft() + offset, QSize(1, 1)));
        const int last = LastHit(QRect(rect.bottomRight() + offset, QSize(1, 1)));
        // Both corners have to meet an enabled item, or nothing is added. The order of the corners
        // does not matter: items 7 and 3 select rows 3 to 7.
        if (first >= 0 && last >= 0 && Enabled(first) && Enabled(last))
            selection.select(IndexOf(std::min(first, last)), IndexOf(std::max(first, last)));
    }
    // An empty selection is passed on as well, since a command that clears has to take back the
    // old one.
    selectionModel()->select(selection, command);
}

void IconGridView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    // The event is made only when an assistive tool is listening and the view has the focus.
    // VisualRow runs a pending layout first, so the child number belongs to the new rows.
    if (QAccessible::isActive() && current.isValid() && hasFocus()) {
        QAccessibleEvent event(this, QAccessible::Focus);
        event.setChild(VisualRow(current.row()));
        QAccessible::updateAccessibility(&event);
    }
    QAbstractItemView::currentChanged(current, previous);
}

void IconGridView::selectionChanged(const QItemSelection& selected,
                                    const QItemSelection& deselected)
{
    if (QAccessible::isActive()) {
        // The first item of each change, as the list view tells it.
        const auto tell = [this](const QItemSelection& change, QAccessible::Event type) {
            for (const QItemSelectionRange& range : change) {
                if (!range.isValid())
                    continue;
                QAccessibleEvent event(this, type);
                event.setChild(VisualRow(range.top()));
                QAccessible::updateAccessibility(&event);
                // Leaves the lambda only: one event per change, however many ranges it has.
                return;
            }
        };
        tell(selected, QAccessible::SelectionAdd);
        tell(deselected, QAccessible::SelectionRemove);
    }
    QAbstractItemView::selectionChanged(selected, deselected);
}

// --- mouse ---

bool IconGridView::ShouldAutoScroll(const QPoint& pos) const
{
    if (!hasAutoScroll())
        return false;
    const QRect area = viewport()->rect();
    const int margin = autoScrollMargin();
    // With a margin of 16, a y of 10 is near enough to scroll. A position outside the viewport
    // gives a negative distance and counts as well.
    return pos.y() - area.top() < margin || area.bottom() - pos.y() < margin ||
           pos.x() - area.left() < margin || area.right() - pos.x() < margin;
}

// The item view itself would scroll to a pressed item later by a timer of
// its own, which the list view stops when the user scrolls; this view
// keeps that timer itself so that it can.
void IconGridView::mousePressEvent(QMouseEvent* event)
{
    pressedScroll_.stop();
    const QModelIndex index = indexAt(event->position().toPoint());
    const bool pressesItem = selectionModel() && state() != EditingState;
    if (pressesItem)
        pressedItem_ = index;
    const bool autoScroll = hasAutoScroll();
    // Switched off for the base call only, so that the base starts no scroll of its own; the
    // setting has to be back before anything else reads it.
    setAutoScroll(false);
    QAbstractItemView::mousePressEvent(event);
    setAutoScroll(autoScroll);
    // The wait is longer than a double click may take, so the item does not move between the two
    // clicks: with an interval of 400 milliseconds it scrolls after 500.
    if (autoScroll && pressesItem && index.isValid() && Enabled(index.row()))
        pressedScroll_.start(QApplication::doubleClickInterval() + 100, this);
}

void IconGridView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    // Worked out before the base call, which treats a double click on another item as a new press.
    // That changes pressedItem_ and starts the timer again, and such a scroll has to stay pending.
    const bool onPressed = index.isValid() && Enabled(index.row()) && index == pressedItem_;
    QAbstractItemView::mouseDoubleClickEvent(event);
    if (onPressed)
        pressedScroll_.stop();
}

void IconGridView::keyPressEvent(QKeyEvent* event)
{
    // The key may move the current item and scroll by itself; the scroll left over from a press
    // must not follow it.
    pressedScroll_.stop();
    QAbstractItemView::keyPressEvent(event);
}

void IconGridView::timerEvent(QTimerEvent* event)
{
    // The base has timers of its own, among them the one for the delayed layout, so other timers
    // have to reach it.
    if (event->timerId() != pressedScroll_.timerId()) {
        QAbstractItemView::timerEvent(event);
        return;
    }
    // The timer would fire again and again until stopped; one scroll per press is wanted, and only
    // if the pressed item is still the current one.
    pressedScroll_.stop();
    if (pressedItem_.isValid() && pressedItem_ == currentIndex())
        scrollTo(currentIndex());
}

void IconGridView::mouseMoveEvent(QMouseEvent* event)
{
    if (!isVisible())
        return;
    const QPoint pos = event->position().toPoint();
    // Asked before standIn_ is set, after which indexAt would answer with the current item.
    const QModelIndex under = indexAt(pos);
    // With the rubber band a drag selects over empty space as well, where
    // the item view alone would stop. The item view is then shown the
    // current item under the mouse, which it neither makes current again
    // nor passes on as the item of the selection command; it then selects
    // and scrolls at the edges as over any item.
    const bool overEmpty =
        rubberBand_ && !under.isValid() && (event->buttons() & Qt::LeftButton) && selectionModel();
    // Holds for the base call alone, through indexAt and selectionCommand. Without a current item
    // nothing can stand in, and the block below makes the selection itself.
    standIn_ = overEmpty && currentIndex().isValid();
    QAbstractItemView::mouseMoveEvent(event);
    standIn_ = false;
    hover_ = under;
    const State now = state();
    if (overEmpty && !currentIndex().isValid() && now != DraggingState && now != EditingState &&
        now != ExpandingState && now != CollapsingState) {
        // Set before setSelection, which takes its rubber band branch by this state.
        setState(DragSelectingState);
        QItemSelectionModel::SelectionFlags command = selectionCommand(under, event);
        // Each mouse move selects the whole band again, so toggling would flip the same items back
        // and forth. The choice made at the press is put in its place and gives the same result
        // every time.
        if (ctrlDrag_ != QItemSelectionModel::NoUpdate &&
            command.testFlag(QItemSelectionModel::Toggle)) {
            command &= ~QItemSelectionModel::Toggle;
            command |= ctrlDrag_;
        }
        // The anchor goes back from contents to viewport coordinates. A drag up or to the left
        // makes the rectangle inside out, which Intersecting puts right. With single selection
        // only the pixel under the mouse counts.
        const QPoint from = selectionMode() != SingleSelection ? pressed_ - Offset() : pos;
        setSelection(QRect(from, pos), command);
        if (ShouldAutoScroll(pos))
            startAutoScroll();
    }
    const bool multi = selectionMode() != SingleSelection && selectionMode() != NoSelection;
    if (rubberBand_ && state() == DragSelectingState && multi) {
        // The band is kept in contents coordinates, so it grows with the contents when a drag
        // scrolls them.
        const QRect band = QRect(pressed_, pos + Offset()).normalized();
        // Old and new band together, so that the edges of the old one are wiped where the band has
        // shrunk.
        viewport()->update(band.united(band_).translated(-Offset()));
        band_ = band;
    }
}

void IconGridView::mouseReleaseEvent(QMouseEvent* event)
{
    QAbstractItemView::mouseReleaseEvent(event);
    // The choice belongs to one drag; the next press with Ctrl makes its own.
    ctrlDrag_ = QItemSelectionModel::NoUpdate;
    // paintEvent draws the band as long as it is valid, so it is cleared here and its last place
    // painted afresh.
    if (rubberBand_ && band_.isValid()) {
        viewport()->update(band_.translated(-Offset()));
        band_ = QRect();
    }
}

bool IconGridView::viewportEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
        // Kept for paintEvent, which marks this item as under the mouse; the event itself still
        // goes to the base below.
        hover_ = indexAt(static_cast<QHoverEvent*>(event)->position().toPoint());
        break;
    case QEvent::HoverLeave:
    case QEvent::Leave:
        hover_ = QModelIndex();
        break;
    default:
        break;
    }
    return QAbstractItemView::viewportEvent(event);
}

// --- painting ---

void IconGridView::initViewItemOption(QStyleOptionViewItem* option) const
{
    QAbstractItemView::initViewItemOption(option);
    // Without an icon size of its own the view takes the one the style has for lists.
    if (!iconSize().isValid()) {
        const int size = style()->pixelMetric(QStyle::PM_ListViewIconSize, nullptr, this);
        option->decorationSize = QSize(size, size);
    }
    option->decorationPosition = QStyleOptionViewItem::Left;
    // The cell's size is what MeasureItems shows the delegate; paintEvent puts each item's own
    // rectangle in its place.
    if (grid_.isValid())
        option->rect.setSize(grid_);
}

void IconGridView::paintEvent(QPaintEvent* event)
{
    if (!itemDelegate())
        return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    QStylePainter painter(viewport());
    // Only the items whose cells meet the exposed part, from the last layout.
    const std::vector<int> rows =
        laidOut_ ? arrangement_.Intersecting(event->rect().translated(Offset()))
                 : std::vector<int>();
    const QModelIndex current = currentIndex();
    const QItemSelectionModel* selection = selectionModel();
    const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
    // One option serves all items, so each item starts again from this state and no flag of the
    // item before is left over.
    const QStyle::State state = option.state;
    const bool enabled = state & QStyle::State_Enabled;
    const State viewState = this->state();
    // An item is no longer across than the viewport or the contents.
    const int longest = LeftToRight() ? std::max(viewport()->height(), contents_.height())
                                      : std::max(viewport()->width(), contents_.width());
    for (int row : rows) {
        const QModelIndex index = IndexOf(row);
        if (!index.isValid())
            continue;
        option.rect = visualRect(index);
        if (LeftToRight())
            option.rect.setHeight(std::min(longest, option.rect.height()));
        else
            option.rect.setWidth(std::min(longest, option.rect.width()));
        option.state = state;
        if (selection && selection->isSelected(index))
            option.state |= QStyle::State_Selected;
        // In a disabled view the items keep the state and colours of the view; only in an enabled
        // one can single items differ.
        if (enabled) {
            QPalette::ColorGroup group = QPalette::Normal;
            if (!(model()->flags(index) & Qt::ItemIsEnabled)) {
                option.state &= ~QStyle::State_Enabled;
                group = QPalette::Disabled;
            }
            // Set for enabled items too, or the colours of a disabled item would stay in the
            // option for the ones after it.
            option.palette.setCurrentColorGroup(group);
        }
        if (focus && current == index) {
            option.state |= QStyle::State_HasFocus;
            if (viewState == EditingState)
                option.state |= QStyle::State_Editing;
        }
        option.state.setFlag(QStyle::State_MouseOver, index == hover_);
        if (alternatingRowColors()) {
            // Odd rows get the second colour. The flag follows the row number, not the line, so
            // with an even number of items per line whole columns share a colour.
            option.features.setFlag(QStyleOptionViewItem::Alternate, row & 1);
            // A copy without the selected state, so that the row background is drawn plain while
            // the delegate still gets the selection.
            QStyleOptionViewItem background(option);
            background.state &= ~QStyle::State_Selected;
            painter.drawPrimitive(QStyle::PE_PanelItemViewRow, background);
        }
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }
    if (rubberBand_ && band_.isValid()) {
        QStyleOptionRubberBand band;
        band.initFrom(this);
        band.shape = QRubberBand::Rectangle;
        band.opaque = false;
        // Back to viewport coordinates, and cut 16 pixels outside the viewport: a band over a long
        // list is not drawn at full length, and the cut edges stay out of sight.
        band.rect =
            band_.translated(-Offset()).intersected(viewport()->rect().adjusted(-16, -16, 16, 16));
        painter.save();
        painter.drawControl(QStyle::CE_RubberBand, band);
        painter.restore();
    }
}

} // namespace karvel
