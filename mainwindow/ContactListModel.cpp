#include "mainwindow/ContactListModel.h"

#include "common/AnsiQt.h"
#include "common/ImageList.h"
#include "mainwindow/ListSelectionModel.h"

#include <QPixmap>
#include <QTimer>
#include <algorithm>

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
    case SelectedRole:
        return contacts_.IsSelected(index.row());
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

void ContactListModel::SetSelectionModel(ListSelectionModel* selection)
{
    if (selection_)
        disconnect(selection_, nullptr, this, nullptr);
    selection_ = selection;
    if (!selection_)
        return;
    connect(selection_, &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current, const QModelIndex&) { CurrentFromView(current); });
    SyncCurrent();
}

void ContactListModel::SelectionChangedOutside()
{
    if (selection_)
        selection_->ListChanged();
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
    if (statePending_) {
        // The views paint the marks as they are; one repaint of what shows.
        statePending_ = false;
        SyncCurrent();
        emit RepaintRequested();
    }
    if (changePending_) {
        changePending_ = false;
        emit Changed();
    }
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
    SelectionChangedOutside();
    endResetModel();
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
    SelectionChangedOutside();
    emit RepaintRequested();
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
    SelectionChangedOutside();
    endInsertRows();
    ScheduleFlush();
}

void ContactListModel::ContactsAboutToBeRemoved(int first, int count)
{
    if (count <= 0)
        return;
    beginRemoveRows(QModelIndex(), first, first + count - 1);
}

void ContactListModel::ContactsRemoved(int, int count)
{
    if (count <= 0)
        return;
    rows_ -= count;
    SelectionChangedOutside();
    endRemoveRows();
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

void ContactListModel::StateChanged(int, int)
{
    // A change the views did not make (a Find, Invert Selection).
    if (!fromView_ && !(selection_ && selection_->Applying()))
        SelectionChangedOutside();
    statePending_ = true;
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
