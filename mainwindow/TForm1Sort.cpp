// Sorting and arranging the list.
#include "mainwindow/TForm1.h"

#include "mainwindow/Collation.h"
#include "mainwindow/ContactListModel.h"
#include "mainwindow/ListView.h"
#include "mainwindow/Sorting.h"

#include <QAction>
#include <QApplication>
#include <QPointer>

namespace karvel {

// One sort: the check marks first, then the list hidden while it is
// reordered once; selection and focus move with their contacts. The status
// line is painted while the list's workers build the sort keys, not before
// they begin.
void TForm1::SortBy(int kind)
{
    if (CommandRefused())
        return;
    byName1->setChecked(kind == 0);
    byCompany1->setChecked(kind == 1);
    byCategory1->setChecked(kind == 2);
    LongOperation busy(*this);
    {
        // Hiding the list hands its keyboard focus on to the quick find box;
        // it comes back with the list.
        const QPointer<QWidget> focus = QApplication::focusWidget();
        struct Show
        {
            ContactList& list;
            const QPointer<QWidget>& focus;
            ~Show()
            {
                list.SetHidden(false);
                if (focus && focus->isVisible() && focus->isEnabled())
                    focus->setFocus(Qt::OtherFocusReason);
            }
        } show{Contacts, focus};
        SortContacts(Contacts, static_cast<SortKind>(kind), collation_.Get(), [this] {
            UpdateStatusLine(1, "Sorting Phonebook");
            Contacts.SetHidden(true);
        });
    }
    Model->Flush();
    UpdateStatusLine(1, "");
    Contacts.Modified = true;
}

void TForm1::byName1Click()
{
    SortBy(0);
}

void TForm1::byCompany1Click()
{
    SortBy(1);
}

void TForm1::byCategory1Click()
{
    SortBy(2);
}

void TForm1::ListView1ColumnClick(int column)
{
    if (column == 0)
        byName1Click();
    else if (column == 1)
        byCompany1Click();
}

void TForm1::AutoArrange1Click()
{
    // Only the mark: arranging happens on the next resize.
    AutoArrange1->setChecked(!AutoArrange1->isChecked());
}

} // namespace karvel
