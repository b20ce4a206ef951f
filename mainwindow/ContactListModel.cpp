#include "mainwindow/ContactListModel.h"

#include "common/AnsiQt.h"
#include "common/ImageList.h"

#include <QItemSelectionModel>
#include <QPixmap>
#include <QTimer>
#include <algorithm>

namespace karvel {
namespace {

// A selection change of more contacts than this is mirrored by rebuilding
// the whole selection as runs, which costs one pass over the list instead of
// one merge per contact.
constexpr int RebuildThreshold = 256;

} // namespace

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

QString ContactListModel::ColumnTitle(int column)
{
    static const char* const titles[ColumnCount] = {"Name",  "Company", "Phone", "Fax",
                                                    "EMail", "Address", "Notes"};
    return column >= 0 && column < ColumnCount ? QString::fromLatin1(titles[column]) : QString();
}

QModelIndex ContactListModel::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || row < 0 || column < 0 || row >= rows_ || column >= ColumnCount)
        return QModelIndex();
    return createIndex(row, column);
}

bool ContactListModel::hasChildren(const QModelIndex& parent) const
{
    return !parent.isValid() && rows_ > 0;
}

int ContactListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : rows_;
}

int ContactListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ContactListModel::data(const QModelIndex& index, int role) const
{
    // rows_ may run ahead of the list for a moment inside a bulk change;
    // never read past its end.
    if (!index.isValid() || index.row() >= contacts_.Count())
        return QVariant();
    const Contact& c = contacts_.At(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return ToShownQt(index.column() == 0 ? c.Name : c.SubItem(index.column() - 1));
    case Qt::DecorationRole:
        if (index.column() != 0 || !pictures_)
            return QVariant();
        {
            // A category without picture keeps the room of one, so that the
            // captions stay aligned.
            QPixmap picture = pictures_->Picture(c.Category);
            if (picture.isNull()) {
                picture = QPixmap(pictures_->PictureSize());
                picture.fill(Qt::transparent);
            }
            return picture;
        }
    case Qt::AccessibleDescriptionRole:
        if (index.column() != 0 || !categoryNames_ || c.Category < 0 ||
            c.Category >= static_cast<int>(categoryNames_->size()))
            return QVariant();
        return ToQt((*categoryNames_)[static_cast<std::size_t>(c.Category)]);
    default:
        return QVariant();
    }
}

QVariant ContactListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return ColumnTitle(section);
    return QVariant();
}

Qt::ItemFlags ContactListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void ContactListModel::SetPictures(const ImageList* pictures)
{
    // The views fetch pictures as they paint, so repainting them is enough;
    // a change signal over every row would make a view work out where each
    // of a million items lies.
    pictures_ = pictures;
    emit RepaintRequested();
}

void ContactListModel::SetSelectionModel(QItemSelectionModel* selection)
{
    if (selection_)
        disconnect(selection_, nullptr, this, nullptr);
    selection_ = selection;
    if (!selection_)
        return;
    connect(selection_, &QItemSelectionModel::selectionChanged, this,
            &ContactListModel::SelectionFromView);
    connect(selection_, &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current, const QModelIndex&) { CurrentFromView(current); });
    RebuildSelection(0, rows_ - 1);
    SyncCurrent();
}

void ContactListModel::ScheduleFlush()
{
    changePending_ = true;
    if (flushPosted_)
        return;
    flushPosted_ = true;
    QTimer::singleShot(0, this, [this] {
        if (flushPosted_)
            Flush();
    });
}

void ContactListModel::Flush()
{
    flushPosted_ = false;
    if (pendingFirst_ >= 0) {
        const int first = std::max(pendingFirst_, 0);
        const int last = std::min(pendingLast_, rows_ - 1);
        pendingFirst_ = pendingLast_ = -1;
        if (first <= last)
            RebuildSelection(first, last);
        SyncCurrent();
    }
    if (changePending_) {
        changePending_ = false;
        emit Changed();
    }
}

void ContactListModel::ResyncSelection()
{
    Flush();
    if (contacts_.SelectedCount() > 0)
        RebuildSelection(0, rows_ - 1);
}

// Makes the view's selection of rows [first, last] equal to the list's.
void ContactListModel::RebuildSelection(int first, int last)
{
    if (!selection_ || rows_ == 0 || first > last)
        return;
    const int lastColumn = ColumnCount - 1;
    toView_ = true;
    if (last - first + 1 > RebuildThreshold) {
        // Clearing first and then selecting into an empty selection keeps
        // Qt's selection bookkeeping linear in the number of runs.
        QItemSelection runs;
        if (contacts_.SelectedCount() > 0) {
            const int n = std::min(rows_, contacts_.Count());
            if (contacts_.SelectedCount() == n) {
                runs.select(index(0, 0), index(n - 1, lastColumn));
            } else {
                int i = contacts_.FirstSelected();
                while (i >= 0 && i < n) {
                    int j = i;
                    while (j + 1 < n && contacts_.IsSelected(j + 1))
                        ++j;
                    runs.append(QItemSelectionRange(index(i, 0), index(j, lastColumn)));
                    i = j + 1;
                    while (i < n && !contacts_.IsSelected(i))
                        ++i;
                    if (i >= n)
                        break;
                }
            }
        }
        selection_->select(QItemSelection(), QItemSelectionModel::Clear);
        if (!runs.isEmpty())
            selection_->select(runs, QItemSelectionModel::Select);
    } else {
        for (int i = first; i <= last && i < contacts_.Count(); ++i) {
            const bool on = contacts_.IsSelected(i);
            if (selection_->isRowSelected(i, QModelIndex()) != on)
                selection_->select(index(i, 0), (on ? QItemSelectionModel::Select
                                                    : QItemSelectionModel::Deselect) |
                                                    QItemSelectionModel::Rows);
        }
    }
    toView_ = false;
}

