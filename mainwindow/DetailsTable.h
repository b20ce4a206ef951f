#pragma once
// The details style of the list view: a row per contact, a column per text.
// It looks and answers the keyboard and mouse as a flat tree of uniform rows
// with the focus on whole rows would, but is a table: a tree lays out one
// item per row after every reset, a million of them after a sort, where a
// table of rows of one height only needs their number.
#include "mainwindow/ListTypeAhead.h"

#include <QTableView>
#include <vector>

namespace karvel {

class DetailsTable final : public QTableView
{
    Q_OBJECT

public:
    explicit DetailsTable(QWidget* parent = nullptr);

    // Every row is as high as the first row asks to be, measured again when
    // the first row may have changed.
    int RowHeight() const;

    // The number a screen reader knows the item at `index` by: the column
    // titles come first, then the cells row by row (see ListAccessibility).
    static int AccessibleChild(const QModelIndex& index);

    void setModel(QAbstractItemModel* model) override;
    void doItemsLayout() override;
    void keyboardSearch(const QString& typed) override;

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;
    void initViewItemOption(QStyleOptionViewItem* option) const override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;
    bool viewportEvent(QEvent* event) override;

private:
    void MeasureRowHeight();
    void KeepTopRowAtTop();
    int PageRow(int row, int direction) const;
    void ScrollAcross(QAbstractSlider::SliderAction step);
    void UpdateRow(int row);
    void PaintRow(QPainter& painter, const QStyleOptionViewItem& base, int row,
                  const QRect& area) const;

    ListTypeAhead typeAhead_{ListTypeAhead::Repeats::OneLetter};
    int hoveredRow_ = -1;
    // Set when Left or Right moved the columns: the key is then used up.
    bool scrolledAcross_ = false;
    std::vector<QMetaObject::Connection> measureOnChange_;
};

} // namespace karvel
