#pragma once
// One item of the large-icon style. Every cell has the same size, worked out
// from the font alone, so that laying out a million items asks none of them
// for its size: the picture stands centred at the top, the caption below it
// wraps within the cell on at most two lines, and a longer caption ends the
// second line with an ellipsis. The highlight covers the caption only and so
// stays inside the item's own cell.
#include <QSize>
#include <QStringList>

class QFont;
class QPainter;
class QStyleOptionViewItem;
class QWidget;

namespace karvel::LargeIconCell {

inline constexpr int PictureSize = 32;

// The step from one cell to the next, across and down.
QSize Grid(const QFont& font);
// An item's own rectangle: the grid cell less a gap to its neighbours.
QSize ItemSize(const QFont& font);
// The caption as drawn into a cell `width` pixels wide: one or two lines,
// each no wider than `width`; a second line that would not hold the rest
// ends with an ellipsis.
QStringList CaptionLines(const QString& caption, const QFont& font, int width);
// Paints the item whose option is filled in (text, icon, state, font) into
// option.rect.
void Paint(QPainter* painter, const QStyleOptionViewItem& option, const QWidget* widget);

} // namespace karvel::LargeIconCell
