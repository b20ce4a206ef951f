#include "mainwindow/ListView.h"

#include "common/ImageList.h"
#include "mainwindow/ContactListModel.h"
#include "mainwindow/DetailsTable.h"
#include "mainwindow/FontAdvances.h"
#include "mainwindow/IconGridView.h"
#include "mainwindow/LargeIconCell.h"
#include "mainwindow/ListAccessibility.h"
#include "mainwindow/ListItemDelegate.h"
#include "mainwindow/ListSelectionModel.h"
#include "mainwindow/ListTypeAhead.h"
#include "store/ContactList.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <algorithm>
#include <vector>

namespace karvel {
namespace {

// The icon, small-icon and list styles.
class IconListView final : public IconGridView
{
public:
    using IconGridView::IconGridView;

protected:
    QItemSelectionModel::SelectionFlags ItemCommand(const QModelIndex& index,
                                                    const QEvent* event) const override
    {
        return ListSelectionModel::MouseCommandIn(this, IconGridView::ItemCommand(index, event),
                                                  index, event, state() == DragSelectingState);
    }

public:
    void keyboardSearch(const QString& typed) override { TypeAheadSearch(this, typeAhead_, typed); }

private:
    ListTypeAhead typeAhead_{ListTypeAhead::Repeats::AllLetters};
};

// Large icons: the picture above its caption, in cells of one size
// (LargeIconCell). The other styles: the picture left of a one-line caption.
// Either is drawn selected from the contact's own mark (ListItemDelegate).
class IconDelegate final : public ListItemDelegate
{
public:
    using ListItemDelegate::ListItemDelegate;
    bool Large = true;
    // In the small-icon and list styles every item is this wide, its caption
    // cut with "..." to fit, so that no caption runs into its neighbour and
    // the first contact's width is not taken for all of them.
    int CellWidth = 0;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (Large)
            return LargeIconCell::ItemSize(option.font);
        QSize size = ListItemDelegate::sizeHint(option, index);
        if (!Large && CellWidth > 0)
            size.setWidth(CellWidth);
        return size;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        if (Large) {
            QStyleOptionViewItem cell(option);
            initStyleOption(&cell, index);
            LargeIconCell::Paint(painter, cell, option.widget);
            return;
        }
        QStyleOptionViewItem cell(option);
        if (!Large && CellWidth > 0)
            cell.rect.setWidth(std::min(cell.rect.width(), CellWidth));
        QStyledItemDelegate::paint(painter, cell, index);
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        ListItemDelegate::initStyleOption(option, index);
        if (!Large)
            option->displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    }
};

void KeepSelectionVisible(QAbstractItemView* view)
{
    QPalette p = view->palette();
    p.setColor(QPalette::Inactive, QPalette::Highlight,
               p.color(QPalette::Active, QPalette::Highlight));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText,
               p.color(QPalette::Active, QPalette::HighlightedText));
    view->setPalette(p);
}

void CommonViewSettings(QAbstractItemView* view)
{
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    view->setDragEnabled(false);
    view->setTextElideMode(Qt::ElideRight);
    KeepSelectionVisible(view);
}

// The room between the captions of neighbouring items.
constexpr int CellGap = 4;

// Inserting or removing fewer contacts than this fits the columns to them
// alone; more, and the whole list is measured again.
constexpr int FewRows = 4096;

// How long after a change of texts the columns are fitted while the details
// style does not show.
constexpr int HiddenFitDelayMs = 300;

} // namespace

ListView::ListView(QWidget* parent) : QStackedWidget(parent)
{
    setObjectName(QStringLiteral("ListView1"));
    icons_ = new IconListView(this);
    icons_->setObjectName(QStringLiteral("ListView1Icons"));
    CommonViewSettings(icons_);
    icons_->setSelectionRectVisible(true);
    icons_->setItemDelegate(new IconDelegate(icons_));

    details_ = new DetailsTable(this);
    details_->setObjectName(QStringLiteral("ListView1Details"));
    CommonViewSettings(details_);
    connect(details_->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &ListView::ColumnClicked);

    for (QAbstractItemView* view :
         {static_cast<QAbstractItemView*>(icons_), static_cast<QAbstractItemView*>(details_)}) {
        connect(view, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
            if (index.isValid())
                emit DoubleClicked(index.row());
        });
        connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint& pos) {
            emit ContextMenuRequested(view->viewport()->mapToGlobal(pos));
        });
    }
    addWidget(icons_);
    addWidget(details_);
    ApplyStyle();
    InstallListAccessibility();
}

