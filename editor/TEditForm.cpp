#include "editor/TEditForm.h"

#include "common/AnsiQt.h"
#include "common/ImageList.h"
#include "common/TextLossNotices.h"
#include "editor/CategoryComboBox.h"
#include "editor/CategoryList.h"
#include "settings/Settings.h"
#include "store/ContactList.h"
#include "store/ShownValue.h"
#include "ui_TEditForm.h"

#include <QFocusEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <optional>

namespace karvel {
namespace {

constexpr int PictureRole = Qt::UserRole + 1;

// Above this many changed contacts the list view hears of them as one reset
// instead of once per contact.
constexpr int BulkChangeCount = 256;

// An entry reached by Tab selects its whole text as usual, but from the end
// back to the start, so that a long value shows its start rather than its end.
class SelectFromTheStart final : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* edit = qobject_cast<QLineEdit*>(watched);
        if (edit && event->type() == QEvent::FocusIn && !edit->hasSelectedText()) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                reason == Qt::ShortcutFocusReason) {
                const int length = static_cast<int>(edit->text().size());
                edit->setSelection(length, -length); // the line edit then selects nothing more
            }
        }
        return false;
    }
};

} // namespace

const QString TEditForm::NewCaption = QStringLiteral("New Contact");
const QString TEditForm::EditCaption = QStringLiteral("Edit Contact");
const QString TEditForm::MultipleCaption = QStringLiteral("Edit Multiple Contacts");

TEditForm::TEditForm(ContactList& contacts, Settings& settings, const ImageList& smallFolders,
                     QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TEditForm>()), contacts_(contacts),
      settings_(settings), smallFolders_(smallFolders)
{
    ui_->setupUi(this);
    setFixedSize(420, 239);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    Label1 = ui_->Label1;
    Label2 = ui_->Label2;
    Label3 = ui_->Label3;
    Label4 = ui_->Label4;
    Label5 = ui_->Label5;
    Label6 = ui_->Label6;
    Label7 = ui_->Label7;
    Label8 = ui_->Label8;
    Edit1 = ui_->Edit1;
    Edit2 = ui_->Edit2;
    Edit3 = ui_->Edit3;
    Edit4 = ui_->Edit4;
    Edit5 = ui_->Edit5;
    Edit6 = ui_->Edit6;
    Edit7 = ui_->Edit7;
    ComboBox1 = ui_->ComboBox1;
    Button1 = ui_->Button1;
    Button2 = ui_->Button2;

    // Left of the buttons: says that a long value is shown shortened.
    ShortenedNote = new QLabel(
        QStringLiteral(
            "Long values are shown shortened; a field left as it is keeps all of its value."),
        this);
    ShortenedNote->setObjectName(QStringLiteral("ShortenedNote"));
    ShortenedNote->setGeometry(8, 200, 240, 33);
    ShortenedNote->setWordWrap(true);
    ShortenedNote->hide();

    entries_ = {{{Edit1, NameCapacity, &Contact::Name},
                 {Edit2, CompanyCapacity, &Contact::Company},
                 {Edit3, AddressCapacity, &Contact::Address},
                 {Edit4, PhoneCapacity, &Contact::Phone},
                 {Edit5, FaxCapacity, &Contact::Fax},
                 {Edit6, EMailCapacity, &Contact::EMail},
                 {Edit7, NotesCapacity, &Contact::Notes}}};
    auto* selectFromTheStart = new SelectFromTheStart(this);
    for (TextEntry& entry : entries_) {
        entry.edit->installEventFilter(selectFromTheStart);
        entry.edit->setMaxLength(entry.typedLimit);
        // The limit binds typing only: a longer text put in by the dialog is
        // shown whole, and the user may shorten it but not lengthen it.
        QLineEdit* edit = entry.edit;
        const int limit = entry.typedLimit;
        connect(edit, &QLineEdit::textChanged, this, [edit, limit](const QString& text) {
            edit->setMaxLength(std::max(limit, static_cast<int>(text.size())));
        });
    }

    ComboBox1->SetDrawItem([this](QPainter& painter, int index, const QRect& rect, bool selected) {
        ComboBox1DrawItem(painter, index, rect, selected);
    });
    connect(Edit1, &QLineEdit::textChanged, this, [this] { Edit1Change(); });
    connect(Button1, &QPushButton::clicked, this, [this] {
        if (!AcceptUnkeptCharacters())
            return;
        Button1Click();
        accept();
    });
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);

    FormCreate();
}

TEditForm::~TEditForm() = default;

void TEditForm::FormCreate()
{
    if (settings_.NeedRefresh)
        ApplyCategoryDefaults(settings_);
    BuildCategoryList();
}

void TEditForm::BuildCategoryList()
{
    ComboBox1->clear();
    for (int i = 0; i < CategoryCount; ++i) {
        ComboBox1->addItem(ToQt(CategoryEntryText(settings_.CategoryNames[i])));
        // The entry keeps its own copy, so a later change of the picture set
        // does not reach it before the list is built again.
        ComboBox1->setItemData(i, smallFolders_.Picture(i).copy(), PictureRole);
    }
}

