/*
 * Carries out the views' selection commands on the contacts' marks. Both select() forms end in
 * Apply(), which clears or takes back the previous part as the flags ask, records the new rows
 * with their old marks, and then changes them. That record lets a following command with Current
 * undo exactly the last step. MouseCommand() works earlier: it turns a view's proposed command
 * into one that fits the real marks, remembering the press until the release.
 */
#include "mainwindow/ListSelectionModel.h"

#include "mainwindow/ContactListModel.h"
#include "store/ContactList.h"

#include <QAbstractItemView>
#include <QMouseEvent>
#include <algorithm>

namespace karvel {

ListSelectionModel::ListSelectionModel(ContactListModel* model, ContactList& contacts)
    : QItemSelectionModel(model), contacts_(contacts)
{
}

bool ListSelectionModel::IsRowSelected(int row) const
{
    return row >= 0 && row < contacts_.Count() && contacts_.IsSelected(row);
}

ListSelectionModel::RowRuns ListSelectionModel::RowsOf(const QItemSelection& selection) const
{
    // A selection covers whole rows here, whatever its columns.
    const int n = contacts_.Count();
    RowRuns rows;
    rows.reserve(static_cast<std::size_t>(selection.size()));
    for (const QItemSelectionRange& r : selection) {
        if (!r.isValid())
            continue;
        const int top = std::max(r.top(), 0);
        const int bottom = std::min(r.bottom(), n - 1);
        if (top <= bottom)
            rows.emplace_back(top, bottom);
    }
    // Sorted and merged so that each row occurs once; a row in two ranges would otherwise be
    // toggled twice. Ranges 4-6, 0-2 and 3-3 become the single run 0-6, since touching runs are
    // joined too.
    std::sort(rows.begin(), rows.end());
    RowRuns merged;
    for (const auto& r : rows) {
        if (!merged.empty() && r.first <= merged.back().second + 1)
            merged.back().second = std::max(merged.back().second, r.second);
        else
            merged.push_back(r);
    }
    return merged;
}

void ListSelectionModel::select(const QModelIndex& index,
                                QItemSelectionModel::SelectionFlags command)
{
    select(QItemSelection(index, index), command);
}

void ListSelectionModel::select(const QItemSelection& selection,
                                QItemSelectionModel::SelectionFlags command)
{
    if (command == NoUpdate)
        return;
    // Restored rather than set to false, so a command nested in another leaves Applying() true
    // until the outer one ends.
    const bool wasApplying = applying_;
    applying_ = true;
    Apply(selection, command);
    applying_ = wasApplying;
}

void ListSelectionModel::Apply(const QItemSelection& selection,
                               QItemSelectionModel::SelectionFlags command)
{
    // The order of Qt's own model: clear, then either keep what the last
    // command added or (Current) take it back, then apply the new part.
    if (command & Clear) {
        // Forgotten before the marks are cleared, so that a Current in the same command finds
        // nothing to put back.
        ForgetLastPart();
        contacts_.SelectAll(false);
    }
    if (command & Current)
        UndoLastPart();
    else
        ForgetLastPart();
    if (!(command & (Select | Deselect | Toggle)))
        return;

    // The old marks are all recorded before any is changed, in the order in which UndoLastPart()
    // reads them back.
    lastPart_ = RowsOf(selection);
    const int n = contacts_.Count();
    for (const auto& [first, last] : lastPart_)
        for (int i = first; i <= last; ++i)
            marksBefore_.push_back(contacts_.IsSelected(i));
    // Deselect wins over the others, and Toggle over Select, as in Qt.
    const bool toggle = !(command & Deselect) && (command & Toggle);
    const bool on = !(command & Deselect);
    if (!toggle && lastPart_.size() == 1 && lastPart_[0].first == 0 &&
        lastPart_[0].second == n - 1) {
        contacts_.SelectAll(on); // one notification for the whole list
        return;
    }
    // Each row toggles by its own mark, so a mixed run stays mixed, with every mark reversed.
    for (const auto& [first, last] : lastPart_)
        for (int i = first; i <= last; ++i)
            contacts_.SetSelected(i, toggle ? !contacts_.IsSelected(i) : on);
}

void ListSelectionModel::clear()
{
    select(QItemSelection(), Clear);
    // The base class also drops the current index, which the marks know nothing of.
    QItemSelectionModel::clear();
}

void ListSelectionModel::ListChanged()
{
    ForgetLastPart();
    // Set after ForgetLastPart(), which resets it.
    lastPartIsAll_ = true;
}

void ListSelectionModel::ForgetLastPart()
{
    lastPart_.clear();
    marksBefore_.clear();
    lastPartIsAll_ = false;
}

void ListSelectionModel::UndoLastPart()
{
    if (lastPartIsAll_) {
        ForgetLastPart();
        contacts_.SelectAll(false);
        return;
    }
    const int n = contacts_.Count();
    std::size_t k = 0;
    // Rows past the end of a shortened list are skipped. The runs ascend, so nothing after the
    // first skipped row is restored and k stays in step.
    for (const auto& [first, last] : lastPart_)
        for (int i = first; i <= last && i < n; ++i)
            contacts_.SetSelected(i, marksBefore_[k++]);
    ForgetLastPart();
}

QItemSelectionModel::SelectionFlags ListSelectionModel::MouseCommandIn(
    const QAbstractItemView* view, QItemSelectionModel::SelectionFlags command,
    const QModelIndex& index, const QEvent* event, bool dragSelecting)
{
    // A view with another kind of selection model gets its command back unchanged.
    auto* selection = qobject_cast<ListSelectionModel*>(view->selectionModel());
    return selection ? selection->MouseCommand(command, index, event, dragSelecting) : command;
}

QItemSelectionModel::SelectionFlags
ListSelectionModel::MouseCommand(QItemSelectionModel::SelectionFlags command,
                                 const QModelIndex& index, const QEvent* event, bool dragSelecting)
{
    if (!event)
        return command;
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
        type != QEvent::MouseMove)
        return command;
    const auto* mouse = static_cast<const QMouseEvent*>(event);
    const bool modified = mouse->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
    const bool right = mouse->button() == Qt::RightButton;
    const bool selected = index.isValid() && IsRowSelected(index.row());
    const auto toggleTo = [&](QItemSelectionModel::SelectionFlags to) {
        return (command & ~QItemSelectionModel::SelectionFlags(Toggle)) | to;
    };

    switch (type) {
    case QEvent::MouseButtonPress:
        pressedRow_ = index.isValid() ? index.row() : -1;
        ctrlDrag_ = NoUpdate;
        if (!modified && selected)
            return NoUpdate; // decided on release, or kept for the context menu
        if (command & Toggle) {
            // The first row decides for the whole drag: Ctrl+press on a marked row makes it
            // Deselect, and the moves that follow keep that instead of flipping rows again.
            ctrlDrag_ = selected ? Deselect : Select;
            return toggleTo(ctrlDrag_);
        }
        return command;
    case QEvent::MouseMove:
        if ((command & Toggle) && ctrlDrag_ != NoUpdate)
            return toggleTo(ctrlDrag_);
        return command;
    default: { // release: only asked when the press changed nothing
        const int pressed = pressedRow_;
        pressedRow_ = -1;
        ctrlDrag_ = NoUpdate;
        // A plain click on one of several selected contacts narrows the selection to it only now,
        // on release over the same row. A drag, a modifier or the right button leaves the command
        // as it came.
        if (index.isValid() && index.row() == pressed && selected && !dragSelecting && !modified &&
            !right)
            return ClearAndSelect | QItemSelectionModel::Rows;
        return command;
    }
    }
}

} // namespace karvel
