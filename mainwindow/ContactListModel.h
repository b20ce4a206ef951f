#pragma once
// The one model of the list view: an adapter over the ContactList that turns
// the list's notifications into model signals (a bulk change is one reset).
#include "store/ContactList.h"

#include <QAbstractTableModel>

namespace karvel {

class ImageList;

class ContactListModel : public QAbstractTableModel, public ContactListView
{
    Q_OBJECT

public:
    ContactListModel(ContactList& contacts, QObject* parent = nullptr);
    ~ContactListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // ContactListView
    void ContactsReset() override;
    void ContactsInserted(int first, int count) override;
    void ContactsAboutToBeRemoved(int first, int count) override;
    void ContactsRemoved(int first, int count) override;
    void ContactChanged(int i) override;
    void StateChanged(int first, int last) override;
    void MakeVisible(int i) override;
    void MakeWhollyVisible(int i) override;
    void SetViewHidden(bool hidden) override;

private:
    ContactList& contacts_;
    int rows_ = 0;
};

} // namespace karvel
