// The item commands: New, Properties, Delete, Duplicate. Tool buttons are
// never disabled, so each handler checks the selection itself.
#include "mainwindow/TForm1.h"

#include "common/AnsiQt.h"
#include "editor/TEditForm.h"
#include "mainwindow/ListView.h"

#include <algorithm>
#include <vector>

namespace karvel {
namespace {

// Above this many contacts a deletion is done as one bulk change of the list.
constexpr int BulkDeleteCount = 256;

// Removes every selected contact and no other: a few one by one, as the
// view follows them; many in one bulk step of the list.
void RemoveSelected(ContactList& contacts)
{
    const int selected = contacts.SelectedCount();
    if (selected <= BulkDeleteCount) {
        const int first = contacts.FirstSelected();
        for (int i = contacts.Count() - 1; i >= first && i >= 0; --i)
            if (contacts.IsSelected(i))
                contacts.Delete(i);
        return;
    }
    contacts.RemoveSelected();
}

} // namespace

void TForm1::SetupItems() {}

void TForm1::New1Click()
{
    if (CommandRefused() || !EditForm)
        return;
    EditForm->ShowNewContact();
}

void TForm1::Edit2Click()
{
    if (CommandRefused() || !EditForm)
        return;
    const int n = Contacts.SelectedCount();
    if (n == 1)
        EditForm->ShowEditContact();
    else if (n >= 2)
        EditForm->ShowEditMultipleContacts();
}

void TForm1::Delete1Click()
{
    if (CommandRefused())
        return;
    const int n = Contacts.SelectedCount();
    if (n == 0)
        return;
    if (n == 1) {
        const int p = Contacts.FirstSelected();
        const QString question = QStringLiteral("Are you sure you want to delete \"") +
                                 ToShownQt(Contacts.At(p).Name) + QStringLiteral("\"?");
        if (!Boxes.Confirm(this, question))
            return;
        Contacts.Delete(p);
        // The contact before the removed one; the new first one when the
        // first was removed.
        if (Contacts.Count() > 0)
            Contacts.SetFocused(std::max(p - 1, 0), true);
        Contacts.Modified = true;
        return;
    }
    if (!Boxes.Confirm(this,
                       QStringLiteral("Are you sure you want to delete these %1 items?").arg(n)))
        return;
    const int f = Contacts.FirstSelected();
    {
        const ListView::SelectedRemoval removal(*ListView1);
        RemoveSelected(Contacts);
    }
    Contacts.Modified = true;
    // The first contact after the first removed one; the last one when
    // nothing is left from there on.
    if (Contacts.Count() > 0)
        Contacts.SetFocused(std::min(f, Contacts.Count() - 1), true);
}

void TForm1::Duplicate1Click()
{
    if (CommandRefused() || Contacts.SelectedCount() != 1)
        return;
    const int p = Contacts.FirstSelected();
    Contact copy = Contacts.At(p); // category and every text field
    copy.Name += " (copy)";
    Contacts.Insert(p, std::move(copy));
    Contacts.Modified = true;
}

} // namespace karvel
