#pragma once
// How every item of the list views is drawn as selected or not: from the
// contact list's own mark, which the views' shared ListSelectionModel keeps.
// The views themselves ask Qt's selection, which stays empty here.
#include <QStyledItemDelegate>

namespace karvel {

class ListItemDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

} // namespace karvel
