#include "editor/CategoryComboBox.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QStyledItemDelegate>

namespace karvel {
namespace {

// Hands the drawing of each list entry to the combo box's owner.
class EntryDelegate final : public QStyledItemDelegate
{
public:
    explicit EntryDelegate(CategoryComboBox& box) : QStyledItemDelegate(&box), box_(box) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        painter->save();
        box_.DrawItem(*painter, index.row(), option.rect,
                      option.state.testFlag(QStyle::State_Selected));
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width() + 24,
                CategoryComboBox::ItemHeight};
    }

private:
    CategoryComboBox& box_;
};

} // namespace

CategoryComboBox::CategoryComboBox(QWidget* parent) : QComboBox(parent)
{
    setItemDelegate(new EntryDelegate(*this));
}

void CategoryComboBox::DrawItem(QPainter& painter, int index, const QRect& rect,
                                bool selected) const
{
    if (draw_)
        draw_(painter, index, rect, selected);
}

void CategoryComboBox::paintEvent(QPaintEvent*)
{
    // The frame and the arrow come from the style; the chosen entry itself is
    // drawn like the entries of the list, highlighted while the box has focus.
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText.clear();
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    if (currentIndex() < 0)
        return;
    QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    QRect entry(field.left(), field.top() + (field.height() - ItemHeight) / 2, field.width(),
                ItemHeight);
    painter.save();
    painter.setClipRect(field);
    DrawItem(painter, currentIndex(), entry, hasFocus());
    painter.restore();
}

} // namespace karvel
