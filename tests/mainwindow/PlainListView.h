#pragma once
// A plain QListView set up as the window's icon view is, to hold its
// behaviour against: what the window's view must do is what Qt's own list
// view does with the same settings and model.
#include "mainwindow/IconGridView.h"

#include <QListView>
#include <memory>

namespace karvel::test {

// Takes the icon view's present settings (again, when they changed).
inline void CopyIconViewSettings(const IconGridView& ours, QListView& list)
{
    list.setViewMode(ours.viewMode());
    list.setFlow(ours.flow());
    list.setWrapping(ours.isWrapping());
    list.setResizeMode(ours.resizeMode());
    list.setMovement(ours.movement());
    list.setUniformItemSizes(ours.uniformItemSizes());
    list.setIconSize(ours.iconSize());
    list.setGridSize(ours.gridSize());
    list.setWordWrap(ours.wordWrap());
    list.setSpacing(ours.spacing());
    list.setSelectionRectVisible(ours.isSelectionRectVisible());
    list.setSelectionMode(ours.selectionMode());
    list.setSelectionBehavior(ours.selectionBehavior());
    list.setFont(ours.font());
}

// A list view of the icon view's model, delegate and size.
inline std::unique_ptr<QListView> PlainListViewLike(const IconGridView& ours)
{
    auto list = std::make_unique<QListView>();
    CopyIconViewSettings(ours, *list);
    list->setModel(ours.model());
    list->setItemDelegate(ours.itemDelegate()); // the same item sizes
    list->resize(ours.size());
    return list;
}

} // namespace karvel::test
