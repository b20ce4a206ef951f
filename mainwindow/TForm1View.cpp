// The menus and tool buttons wired to their handlers, the list view's
// styles, the bars, the command state and the selection commands.
#include "mainwindow/TForm1.h"

#include "mainwindow/ContactListModel.h"
#include "mainwindow/ListView.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QToolButton>
#include <QVariant>

namespace karvel {

// Routes each menu item, tool button and list event through RunCommand to its handler, so a menu
// item and its button end in the same method. Handlers that alter the selection work on Contacts
// and then call Model->Flush(). The model's Changed signal leads to ListView1Change, which derives
// the count text and the enabled commands afresh from Contacts. View styles come in through
// ChangeView, which reads the sender's Tag and hands it to SetViewStyle.
void TForm1::ConnectCommands()
{
    auto wire = [this](QAction* action, void (TForm1::*handler)()) {
        connect(action, &QAction::triggered, this,
                [this, handler] { RunCommand([&] { (this->*handler)(); }); });
    };
    auto wireButton = [this](QToolButton* button, void (TForm1::*handler)()) {
        connect(button, &QToolButton::clicked, this,
                [this, handler] { RunCommand([&] { (this->*handler)(); }); });
    };
    wire(New1, &TForm1::New1Click);
    wire(Delete1, &TForm1::Delete1Click);
    wire(Duplicate1, &TForm1::Duplicate1Click);
    wire(Edit2, &TForm1::Edit2Click);
    wire(Save1, &TForm1::Save1Click);
    wire(Print1, &TForm1::Print1Click);
    wire(Close1, &TForm1::Close1Click);
    wire(Dial1, &TForm1::Dial1Click);
    wire(CopyccMailformat1, &TForm1::CopyccMailformat1Click);
    wire(CopyccFaxformat1, &TForm1::CopyccFaxformat1Click);
    wire(SelectAll1, &TForm1::SelectAll1Click);
    wire(InvertSelection1, &TForm1::InvertSelection1Click);
    wire(Toolbar1, &TForm1::Toolbar1Click);
    wire(StatusBar1, &TForm1::StatusBar1Click);
    wire(QuickFindBar1, &TForm1::QuickFindBar1Click);
    wire(byName1, &TForm1::byName1Click);
    wire(byCompany1, &TForm1::byCompany1Click);
    wire(byCategory1, &TForm1::byCategory1Click);
    // The handler inverts the mark itself; undo the menu's own toggle first.
    connect(AutoArrange1, &QAction::triggered, this, [this](bool checked) {
        // A checkable action flips before it emits triggered, so an unmarked item arrives here as
        // true and is set back to false. setChecked emits toggled but not triggered, so this slot
        // does not call itself.
        AutoArrange1->setChecked(!checked);
        RunCommand([&] { AutoArrange1Click(); });
    });
    wire(Find1, &TForm1::Find1Click);
    wire(Import1, &TForm1::Import1Click);
    wire(Export1, &TForm1::Export1Click);
    wire(Options1, &TForm1::Options1Click);
    wire(HelpTopics1, &TForm1::HelpTopics1Click);
    wire(About1, &TForm1::About1Click);
    for (QAction* style : {LargeIcons1, SmallIcons1, List1, Details1})
        connect(style, &QAction::triggered, this,
                [this, style] { RunCommand([&] { ChangeView(style); }); });

    wireButton(SpeedButton1, &TForm1::New1Click);
    wireButton(ExplorerButton2, &TForm1::Edit2Click);
    wireButton(SpeedButton2, &TForm1::Delete1Click);
    wireButton(SpeedButton3, &TForm1::Save1Click);
    wireButton(SpeedButton4, &TForm1::Print1Click);
    wireButton(ExplorerButton5, &TForm1::Dial1Click);
    wireButton(ExplorerButton6, &TForm1::CopyccMailformat1Click);
    wireButton(ExplorerButton7, &TForm1::CopyccFaxformat1Click);
    for (QToolButton* style : {SpeedButton5, SpeedButton6, SpeedButton7, SpeedButton8})
        connect(style, &QToolButton::clicked, this,
                [this, style] { RunCommand([&] { ChangeView(style); }); });

    connect(Model, &ContactListModel::Changed, this,
            [this] { RunCommand([&] { ListView1Change(); }); });
    connect(ListView1, &ListView::DoubleClicked, this,
            [this](int) { RunCommand([&] { ListView1DblClick(); }); });
    connect(ListView1, &ListView::ContextMenuRequested, this,
            [this](const QPoint& pos) { RunCommand([&] { ListView1ContextPopup(pos); }); });
    // The inner lambda holds column by reference, so this relies on RunCommand calling it before
    // it returns.
    connect(ListView1, &ListView::ColumnClicked, this,
            [this](int column) { RunCommand([&] { ListView1ColumnClick(column); }); });
}

// --- styles ---

void TForm1::ChangeView(QObject* Sender)
{
    if (!Sender)
        return;
    bool ok = false;
    // A missing Tag also converts to 0, which is a valid style; ok tells the two apart.
    const int tag = Sender->property("Tag").toInt(&ok);
    if (ok)
        SetViewStyle(tag);
}

void TForm1::SetViewStyle(int style)
{
    // The range check also guards the index into the four items below.
    if (style < 0 || style > 3)
        return;
    ListView1->SetViewStyle(style);
    // The order must follow the style numbers: style 2 marks List1.
    QAction* items[] = {LargeIcons1, SmallIcons1, List1, Details1};
    for (QAction* item : items)
        item->setChecked(false);
    items[style]->setChecked(true);
}

int TForm1::ViewStyle() const
{
    return ListView1->ViewStyle();
}

// --- bars ---

void TForm1::Toolbar1Click()
{
    // isVisibleTo asks whether the bar would show if the form did, so the toggle also works while
    // the form itself is hidden.
    Toolbar->setVisible(!Toolbar->isVisibleTo(this));
    // Read back from the bar, so the mark follows it whatever the click did to the mark.
    Toolbar1->setChecked(Toolbar->isVisibleTo(this));
}

void TForm1::StatusBar1Click()
{
    StatusLine->setVisible(!StatusLine->isVisibleTo(this));
    StatusBar1->setChecked(StatusLine->isVisibleTo(this));
}

void TForm1::QuickFindBar1Click()
{
    QuickFindBar->setVisible(!QuickFindBar->isVisibleTo(this));
    QuickFindBar1->setChecked(QuickFindBar->isVisibleTo(this));
}

// --- command state ---

void TForm1::ListView1Change()
{
    const int n = Contacts.Count();
    const int s = Contacts.SelectedCount();
    // With 3 of 120 contacts selected this becomes ObjectCountText(120) followed by ", 3
    // selected"; with none selected the second part is left out.
    std::string count = ObjectCountText(n);
    if (s >= 1)
        count += ", " + std::to_string(s) + " selected";
    SetCountText(QString::fromStdString(count));

    // Stays null unless exactly one contact is selected; the tests below check it before they read
    // a field, so with 0 or 2 selected those commands are disabled.
    const Contact* one = s == 1 ? &Contacts.At(Contacts.FirstSelected()) : nullptr;
    Duplicate1->setEnabled(s == 1);
    Dial1->setEnabled(Config.DialEnabled && one && !one->Phone.empty());
    CopyccMailformat1->setEnabled(one && !one->EMail.empty());
    CopyccFaxformat1->setEnabled(one && !one->Fax.empty());
    // Editing and deleting accept several contacts, unlike the commands above that need exactly
    // one.
    Edit2->setEnabled(s > 0);
    Delete1->setEnabled(s > 0);
}

void TForm1::FlushListChanges()
{
    Model->Flush();
}

// --- selection ---

void TForm1::SelectAll1Click()
{
    Contacts.SelectAll(true);
    Model->Flush();
}

void TForm1::InvertSelection1Click()
{
    const int n = Contacts.Count();
    if (n == 0)
        return;
    // None or all selected is settled by one SelectAll call: true when none was selected, false
    // when all were. The empty book has returned before, as there both counts would be 0.
    if (Contacts.SelectedCount() == 0 || Contacts.SelectedCount() == n) {
        Contacts.SelectAll(Contacts.SelectedCount() == 0);
    } else {
        // A mixed selection is turned over contact by contact: of 5 contacts with 0 and 3
        // selected, 1, 2 and 4 end up selected.
        for (int i = 0; i < n; ++i)
            Contacts.SetSelected(i, !Contacts.IsSelected(i));
    }
    Model->Flush();
}

// --- mouse ---

void TForm1::ListView1DblClick()
{
    Edit2Click();
}

void TForm1::ListView1ContextPopup(const QPoint& globalPos)
{
    // Pending changes go out first, then PopupMenu1Popup runs, and only then is the menu tested
    // for being empty, so that test sees what the handler left in it.
    Model->Flush();
    PopupMenu1Popup();
    if (!PopupMenu1->isEmpty())
        PopupMenu1->popup(globalPos);
}

} // namespace karvel
