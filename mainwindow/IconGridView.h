#pragma once
// The view of the icon styles (large icons, small icons, list): items of one
// size in the cells of a grid, in rows from the top left (flow LeftToRight)
// or in columns (TopToBottom), wrapping at the edge of the view. It looks,
// scrolls and answers the mouse and the keyboard as a QListView in list mode
// with that grid, static items and uniform item sizes, but it keeps no table
// of the items: the place of each follows from its row, the grid and the
// number of items a line held when the items were last laid out
// (GridArrangement). Laying out a million items, after a reset, a sort or a
// change of style, costs what laying out one does.
//
// The rules of QListView that stay: with ResizeMode Fixed a resize keeps the
// lines as they are until the next layout (doItemsLayout, a reset, rows that
// come or go, a changed item, a changed property); with Adjust a resize that
// changes the room along the lines lays them out again. A scroll bar across
// the lines moves line by line when its scroll mode is per item.
#include "mainwindow/GridArrangement.h"

#include <QAbstractItemView>
#include <QBasicTimer>
#include <QListView>

namespace karvel {

class IconGridView : public QAbstractItemView
{
    Q_OBJECT

public:
    explicit IconGridView(QWidget* parent = nullptr);

    void setFlow(QListView::Flow flow);
    QListView::Flow flow() const { return flow_; }
    void setResizeMode(QListView::ResizeMode mode) { resizeMode_ = mode; }
    QListView::ResizeMode resizeMode() const { return resizeMode_; }
    void setGridSize(const QSize& size);
    QSize gridSize() const { return grid_; }
    void setSelectionRectVisible(bool visible) { rubberBand_ = visible; }
    bool isSelectionRectVisible() const { return rubberBand_; }
    // What this view always is, in QListView's terms.
    bool isWrapping() const { return true; }
    bool wordWrap() const { return false; }
    QListView::ViewMode viewMode() const { return QListView::ListMode; }
    QListView::Movement movement() const { return QListView::Static; }
    bool uniformItemSizes() const { return true; }
    int spacing() const { return 0; }
    int modelColumn() const { return 0; }

    // The arrangement of the last layout.
    const GridArrangement& Arrangement() const { return arrangement_; }

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;
    void doItemsLayout() override;
    void reset() override;

protected:
    // The selection command of a mouse or key event; the view notes from it
    // where a press started, as QAbstractItemView does.
    virtual QItemSelectionModel::SelectionFlags ItemCommand(const QModelIndex& index,
                                                            const QEvent* event) const;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const final;

    int horizontalOffset() const override;
    int verticalOffset() const override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    // A change of the selection repaints the part in sight, whatever the
    // selection's shape: a scattered one holds a range per contact.
    QRegion visualRegionForSelection(const QItemSelection&) const override
    {
        return QRegion(viewport()->rect());
    }
    bool isIndexHidden(const QModelIndex&) const override { return false; }
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void initViewItemOption(QStyleOptionViewItem* option) const override;

    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override;

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    bool LeftToRight() const { return flow_ == QListView::LeftToRight; }
    // The layout that was postponed to the next question, done now.
    void EnsureLayout() const;
    // The layout's results are gone until the next layout, as after a reset.
    void Forget();
    QRect LayoutRoom() const;
    void MeasureItems(int rows);
    int RowOf(const QModelIndex& index) const;
    QModelIndex IndexOf(int row) const;
    bool Enabled(int row) const;
    // An item's rectangle in contents coordinates; (-1,-1 0x0) when the
    // last layout did not place it.
    QRect ItemRect(int row) const;
    QPoint Offset() const { return QPoint(horizontalOffset(), verticalOffset()); }
    // The rows whose cells meet a contents rectangle, after the postponed layout.
    std::vector<int> Intersecting(const QRect& contentsArea) const;
    int LastHit(const QRect& contentsArea) const;
    int Closest(const QRect& target, const std::vector<int>& rows) const;
    QItemSelection Runs(const std::vector<int>& rows) const;
    int VisualRow(int row) const;
    int LinesBarTarget(int row, const QScrollBar* bar, bool before, bool after, ScrollHint hint,
                       int viewportLength, Qt::Orientation orientation, int itemExtent) const;
    int VerticalTarget(int row, const QRect& rect, ScrollHint hint) const;
    int HorizontalTarget(int row, const QRect& rect, ScrollHint hint) const;
    int PageSteps(int viewportLength, int contentsLength) const;
    void UpdateLinesBar(QScrollBar* bar, int viewportLength, int contentsLength,
                        bool& takesItemStep);
    void UpdatePixelBar(QScrollBar* bar, bool horizontal, int step, bool& takesItemStep);
    QModelIndex PageCursor(bool down, const QModelIndex& current, const QRect& initial,
                           Qt::KeyboardModifiers modifiers);
    QModelIndex StepCursor(CursorAction action, const QModelIndex& current, const QRect& initial);
    bool ShouldAutoScroll(const QPoint& pos) const;

    QListView::Flow flow_ = QListView::LeftToRight;
    QListView::ResizeMode resizeMode_ = QListView::Fixed;
    QSize grid_;
    bool rubberBand_ = false;

    GridArrangement arrangement_;
    bool laidOut_ = false;
    int laidRows_ = 0; // rows of the last layout that placed items
    QSize contents_;
    QSize itemSize_;
    bool itemSizeKnown_ = false;
    // Each scroll bar takes the item size as its single step until the per
    // item mode has set it to one line, as QListView's bars do.
    bool hbarTakesItemStep_ = true;
    bool vbarTakesItemStep_ = true;

    // Mouse state: where the press that anchors a drag was (contents
    // coordinates), the Ctrl+drag's direction, the rubber band.
    mutable QPoint pressed_;
    mutable QItemSelectionModel::SelectionFlags ctrlDrag_ = QItemSelectionModel::NoUpdate;
    QRect band_;
    // A pressed item is scrolled into sight a little later, unless the user
    // double-clicks, scrolls or types first.
    QBasicTimer pressedScroll_;
    QPersistentModelIndex pressedItem_;
    bool standIn_ = false; // the current item stands in for empty space under a drag
    QPersistentModelIndex hover_;
};

} // namespace karvel
