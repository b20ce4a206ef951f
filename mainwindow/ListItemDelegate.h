#pragma once
// How every item of the list views is drawn as selected or not: from the
// contact list's own mark, which the views' shared ListSelectionModel keeps.
// The views themselves ask Qt's selection, which stays empty here. An item
// is measured with its view's own picture size: the hidden details view
// measures its rows while the model gives the large icons' pictures, and a
// view of uniform rows keeps the height it measured first.
#include <QStyledItemDelegate>

namespace karvel {

class ListItemDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

} // namespace karvel
