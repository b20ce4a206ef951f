#pragma once
// The contact editor: one modal dialog, created once and reused, that creates
// a contact, edits one, or gives all selected contacts a new category. The
// mode is carried by the caption.
#include "common/MessageBoxes.h"
#include "store/Contact.h"

#include <QDialog>
#include <QString>
#include <array>
#include <memory>
#include <string>

class QLabel;
class QLineEdit;
class QPainter;
class QPushButton;
class QRect;

namespace Ui {
class TEditForm;
}

namespace karvel {

class CategoryComboBox;
class ContactList;
class ImageList;
struct Settings;

class TEditForm : public QDialog
{
    Q_OBJECT
public:
    TEditForm(ContactList& contacts, Settings& settings, const ImageList& smallFolders,
              QWidget* parent = nullptr);
    ~TEditForm() override;

    // Each opens the dialog modally and returns when it closes.
    void ShowNewContact();
    void ShowEditContact();          // for the first selected contact
    void ShowEditMultipleContacts(); // for every selected contact

    // The boxes the dialog asks with; real message boxes until set.
    void SetMessageBoxes(MessageBoxes& boxes) { boxes_ = &boxes; }

    // Refills the category list from the category names; the Options dialog
    // calls it after changing them.
    void BuildCategoryList();

    // Handlers.
    void FormCreate();
    void ComboBox1DrawItem(QPainter& painter, int index, const QRect& rect, bool selected);
    void Edit1Change();
    void Button1Click();

    // The captions that select the modes.
    static const QString NewCaption;
    static const QString EditCaption;
    static const QString MultipleCaption;

    // The components.
    QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6, *Label7, *Label8;
    QLineEdit *Edit1, *Edit2, *Edit3, *Edit4, *Edit5, *Edit6, *Edit7;
    CategoryComboBox* ComboBox1;
    QPushButton *Button1, *Button2;
    // Shown when an entry holds only the first part of a long value.
    QLabel* ShortenedNote = nullptr;

private:
    // One text entry and the contact field behind it. The dialog remembers
    // the bytes it put into the entry and what the entry then showed: an entry
    // the user left as it was gives back exactly those bytes.
    struct TextEntry
    {
        QLineEdit* edit = nullptr;
        int typedLimit = 0;
        std::string Contact::*field = nullptr;
        std::string original;
        QString shown;
    };

    void FillEntries(const Contact* from, bool enabled);
    void SetEntry(TextEntry& entry, const std::string& bytes, bool enabled);
    std::string EntryBytes(const TextEntry& entry) const;
    void WriteEntries(Contact& to) const;
    // Before OK takes effect: asks whether characters the code page lacks
    // may become "?". False sends the user back to the entry that holds one.
    bool AcceptUnkeptCharacters();
    void RunModal();

    std::unique_ptr<Ui::TEditForm> ui_;
    ContactList& contacts_;
    Settings& settings_;
    const ImageList& smallFolders_;
    std::array<TextEntry, 7> entries_;
    QtMessageBoxes ownBoxes_;
    MessageBoxes* boxes_ = &ownBoxes_;
};

} // namespace karvel
