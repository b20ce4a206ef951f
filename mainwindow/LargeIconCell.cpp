/*
 * Measures, wraps and paints one icon cell without keeping state between calls. ItemSize is the
 * base measure: Grid adds the gap to it, and the caption's wrapping width is what it leaves inside
 * the margins. Paint lays picture, highlight, caption and focus frame over one another in that
 * order and then restores the painter.
 */
#include "mainwindow/LargeIconCell.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTextLayout>
#include <algorithm>

namespace karvel::LargeIconCell {
namespace {

// Room between neighbouring cells, between the picture and the caption, and
// around the caption inside its highlight.
constexpr int CellGap = 4;
constexpr int PictureGap = 2;
constexpr int CaptionMargin = 2;
constexpr int CaptionLineCount = 2;

// Taken from the font, whereas Paint places the text by the option's rectangle; the two widths
// agree as long as that rectangle is as wide as ItemSize says.
int CaptionWidth(const QFont& font)
{
    return ItemSize(font).width() - 2 * CaptionMargin;
}

} // namespace

QSize Grid(const QFont& font)
{
    return ItemSize(font) + QSize(CellGap, CellGap);
}

QSize ItemSize(const QFont& font)
{
    const QFontMetrics fm(font);
    // About twelve average characters across, as a desktop's icon grid; as
    // high as the picture and two lines of caption in their highlight.
    const int width = std::max(76, fm.averageCharWidth() * 12) - CellGap;
    // With a font 16 pixels high this is 32 + 2 + 2 * 16 + 4 = 70, and Grid steps 74 down.
    const int height =
        PictureSize + PictureGap + CaptionLineCount * fm.height() + 2 * CaptionMargin;
    return QSize(width, height);
}

QStringList CaptionLines(const QString& caption, const QFont& font, int width)
{
    if (caption.isEmpty() || width <= 0)
        return {};
    const QFontMetrics fm(font);
    QTextLayout layout(caption, font);
    QTextOption wrap;
    // Breaks between words where it can, but inside a word that is wider than the whole line.
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(wrap);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    first.setLineWidth(width);
    // Only the first line is laid out. Everything from here on is handled as one string, which
    // elidedText shortens if it is too wide, so there are never more than two lines.
    const int secondStart = first.textStart() + first.textLength();
    layout.endLayout();
    // The blank a line was broken at belongs to neither line.
    QStringList lines{caption.left(secondStart).trimmed()};
    const QString rest = caption.mid(secondStart).trimmed();
    if (!rest.isEmpty())
        lines.append(fm.elidedText(rest, Qt::ElideRight, width));
    return lines;
}

void Paint(QPainter* painter, const QStyleOptionViewItem& option, const QWidget* widget)
{
    QStyle* style = widget ? widget->style() : QApplication::style();
    const QRect cell = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    const bool enabled = option.state & QStyle::State_Enabled;
    const bool active = option.state & QStyle::State_Active;
    const QPalette::ColorGroup group =
        !enabled ? QPalette::Disabled : (active ? QPalette::Active : QPalette::Inactive);

    painter->save();
    painter->setClipRect(cell);

    const QRect picture(cell.left() + (cell.width() - PictureSize) / 2, cell.top(), PictureSize,
                        PictureSize);
    option.icon.paint(painter, picture, Qt::AlignCenter,
                      selected ? QIcon::Selected : (enabled ? QIcon::Normal : QIcon::Disabled));

    const QFontMetrics fm(option.font);
    const QStringList lines = CaptionLines(option.text, option.font, CaptionWidth(option.font));
    int textWidth = 0;
    for (const QString& line : lines)
        textWidth = std::max(textWidth, fm.horizontalAdvance(line));
    // An empty caption still shows a small highlight when selected.
    textWidth = std::max(textWidth, fm.averageCharWidth());
    // An empty caption yields no lines, yet its highlight and focus frame keep the height of one.
    const int lineCount = std::max<int>(1, static_cast<int>(lines.size()));
    const int boxWidth = std::min(cell.width(), textWidth + 2 * CaptionMargin);
    // QRect's bottom() is the last row inside the rectangle, hence the + 1: in a cell with its top
    // at 0 the picture ends at row 31 and the caption box starts at 34.
    const QRect caption(cell.left() + (cell.width() - boxWidth) / 2,
                        picture.bottom() + 1 + PictureGap, boxWidth,
                        lineCount * fm.height() + 2 * CaptionMargin);

    if (selected)
        painter->fillRect(caption, option.palette.brush(group, QPalette::Highlight));
    painter->setFont(option.font);
    painter->setPen(
        option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    // Each line is centred in the cell's full inner width, not in the box, which is centred in the
    // same cell; so a shorter second line sits under the middle of the first.
    QRect line(cell.left() + CaptionMargin, caption.top() + CaptionMargin,
               cell.width() - 2 * CaptionMargin, fm.height());
    for (const QString& text : lines) {
        painter->drawText(line, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, text);
        line.translate(0, fm.height());
    }

    if (option.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        // Copies the part common to all style options, including the rectangle of the whole cell,
        // so the caption's rectangle must be set after it.
        focus.QStyleOption::operator=(option);
        focus.rect = caption;
        focus.backgroundColor =
            option.palette.color(group, selected ? QPalette::Highlight : QPalette::Window);
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
    }
    painter->restore();
}

} // namespace karvel::LargeIconCell
