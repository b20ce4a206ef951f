#pragma once
// The list view of the main window: one model of the contacts shown by an
// IconGridView (large icons, small icons, list) or a DetailsTable (details), both
// sharing one selection model. Nothing here does work per contact when the
// list is reset: item sizes are uniform and the details columns are fitted
// from a table of character widths.
#include "store/TextMeasure.h"

#include <QStackedWidget>
#include <array>
#include <optional>
#include <vector>

class QAbstractItemView;

namespace karvel {

class ContactList;
class DetailsTable;
class ContactListModel;
class IconGridView;
class ImageList;

class ListView : public QStackedWidget
{
    Q_OBJECT

public:
    explicit ListView(QWidget* parent = nullptr);

    // 0 large icons, 1 small icons, 2 list, 3 details; other values change nothing.
    int ViewStyle() const { return style_; }
    void SetViewStyle(int style);

    void SetModel(ContactListModel* model, const ContactList* contacts);
    // The pictures of the large-icon style and of the other three.
    void SetPictures(const ImageList* large, const ImageList* small);
    ContactListModel* Model() const { return model_; }
    IconGridView* IconView() const { return icons_; }
    DetailsTable* DetailsView() const { return details_; }
    // The view that shows the current style.
    QAbstractItemView* CurrentView() const;

    // Lays the icons out again in the default arrangement (rows from the top
    // left, in list order). Counted, for the resize rule's tests.
    void Arrange();
    int ArrangeCount() const { return arrangeCount_; }

    // Fits every details column to its widest text now.
    void FitColumns();
    // Fits the columns to `widest`, the widest texts of the contacts the list
    // holds now, measured elsewhere with `advances`, instead of measuring
    // them again; unless the details font gives other advances, when the
    // columns are fitted as always. Returns whether `widest` was taken.
    bool TakeMeasuredWidest(const CharacterAdvances& advances, const ColumnWidest& widest);
    // The width each details column was last fitted to.
    std::array<int, 7> ColumnWidths() const { return widths_; }

    void ScrollTo(int row, bool wholly);
    void setFocusToView();

    // While one lives, the selected contacts are being removed in one step,
    // after which the list resets: the columns keep their widths when none of
    // a few selected contacts held a column's widest text, instead of the
    // whole list being measured again.
    class SelectedRemoval
    {
    public:
        explicit SelectedRemoval(ListView& view);
        ~SelectedRemoval() { view_.widthsSurviveReset_ = false; }
        SelectedRemoval(const SelectedRemoval&) = delete;
        SelectedRemoval& operator=(const SelectedRemoval&) = delete;

    private:
        ListView& view_;
    };

signals:
    void DoubleClicked(int row);
    void ContextMenuRequested(const QPoint& globalPos);
    void ColumnClicked(int column);

private:
    void TextsChanged();
    // The measure of the details font, made at its first use.
    const TextMeasure& Measure();
    ColumnWidest MeasureWidest() const;
    void ApplyWidest(const ColumnWidest& widest);
    bool WidestStayWithout(const std::vector<int>& rows);
    void RowsInserted(int first, int last);
    void RowsAboutToBeRemoved(int first, int last);
    std::array<int, 7> TextWidths(int row) const;
    void SetColumnWidest(int col, int widestText);
    void ApplyStyle();
    QModelIndex ShownItem() const;

    int style_ = 0;
    ContactListModel* model_ = nullptr;
    const ContactList* contacts_ = nullptr;
    const ImageList* largePictures_ = nullptr;
    const ImageList* smallPictures_ = nullptr;
    IconGridView* icons_ = nullptr;
    DetailsTable* details_ = nullptr;
    int arrangeCount_ = 0;
    bool widthsDirty_ = true;
    bool fitPosted_ = false;
    bool widthsSurviveReset_ = false; // see SelectedRemoval
    std::array<int, 7> widths_{};
    std::array<int, 7> widest_{};        // the widest text of each column at the last fit
    std::array<int, 7> holders_{};       // how many contacts hold a text that wide
    std::optional<TextMeasure> measure_; // made at the first fit
};

} // namespace karvel