void ContactListModel::SyncCurrent()
{
    if (!selection_)
        return;
    const int focused = contacts_.Focused();
    const QModelIndex current = selection_->currentIndex();
    toView_ = true;
    if (focused < 0 || focused >= rows_) {
        if (current.isValid())
            selection_->clearCurrentIndex();
    } else if (!current.isValid() || current.row() != focused) {
        selection_->setCurrentIndex(index(focused, 0), QItemSelectionModel::NoUpdate);
    }
    toView_ = false;
}

void ContactListModel::SelectionFromView(const QItemSelection& selected,
                                         const QItemSelection& deselected)
{
    if (toView_)
        return;
    fromView_ = true;
    auto apply = [this](const QItemSelection& ranges, bool on) {
        for (const QItemSelectionRange& r : ranges) {
            const int top = std::max(r.top(), 0);
            const int bottom = std::min(r.bottom(), contacts_.Count() - 1);
            if (top == 0 && bottom == contacts_.Count() - 1 && bottom >= 0) {
                contacts_.SelectAll(on);
                continue;
            }
            for (int i = top; i <= bottom; ++i)
                contacts_.SetSelected(i, on);
        }
    };
    apply(deselected, false);
    apply(selected, true);
    fromView_ = false;
    ScheduleFlush();
}

void ContactListModel::CurrentFromView(const QModelIndex& current)
{
    if (toView_)
        return;
    fromView_ = true;
    if (current.isValid() && current.row() < contacts_.Count())
        contacts_.SetFocused(current.row(), true);
    else if (contacts_.Focused() >= 0)
        contacts_.SetFocused(contacts_.Focused(), false);
    fromView_ = false;
    ScheduleFlush();
}

void ContactListModel::ContactsReset()
{
    beginResetModel();
    rows_ = contacts_.Count();
    pendingFirst_ = pendingLast_ = -1;
    endResetModel();
    RebuildSelection(0, rows_ - 1);
    SyncCurrent();
    emit TextsChanged();
    ScheduleFlush();
}

// Same rows, other contacts in them: the views keep their layout, which
// depends on the number of rows alone, and paint again. A reset would lay
// out a million items afresh, and a change signal over every row would make
// the details view visit each one; both views fetch texts as they paint and
// keep none. The widest texts stay the same, so the columns keep their widths.
void ContactListModel::ContactsReordered()
{
    if (rows_ != contacts_.Count()) {
        ContactsReset();
        return;
    }
    pendingFirst_ = pendingLast_ = -1;
    emit RepaintRequested();
    RebuildSelection(0, rows_ - 1);
    SyncCurrent();
    ScheduleFlush();
}

// The list has already changed when it tells us; the row count the views see
// changes only here, between the begin and end signals.
void ContactListModel::ContactsInserted(int first, int count)
{
    if (count <= 0)
        return;
    beginInsertRows(QModelIndex(), first, first + count - 1);
    rows_ += count;
    if (pendingFirst_ >= first)
        pendingFirst_ += count;
    if (pendingLast_ >= first)
        pendingLast_ += count;
    endInsertRows();
    emit TextsChanged();
    ScheduleFlush();
}

void ContactListModel::ContactsAboutToBeRemoved(int first, int count)
{
    if (count <= 0)
        return;
    beginRemoveRows(QModelIndex(), first, first + count - 1);
}

void ContactListModel::ContactsRemoved(int first, int count)
{
    if (count <= 0)
        return;
    rows_ -= count;
    if (pendingFirst_ >= 0) {
        // The flush rereads the marks; the range only has to stay in bounds.
        pendingFirst_ = std::min(pendingFirst_, first);
        pendingLast_ = std::max(pendingFirst_, std::min(pendingLast_, rows_ - 1));
        if (rows_ == 0)
            pendingFirst_ = pendingLast_ = -1;
    }
    endRemoveRows();
    emit TextsChanged();
    ScheduleFlush();
}

void ContactListModel::ContactChanged(int i)
{
    if (i < 0 || i >= rows_)
        return;
    emit dataChanged(index(i, 0), index(i, ColumnCount - 1));
    emit TextsChanged();
    ScheduleFlush();
}

void ContactListModel::StateChanged(int first, int last)
{
    if (!fromView_) {
        pendingFirst_ = pendingFirst_ < 0 ? first : std::min(pendingFirst_, first);
        pendingLast_ = std::max(pendingLast_, last);
    }
    ScheduleFlush();
}

void ContactListModel::MakeVisible(int i)
{
    Flush();
    emit VisibleRequested(i, false);
}

void ContactListModel::MakeWhollyVisible(int i)
{
    Flush();
    emit VisibleRequested(i, true);
}

void ContactListModel::SetViewHidden(bool hidden)
{
    emit HiddenRequested(hidden);
}

} // namespace karvel
