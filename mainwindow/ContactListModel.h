#pragma once
// The one model of the list view: an adapter over the ContactList that turns
// the list's notifications into model signals (a bulk change is one reset)
// and keeps the views' shared selection equal to the list's selected and
// focused marks, both ways.
#include "store/ContactList.h"

#include <QAbstractTableModel>
#include <QItemSelection>
#include <array>
#include <string>

class QItemSelectionModel;

namespace karvel {

class ImageList;

class ContactListModel : public QAbstractTableModel, public ContactListView
{
    Q_OBJECT

public:
    static constexpr int ColumnCount = 7; // Name, then the six secondary texts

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
    // The selection the views share. The model mirrors the list's marks into
    // it and the user's changes back into the list.
    void SetSelectionModel(QItemSelectionModel* selection);
    QItemSelectionModel* SelectionModel() const { return selection_; }

    // Applies the list's pending selection and focus changes to the views now
    // and reports them (Changed) once. Runs by itself on the next turn of the
    // event loop; handlers that need the result at once call it.
    void Flush();
    // Makes the views' selection equal to the list's marks again, whole rows
    // (a selection made in the icon styles covers the first column only).
    void ResyncSelection();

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
    // Texts changed: column widths must be fitted again.
    void TextsChanged();
    // Another picture set, or the rows hold other contacts in the same
    // number (a sort): the views must repaint, and need no new layout.
    void RepaintRequested();

private:
    void ScheduleFlush();
    void SelectionFromView(const QItemSelection& selected, const QItemSelection& deselected);
    void CurrentFromView(const QModelIndex& current);
    void RebuildSelection(int first, int last);
    void SyncCurrent();

    ContactList& contacts_;
    const ImageList* pictures_ = nullptr;
    const std::array<std::string, 15>* categoryNames_ = nullptr;
    QItemSelectionModel* selection_ = nullptr;
    int rows_ = 0;
    // The list's marks that changed since the last flush: [pendingFirst_, pendingLast_].
    int pendingFirst_ = -1;
    int pendingLast_ = -1;
    bool flushPosted_ = false;
    bool changePending_ = false;
    bool fromView_ = false; // the change comes from the view: do not mirror it back
    bool toView_ = false;   // mirroring into the view: do not report it back
};

} // namespace karvel
