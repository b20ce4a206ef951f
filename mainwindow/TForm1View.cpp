// The list view's styles, the bars, the command state and the selection commands.
#include "mainwindow/TForm1.h"

#include "mainwindow/ListView.h"

#include <QVariant>

namespace karvel {

void TForm1::ChangeView(QObject* Sender)
{
    if (Sender)
        SetViewStyle(Sender->property("Tag").toInt());
}
void TForm1::SetViewStyle(int style)
{
    ListView1->SetViewStyle(style);
}
int TForm1::ViewStyle() const
{
    return ListView1->ViewStyle();
}
void TForm1::Toolbar1Click() {}
void TForm1::StatusBar1Click() {}
void TForm1::QuickFindBar1Click() {}
void TForm1::ListView1Change() {}
void TForm1::SelectAll1Click() {}
void TForm1::InvertSelection1Click() {}
void TForm1::ListView1DblClick()
{
    Edit2Click();
}
void TForm1::ListView1ContextPopup(const QPoint&) {}

} // namespace karvel
