#include "mainwindow/ContactListModel.h"

#include "mainwindow/AnsiQt.h"

namespace karvel {

ContactListModel::ContactListModel(ContactList& contacts, QObject* parent)
    : QAbstractTableModel(parent), contacts_(contacts)
{
    rows_ = contacts_.Count();
    contacts_.Bind(this);
}

ContactListModel::~ContactListModel()
{
    if (contacts_.BoundView() == this)
        contacts_.Bind(nullptr);
}

int ContactListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : rows_;
}
int ContactListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 7;
}

QVariant ContactListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= contacts_.Count() || role != Qt::DisplayRole)
        return QVariant();
    const Contact& c = contacts_.At(index.row());
    return ToQt(index.column() == 0 ? c.Name : c.SubItem(index.column() - 1));
}

QVariant ContactListModel::headerData(int, Qt::Orientation, int) const
{
    return QVariant();
}

void ContactListModel::ContactsReset()
{
    beginResetModel();
    rows_ = contacts_.Count();
    endResetModel();
}
void ContactListModel::ContactsInserted(int first, int count)
{
    beginInsertRows(QModelIndex(), first, first + count - 1);
    rows_ = contacts_.Count();
    endInsertRows();
}
void ContactListModel::ContactsAboutToBeRemoved(int first, int count)
{
    beginRemoveRows(QModelIndex(), first, first + count - 1);
}
void ContactListModel::ContactsRemoved(int, int)
{
    rows_ = contacts_.Count();
    endRemoveRows();
}
void ContactListModel::ContactChanged(int i)
{
    emit dataChanged(index(i, 0), index(i, 6));
}
void ContactListModel::StateChanged(int, int) {}
void ContactListModel::MakeVisible(int) {}
void ContactListModel::MakeWhollyVisible(int) {}
void ContactListModel::SetViewHidden(bool) {}

} // namespace karvel