void TEditForm::ComboBox1DrawItem(QPainter& painter, int index, const QRect& rect, bool selected)
{
    const QPalette& palette = ComboBox1->palette();
    painter.fillRect(rect, selected ? palette.highlight() : palette.base());
    int textOffset = 2;
    const QPixmap picture = ComboBox1->itemData(index, PictureRole).value<QPixmap>();
    if (!picture.isNull()) {
        // Transparent (olive) pixels let the background just filled show through.
        painter.drawPixmap(rect.left() + 2, rect.top(), picture);
        textOffset = picture.width() + 8;
    }
    painter.setPen(selected ? palette.color(QPalette::HighlightedText)
                            : palette.color(QPalette::Text));
    painter.setFont(ComboBox1->font());
    const QRect textRect(rect.left() + textOffset, rect.top(),
                         std::max(0, rect.width() - textOffset), rect.height());
    // A name longer than the box ends in "..." there; the open list is as
    // wide as its longest entry.
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(ComboBox1->itemText(index), Qt::ElideRight,
                                                      textRect.width()));
}

void TEditForm::Edit1Change()
{
    Button1->setEnabled(!Edit1->text().isEmpty());
}

void TEditForm::SetEntry(TextEntry& entry, const std::string& bytes, bool enabled)
{
    // A huge value would stall the entry: it shows the first part only, and
    // gives back the whole value unless the user changes it.
    const QString text = ToShownQt(bytes);
    entry.edit->setMaxLength(std::max(entry.typedLimit, static_cast<int>(text.size())));
    entry.edit->setText(text);
    entry.edit->setCursorPosition(0); // a long value shows its start, not its end
    entry.edit->setEnabled(enabled);
    entry.original = bytes;
    entry.shown = entry.edit->text();
}

void TEditForm::FillEntries(const Contact* from, bool enabled)
{
    static const std::string empty;
    bool shortened = false;
    for (TextEntry& entry : entries_) {
        const std::string& value = from ? from->*entry.field : empty;
        SetEntry(entry, value, enabled);
        shortened = shortened || ValueShortened(value);
    }
    ShortenedNote->setVisible(shortened);
}

std::string TEditForm::EntryBytes(const TextEntry& entry) const
{
    // Untouched text gives back the stored bytes, whatever the entry could
    // show of them; changed text is what the user typed, in the code page.
    const QString text = entry.edit->text();
    return text == entry.shown ? entry.original : FromQt(text);
}

void TEditForm::WriteEntries(Contact& to) const
{
    for (const TextEntry& entry : entries_)
        to.*entry.field = EntryBytes(entry);
}

bool TEditForm::AcceptUnkeptCharacters()
{
    // Only what the user changed is converted; in the multiple mode no text
    // is written at all.
    if (windowTitle() == MultipleCaption)
        return true;
    QString changed;
    QLineEdit* first = nullptr;
    for (const TextEntry& entry : entries_) {
        const QString text = entry.edit->text();
        if (text == entry.shown)
            continue;
        if (!first && FindUnkeptCharacters(text).Count > 0)
            first = entry.edit;
        changed += text + QLatin1Char('\n');
    }
    if (!first)
        return true;
    if (boxes_->Warning(this, UnkeptCharactersQuestion(FindUnkeptCharacters(changed))))
        return true;
    first->setFocus(Qt::OtherFocusReason);
    return false;
}

void TEditForm::RunModal()
{
    QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (screen)
        move(screen->availableGeometry().center() - rect().center());
    exec();
}

void TEditForm::ShowNewContact()
{
    setWindowTitle(NewCaption);
    Button1->setEnabled(false);
    FillEntries(nullptr, true);
    ComboBox1->setEnabled(true);
    ComboBox1->setCurrentIndex(0);
    Edit1Change();
    Edit1->setFocus();
    RunModal();
}

void TEditForm::ShowEditContact()
{
    const int i = contacts_.FirstSelected();
    if (i < 0)
        return;
    setWindowTitle(EditCaption);
    FillEntries(&contacts_.At(i), true);
    ComboBox1->setEnabled(true);
    ComboBox1->setCurrentIndex(CategoryEntryIndex(contacts_.At(i).Category));
    Edit1Change();
    Edit1->setFocus();
    RunModal();
}

void TEditForm::ShowEditMultipleContacts()
{
    const int i = contacts_.FirstSelected();
    if (i < 0)
        return;
    setWindowTitle(MultipleCaption);
    FillEntries(&contacts_.At(i), false);
    ComboBox1->setEnabled(true);
    ComboBox1->setCurrentIndex(CategoryEntryIndex(contacts_.At(i).Category));
    Edit1Change();
    ComboBox1->setFocus();
    RunModal();
}

void TEditForm::Button1Click()
{
    const int category = ComboBox1->currentIndex();
    const QString caption = windowTitle();
    if (caption == NewCaption) {
        Contact contact;
        WriteEntries(contact);
        contact.Category = category;
        contacts_.Add(std::move(contact));
    } else if (caption == EditCaption) {
        const int i = contacts_.FirstSelected();
        if (i >= 0) {
            WriteEntries(contacts_.At(i));
            contacts_.At(i).Category = category;
            contacts_.Changed(i);
        }
    } else {
        std::optional<ContactListUpdate> bulk;
        if (contacts_.SelectedCount() > BulkChangeCount)
            bulk.emplace(contacts_);
        for (int i = 0; i < contacts_.Count(); ++i) {
            if (!contacts_.IsSelected(i))
                continue;
            contacts_.At(i).Category = category;
            contacts_.Changed(i);
        }
    }
    contacts_.Modified = true;
}

} // namespace karvel
