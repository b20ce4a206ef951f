#include "mainwindow/ListView.h"

#include "mainwindow/ContactListModel.h"

#include <QListView>
#include <QTreeView>

namespace karvel {

ListView::ListView(QWidget* parent) : QStackedWidget(parent)
{
    icons_ = new QListView(this);
    details_ = new QTreeView(this);
    addWidget(icons_);
    addWidget(details_);
}

void ListView::SetViewStyle(int style)
{
    if (style < 0 || style > 3)
        return;
    style_ = style;
    setCurrentWidget(style == 3 ? static_cast<QWidget*>(details_) : icons_);
}

void ListView::SetModel(ContactListModel* model)
{
    model_ = model;
    icons_->setModel(model);
    details_->setModel(model);
    details_->setSelectionModel(icons_->selectionModel());
}

QAbstractItemView* ListView::CurrentView() const
{
    return style_ == 3 ? static_cast<QAbstractItemView*>(details_) : icons_;
}

} // namespace karvel
