/*
 * Places a number of equal cells in lines by arithmetic alone. The constructor derives the cells
 * per line and the contents size once; later answers go from a row to its line and its place
 * there, or from an area back to rows. Without items or with a grid that is not positive, count_
 * stays 0 and there are no lines.
 */
#include "mainwindow/GridArrangement.h"

#include <algorithm>

namespace karvel {

GridArrangement::GridArrangement(bool leftToRight, QSize grid, QSize item, int count, QSize room)
    : leftToRight_(leftToRight), grid_(grid), item_(item)
{
    if (count <= 0 || grid.width() <= 0 || grid.height() <= 0)
        return;
    count_ = count;
    // A cell is placed while its end stays short of the room's end.
    const int roomAlong = leftToRight ? room.width() : room.height();
    // The - 1 makes the limit strict: at a step of 100 a room of 300 holds (300 - 1) / 100 = 2
    // cells, a room of 301 holds 3.
    perLine_ = roomAlong > 0 ? (roomAlong - 1) / FlowStep() : 0;
    const int lines = Lines();
    // One line is as long as its items; more reach to the room's last pixel.
    const int along = lines == 1 ? count * FlowStep() : roomAlong - 1;
    const int across = lines * LineStep();
    contents_ = leftToRight ? QSize(along, across) : QSize(across, along);
}

int GridArrangement::Lines() const
{
    if (count_ == 0)
        return 0;
    return perLine_ > 0 ? (count_ + perLine_ - 1) / perLine_ : count_ + 1;
}

int GridArrangement::LineOf(int row) const
{
    return perLine_ > 0 ? row / perLine_ : row + 1;
}

int GridArrangement::FirstOfLine(int line) const
{
    return perLine_ > 0 ? line * perLine_ : std::max(0, line - 1);
}

int GridArrangement::LastOfLine(int line) const
{
    return perLine_ > 0 ? std::min(count_, (line + 1) * perLine_) - 1 : line - 1;
}

QRect GridArrangement::ItemRect(int row) const
{
    const int line = LineOf(row);
    const int place = row - FirstOfLine(line);
    if (leftToRight_)
        return QRect(place * grid_.width(), line * grid_.height(), item_.width(), item_.height());
    // Down the columns every item is as wide as its column.
    return QRect(line * grid_.width(), place * grid_.height(), grid_.width(), item_.height());
}

std::vector<int> GridArrangement::Intersecting(const QRect& area) const
{
    std::vector<int> rows;
    if (count_ == 0)
        return rows;
    const QRect a = area.normalized();
    const int acrossFrom = leftToRight_ ? a.top() : a.left();
    const int acrossTo = leftToRight_ ? a.bottom() : a.right();
    const int alongFrom = leftToRight_ ? a.left() : a.top();
    const int alongTo = leftToRight_ ? a.right() : a.bottom();
    const int lines = Lines();
    const int lineStep = LineStep();
    const int flowStep = FlowStep();
    // Space before the first line or cell belongs to it.
    int line = acrossFrom < 0 ? 0 : std::min(lines, acrossFrom / lineStep);
    // The products are widened so that a long list cannot overflow int.
    for (; line < lines && static_cast<long long>(line) * lineStep <= acrossTo; ++line) {
        const int first = FirstOfLine(line);
        const int last = LastOfLine(line);
        if (last < first)
            continue;
        const long long lineEnd = static_cast<long long>(last - first + 1) * flowStep;
        if (lineEnd < alongFrom)
            continue;
        const int skip = alongFrom < 0 ? 0 : std::min(alongFrom / flowStep, last - first);
        for (int row = first + skip;
             row <= last && static_cast<long long>(row - first) * flowStep <= alongTo; ++row)
            rows.push_back(row);
    }
    return rows;
}

} // namespace karvel
