/*
 * Gives both faces of a combo box to one drawing function: a delegate paints the rows of the open
 * list, and an event filter takes over the painting of the closed box. Each sets colours and font
 * first and then calls the drawer with a rectangle and a row number, so an entry looks alike in
 * both places. The box is the parent of both helpers, which therefore die with it.
 */
#include "mainwindow/JumpBox.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QPainter>
#include <QStylePainter>
#include <QStyledItemDelegate>

namespace karvel {
namespace {

void PrepareColours(QPainter* painter, const QPalette& palette, bool highlighted)
{
    // Sets the background brush but fills nothing; a drawer that wants the highlight behind its
    // entry has to erase the rectangle itself.
    painter->setBackground(highlighted ? palette.highlight() : palette.base());
    painter->setPen(highlighted ? palette.highlightedText().color() : palette.text().color());
}

// The entries of the open list.
class EntryDelegate : public QStyledItemDelegate
{
public:
    EntryDelegate(EntryDrawer draw, int height, QObject* parent)
        : QStyledItemDelegate(parent), draw_(std::move(draw)), height_(height)
    {
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        painter->save();
        const bool highlighted = option.state & QStyle::State_Selected;
        PrepareColours(painter, option.palette, highlighted);
        painter->setFont(option.font);
        draw_(painter, option.rect, index.row(), highlighted);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Only the height is replaced; the width still comes from the entry's own data.
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(height_);
        return size;
    }

private:
    EntryDrawer draw_;
    int height_;
};

// The closed box: the style draws the frame and the arrow, the drawer the
// shown entry.
class ClosedBoxPainter : public QObject
{
public:
    ClosedBoxPainter(QComboBox* box, EntryDrawer draw)
        : QObject(box), box_(box), draw_(std::move(draw))
    {
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != box_ || event->type() != QEvent::Paint)
            return false;
        QStylePainter painter(box_);
        QStyleOptionComboBox option;
        option.initFrom(box_);
        option.editable = false;
        option.frame = true;
        option.subControls = QStyle::SC_All;
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        const int index = box_->currentIndex();
        // With no current entry the index is -1, and just the frame and arrow are drawn.
        if (index >= 0) {
            const QRect field = box_->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                              QStyle::SC_ComboBoxEditField, box_);
            const bool highlighted = box_->hasFocus();
            PrepareColours(&painter, box_->palette(), highlighted);
            painter.setFont(box_->font());
            draw_(&painter, field, index, highlighted);
        }
        // Swallows the paint event; otherwise the box would paint itself over this drawing.
        return true;
    }

private:
    QComboBox* box_;
    EntryDrawer draw_;
};

} // namespace

void MakeOwnerDrawn(QComboBox* box, EntryDrawer draw, int entryHeight)
{
    // The drawer is copied here and moved only in the next statement, so these two must keep their
    // order.
    box->setItemDelegate(new EntryDelegate(draw, entryHeight, box));
    box->installEventFilter(new ClosedBoxPainter(box, std::move(draw)));
}

} // namespace karvel
