#pragma once
// The list view of the main window: one model of the contacts shown by a
// QListView (large icons, small icons, list) or a QTreeView (details), both
// sharing one selection model.
#include <QStackedWidget>

class QListView;
class QTreeView;
class QAbstractItemView;

namespace karvel {

class ContactListModel;

class ListView : public QStackedWidget
{
    Q_OBJECT

public:
    explicit ListView(QWidget* parent = nullptr);

    // 0 large icons, 1 small icons, 2 list, 3 details.
    int ViewStyle() const { return style_; }
    void SetViewStyle(int style);

    void SetModel(ContactListModel* model);
    ContactListModel* Model() const { return model_; }
    QListView* IconView() const { return icons_; }
    QTreeView* DetailsView() const { return details_; }
    // The view that shows the current style.
    QAbstractItemView* CurrentView() const;

signals:
    void DoubleClicked(int row);
    void ContextMenuRequested(const QPoint& globalPos);
    void ColumnClicked(int column);

private:
    int style_ = 0;
    ContactListModel* model_ = nullptr;
    QListView* icons_ = nullptr;
    QTreeView* details_ = nullptr;
};

} // namespace karvel