void ListView::SetModel(ContactListModel* model, const ContactList* contacts)
{
    model_ = model;
    contacts_ = contacts;
    icons_->setModel(model);
    details_->setModel(model);
    // One selection for both views, kept in the list's marks.
    auto* selection = new ListSelectionModel(model, model->Contacts());
    for (QAbstractItemView* view :
         {static_cast<QAbstractItemView*>(icons_), static_cast<QAbstractItemView*>(details_)}) {
        QItemSelectionModel* old = view->selectionModel();
        view->setSelectionModel(selection);
        if (old && old != selection)
            old->deleteLater();
    }
    model->SetSelectionModel(selection);
    // The column titles (and the hidden row titles) only need a selection to
    // mark columns or rows that are selected whole, which this list never
    // shows; with the shared one, every repaint after a selection change
    // would ask for each column whether all of a million rows are selected.
    for (QHeaderView* titles : {details_->horizontalHeader(), details_->verticalHeader()})
        titles->setSelectionModel(new QItemSelectionModel(model, titles));
    connect(model, &ContactListModel::TextsChanged, this, &ListView::TextsChanged);
    connect(model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { RowsInserted(first, last); });
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) { RowsAboutToBeRemoved(first, last); });
    connect(model, &ContactListModel::RepaintRequested, this, [this] {
        icons_->viewport()->update();
        details_->viewport()->update();
    });
    connect(model, &ContactListModel::VisibleRequested, this, &ListView::ScrollTo);
    connect(model, &ContactListModel::HiddenRequested, this,
            [this](bool hidden) { setVisible(!hidden); });
}

void ListView::SetPictures(const ImageList* large, const ImageList* small)
{
    largePictures_ = large;
    smallPictures_ = small;
    ApplyStyle();
}

QAbstractItemView* ListView::CurrentView() const
{
    return style_ == 3 ? static_cast<QAbstractItemView*>(details_) : icons_;
}

void ListView::SetViewStyle(int style)
{
    if (style < 0 || style > 3 || style == style_)
        return;
    const bool hadFocus = CurrentView()->hasFocus();
    const QModelIndex shown = ShownItem();
    style_ = style;
    ApplyStyle();
    // The item in sight stays in sight: the lines of an icon style put it
    // elsewhere, the scroll bars keep only their numbers, and the details
    // kept their own place while hidden. Their columns stay where the user
    // left them.
    QAbstractItemView* view = CurrentView();
    if (shown.isValid() && view->isVisible()) {
        const int across = view->horizontalScrollBar()->value();
        view->scrollTo(shown, QAbstractItemView::EnsureVisible);
        if (style_ == 3)
            view->horizontalScrollBar()->setValue(across);
    }
    if (hadFocus)
        CurrentView()->setFocus();
}

// The current item when it is in sight, else the item at the top left.
QModelIndex ListView::ShownItem() const
{
    const QAbstractItemView* view = CurrentView();
    if (!model_ || model_->rowCount() == 0 || !view->isVisible())
        return QModelIndex();
    const QModelIndex current = view->currentIndex();
    if (current.isValid()) {
        const QModelIndex item = model_->index(current.row(), 0);
        if (view->visualRect(item).intersects(view->viewport()->rect()))
            return item;
    }
    const QModelIndex top = view->indexAt(QPoint(1, 1));
    return top.isValid() ? model_->index(top.row(), 0) : QModelIndex();
}

void ListView::ApplyStyle()
{
    const QFontMetrics fm(icons_->font());
    auto* delegate = static_cast<IconDelegate*>(icons_->itemDelegate());
    if (model_)
        model_->SetPictures(style_ == 0 ? largePictures_ : smallPictures_);
    switch (style_) {
    case 0: // large icons: rows from the top left, caption below the picture
        // The cell wraps its caption itself; the view never wraps texts.
        delegate->Large = true;
        icons_->setFlow(QListView::LeftToRight);
        icons_->setResizeMode(QListView::Fixed);
        icons_->setIconSize(QSize(LargeIconCell::PictureSize, LargeIconCell::PictureSize));
        icons_->setGridSize(LargeIconCell::Grid(icons_->font()));
        break;
    case 1: // small icons: rows from the top left
        delegate->Large = false;
        icons_->setFlow(QListView::LeftToRight);
        icons_->setResizeMode(QListView::Fixed);
        icons_->setIconSize(QSize(16, 16));
        icons_->setGridSize(
            QSize(std::max(120, fm.averageCharWidth() * 20), std::max(18, fm.height() + 4)));
        delegate->CellWidth = icons_->gridSize().width() - CellGap;
        break;
    case 2: // list: columns from the top left
        delegate->Large = false;
        icons_->setFlow(QListView::TopToBottom);
        icons_->setResizeMode(QListView::Adjust);
        icons_->setIconSize(QSize(16, 16));
        icons_->setGridSize(
            QSize(std::max(150, fm.averageCharWidth() * 24), std::max(18, fm.height() + 4)));
        delegate->CellWidth = icons_->gridSize().width() - CellGap;
        break;
    case 3:
        break;
    }
    if (style_ == 3) {
        setCurrentWidget(details_);
        if (widthsDirty_)
            FitColumns();
    } else {
        setCurrentWidget(icons_);
        icons_->viewport()->update();
    }
}

void ListView::Arrange()
{
    ++arrangeCount_;
    icons_->doItemsLayout();
}

void ListView::ScrollTo(int row, bool wholly)
{
    if (!model_ || row < 0 || row >= model_->rowCount())
        return;
    QAbstractItemView* view = CurrentView();
    const QModelIndex index = model_->index(row, 0);
    if (!wholly && view->visualRect(index).intersects(view->viewport()->rect()))
        return; // a partly visible item counts as visible
    view->scrollTo(index, QAbstractItemView::EnsureVisible);
}

