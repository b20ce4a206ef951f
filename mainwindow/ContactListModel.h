#pragma once
// The one model of the list view: an adapter over the ContactList that turns
// the list's notifications into model signals (a bulk change is one reset)
// and keeps the views' current item equal to the list's focused mark, both
// ways. The selection lives in the list's marks alone (ListSelectionModel).
#include "store/ContactList.h"

#include <QAbstractTableModel>
#include <array>
#include <string>

namespace karvel {

class ImageList;
class ListSelectionModel;

class ContactListModel : public QAbstractTableModel, public ContactListView
{
    Q_OBJECT

public:
    static constexpr int ColumnCount = 7; // Name, then the six secondary texts
    // data(): whether the row's contact is selected (a bool).
    static constexpr int SelectedRole = Qt::UserRole + 1;

    explicit ContactListModel(ContactList& contacts, QObject* parent = nullptr);
    ~ContactListModel() override;

    // A details view lays out every row through these two; they answer
    // without asking the row and column counts again.
    QModelIndex index(int row, int column,
                      const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The pictures of the items: one set per style, index = category.
    void SetPictures(const ImageList* pictures);
    // The names of the fifteen categories, told to screen readers as each
    // item's description. Kept by the caller; may change at any time.
    void SetCategoryNames(const std::array<std::string, 15>* names) { categoryNames_ = names; }
    // The selection the views share, over the list's marks; the model keeps
    // its current index equal to the list's focus.
    void SetSelectionModel(ListSelectionModel* selection);
    ListSelectionModel* SelectionModel() const { return selection_; }
    ContactList& Contacts() const { return contacts_; }

    // Applies the list's pending selection and focus changes to the views now
    // and reports them (Changed) once. Runs by itself on the next turn of the
    // event loop; handlers that need the result at once call it.
    void Flush();

    // ContactListView
    void ContactsReset() override;
    void ContactsReordered() override;
    void ContactsInserted(int first, int count) override;
    void ContactsAboutToBeRemoved(int first, int count) override;
    void ContactsRemoved(int first, int count) override;
    void ContactChanged(int i) override;
    void StateChanged(int first, int last) override;
    void MakeVisible(int i) override;
    void MakeWhollyVisible(int i) override;
    void SetViewHidden(bool hidden) override;

    static QString ColumnTitle(int column);

signals:
    // Any item's text, picture, selection or focus changed (once per batch).
    void Changed();
    void VisibleRequested(int row, bool wholly);
    void HiddenRequested(bool hidden);
    // Texts changed: column widths must be fitted again (inserted and
    // removed rows are told by the model's own row signals).
    void TextsChanged();
    // Another picture set, or the rows hold other contacts in the same
    // number (a sort): the views must repaint, and need no new layout.
    void RepaintRequested();

private:
    void ScheduleFlush();
    void CurrentFromView(const QModelIndex& current);
    void SyncCurrent();
    void SelectionChangedOutside();

    ContactList& contacts_;
    const ImageList* pictures_ = nullptr;
    const std::array<std::string, 15>* categoryNames_ = nullptr;
    ListSelectionModel* selection_ = nullptr;
    int rows_ = 0;
    bool statePending_ = false; // marks changed since the last flush
    bool flushPosted_ = false;
    bool changePending_ = false;
    bool fromView_ = false; // the change comes from the view: do not mirror it back
    bool toView_ = false;   // mirroring into the view: do not report it back
};

} // namespace karvel
