#pragma once
// The selection the list views share, kept in the contact list's own
// selected marks and nowhere else. Qt's selection model keeps a list of
// ranges and walks it for every item it paints; a Find that selects every
// seventh of a million contacts would make each repaint walk 150,000 ranges.
// Here the views' select() calls are applied straight to the marks, Qt's own
// range list stays empty, and the views paint from the marks (see
// ListItemDelegate), which costs one lookup per painted item.
//
// The current index (the focused contact) stays in Qt's hands.
#include <QItemSelectionModel>
#include <utility>
#include <vector>

class QAbstractItemView;
class QEvent;

namespace karvel {

class ContactList;
class ContactListModel;

class ListSelectionModel final : public QItemSelectionModel
{
    Q_OBJECT

public:
    ListSelectionModel(ContactListModel* model, ContactList& contacts);

    // What the views show as selected: the list's mark of that row.
    bool IsRowSelected(int row) const;

    // Qt's commands, applied to the list's marks. A command with Current
    // replaces the part the previous command added (a Shift+click after a
    // click, a rubber band as it grows), exactly as Qt's own model does.
    void select(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) override;
    void select(const QItemSelection& selection,
                QItemSelectionModel::SelectionFlags command) override;
    void clear() override;

    // The list changed by other means (a Find, Invert Selection, a delete,
    // a sort). Its whole selection then counts as the part the last command
    // added, as when Qt's model was told it as one new selection: a Shift+
    // click or a rubber band that follows replaces it, a Ctrl+click keeps it.
    void ListChanged();
    // True while a command of the views is being applied to the list.
    bool Applying() const { return applying_; }

    // A view's mouse commands, corrected where Qt decides them by asking its
    // own (empty) range list whether the item under the mouse is selected:
    // a plain press on a selected item keeps the selection until release
    // (so a right-click keeps it for the context menu), and Ctrl+press
    // toggles by the item's real mark, as does the drag that follows.
    QItemSelectionModel::SelectionFlags MouseCommand(QItemSelectionModel::SelectionFlags command,
                                                     const QModelIndex& index, const QEvent* event,
                                                     bool dragSelecting);
    // The same for the selection `view` shows, when it is one of these.
    static QItemSelectionModel::SelectionFlags
    MouseCommandIn(const QAbstractItemView* view, QItemSelectionModel::SelectionFlags command,
                   const QModelIndex& index, const QEvent* event, bool dragSelecting);

private:
    using RowRuns = std::vector<std::pair<int, int>>; // [first, last], in order, not touching
    void Apply(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command);
    RowRuns RowsOf(const QItemSelection& selection) const;
    void UndoLastPart();
    void ForgetLastPart();

    ContactList& contacts_;
    // The rows the last command changed and their marks before it.
    RowRuns lastPart_;
    std::vector<bool> marksBefore_;
    bool lastPartIsAll_ = false; // after ListChanged: the whole selection
    bool applying_ = false;
    // Mouse state between press and release.
    int pressedRow_ = -1;
    QItemSelectionModel::SelectionFlags ctrlDrag_ = NoUpdate;
};

} // namespace karvel
