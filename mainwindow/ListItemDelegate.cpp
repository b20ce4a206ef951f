/*
 * Draws an item as selected by its contact's mark and measures it with the view's own picture
 * size.
 */
#include "mainwindow/ListItemDelegate.h"

#include "mainwindow/ContactListModel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QStyle>

namespace karvel {

void ListItemDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // Sets or clears the flag, so it has to follow the base call that fills the option.
    option->state.setFlag(QStyle::State_Selected,
                          index.data(ContactListModel::SelectedRole).toBool());
}

QSize ListItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem item(option);
    initStyleOption(&item, index);
    // Only ever shrinks: a 48 by 48 picture in a view with 16 by 16 icons measures as 16 by 16.
    if (const auto* view = qobject_cast<const QAbstractItemView*>(item.widget))
        item.decorationSize = item.decorationSize.boundedTo(view->iconSize());
    const QStyle* style = item.widget ? item.widget->style() : QApplication::style();
    return style->sizeFromContents(QStyle::CT_ItemViewItem, &item, QSize(), item.widget);
}

} // namespace karvel
