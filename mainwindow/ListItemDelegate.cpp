#include "mainwindow/ListItemDelegate.h"

#include "mainwindow/ContactListModel.h"

namespace karvel {

void ListItemDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    option->state.setFlag(QStyle::State_Selected,
                          index.data(ContactListModel::SelectedRole).toBool());
}

} // namespace karvel
