#pragma once
// Where the items of the icon styles stand, worked out from a few numbers
// instead of a table with an entry per item: every item has the size of the
// first, and the items follow each other in cells of one size, along lines
// (rows from the left for the icon styles, columns from the top for the
// list) that wrap at the edge of the room they were arranged in.
//
// The numbers are those Qt's list view arrives at by walking all items: a
// line holds as many cells as fit with room to spare at its end; when not
// even one fits, the first line stays empty and every item gets a line of
// its own. What a point or rectangle meets counts each item as far as the
// next one, and the last of a line as far as the end of its line's cells.
#include <QRect>
#include <QSize>
#include <vector>

namespace karvel {

class GridArrangement
{
public:
    GridArrangement() = default;
    // `count` items of `item` size in cells of `grid` size, along lines
    // across (leftToRight) or down, in room of `room` pixels.
    GridArrangement(bool leftToRight, QSize grid, QSize item, int count, QSize room);

    int Count() const { return count_; }
    int PerLine() const { return perLine_; }
    int Lines() const;
    QSize Contents() const { return contents_; }
    QSize Grid() const { return grid_; }
    QSize ItemSize() const { return item_; }

    // The line a row stands in, and where each line starts.
    int LineOf(int row) const;
    // The distance between neighbouring lines, and between neighbours in one.
    int LineStep() const { return leftToRight_ ? grid_.height() : grid_.width(); }
    int FlowStep() const { return leftToRight_ ? grid_.width() : grid_.height(); }

    // An item's own rectangle and its cell, in contents coordinates.
    QRect ItemRect(int row) const;
    QRect CellRect(int row) const { return QRect(ItemRect(row).topLeft(), grid_); }

    // The rows whose cells `area` meets, line by line, each line from its start.
    std::vector<int> Intersecting(const QRect& area) const;

private:
    int FirstOfLine(int line) const;
    int LastOfLine(int line) const;

    bool leftToRight_ = true;
    QSize grid_;
    QSize item_;
    int count_ = 0;
    int perLine_ = 0;
    QSize contents_;
};

} // namespace karvel