void ListView::setFocusToView()
{
    CurrentView()->setFocus(Qt::OtherFocusReason);
}

void ListView::TextsChanged()
{
    if (widthsSurviveReset_)
        return; // the columns keep their widths through the reset
    widthsDirty_ = true;
    if (fitPosted_)
        return;
    // Several changes in one turn of the event loop refit once. While another
    // style shows, the columns are fitted once the user pauses, so that a
    // switch to details finds them ready: measuring a million contacts takes
    // a quarter of the time a switch may take.
    fitPosted_ = true;
    QTimer::singleShot(style_ == 3 ? 0 : HiddenFitDelayMs, this, [this] {
        fitPosted_ = false;
        if (widthsDirty_)
            FitColumns();
    });
}

const TextMeasure& ListView::Measure()
{
    if (!measure_)
        measure_.emplace(FontAdvances(details_->font()));
    return *measure_;
}

void ListView::FitColumns()
{
    Measure();
    ApplyWidest(MeasureWidest());
}

bool ListView::TakeMeasuredWidest(const CharacterAdvances& advances, const ColumnWidest& widest)
{
    if (Measure().Advances() != advances)
        return false;
    ApplyWidest(widest);
    return true;
}

ColumnWidest ListView::MeasureWidest() const
{
    return contacts_ ? karvel::MeasureWidest(*measure_, *contacts_, 0, contacts_->Count())
                     : ColumnWidest{};
}

void ListView::ApplyWidest(const ColumnWidest& widest)
{
    for (int col = 0; col < 7; ++col)
        SetColumnWidest(col, widest.width[static_cast<std::size_t>(col)]);
    holders_ = widest.holders;
    widthsDirty_ = false;
}

// A column is as wide as its widest text with the room the style puts around
// a cell's text (and the picture, in column 0), and at least as wide as its
// title, so that the title is whole.
void ListView::SetColumnWidest(int col, int widestText)
{
    const std::size_t k = static_cast<std::size_t>(col);
    const int margin =
        2 * (details_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, details_) + 1) +
        4;
    const int picture = col == 0 ? details_->iconSize().width() + 4 : 0;
    widest_[k] = widestText;
    widths_[k] =
        std::max(widestText + margin + picture, details_->horizontalHeader()->sectionSizeHint(col));
    details_->horizontalHeader()->resizeSection(col, widths_[k]);
}

// The widths of each column's text in one contact.
std::array<int, 7> ListView::TextWidths(int row) const
{
    return measure_->Widths(contacts_->At(row));
}

// New contacts can only widen a column: only they are measured, not the
// million already there.
void ListView::RowsInserted(int first, int last)
{
    if (widthsDirty_ || !contacts_)
        return;
    if (last - first >= FewRows) {
        TextsChanged();
        return;
    }
    for (int row = first; row <= last && row < contacts_->Count(); ++row) {
        const std::array<int, 7> w = TextWidths(row);
        for (std::size_t k = 0; k < 7; ++k) {
            if (w[k] > widest_[k]) {
                SetColumnWidest(static_cast<int>(k), w[k]);
                holders_[k] = 1;
            } else if (w[k] == widest_[k]) {
                ++holders_[k];
            }
        }
    }
}

// Takes the contacts in `rows`, which are about to go, out of the counts of
// the widest texts; false, with nothing taken, when they hold every text as
// wide as a column's widest.
bool ListView::WidestStayWithout(const std::vector<int>& rows)
{
    std::array<int, 7> leaving{};
    for (int row : rows) {
        const std::array<int, 7> w = TextWidths(row);
        for (std::size_t k = 0; k < 7; ++k)
            leaving[k] += w[k] >= widest_[k];
    }
    for (std::size_t k = 0; k < 7; ++k)
        if (leaving[k] >= holders_[k] && leaving[k] > 0)
            return false;
    for (std::size_t k = 0; k < 7; ++k)
        holders_[k] -= leaving[k];
    return true;
}

// Removed contacts narrow a column only when they held every text as wide as
// its widest; only then is the whole list measured again.
void ListView::RowsAboutToBeRemoved(int first, int last)
{
    if (widthsDirty_ || !contacts_)
        return;
    if (last - first >= FewRows) {
        TextsChanged();
        return;
    }
    std::vector<int> rows;
    for (int row = first; row <= last && row < contacts_->Count(); ++row)
        rows.push_back(row);
    if (!WidestStayWithout(rows))
        TextsChanged();
}

ListView::SelectedRemoval::SelectedRemoval(ListView& view) : view_(view)
{
    view.widthsSurviveReset_ = false;
    const ContactList* contacts = view.contacts_;
    if (view.widthsDirty_ || !contacts || contacts->SelectedCount() >= FewRows)
        return;
    std::vector<int> rows;
    const int n = contacts->Count();
    for (int row = std::max(contacts->FirstSelected(), 0); row < n; ++row)
        if (contacts->IsSelected(row))
            rows.push_back(row);
    view.widthsSurviveReset_ = view.WidestStayWithout(rows);
}

} // namespace karvel
