/*
 * Runs the Options dialog: it copies the program's settings into the page entries, follows the
 * user's edits and writes the entries back when OK is pressed. Each fresh showing refills the
 * entries through FormShow, while Button1Click is the one place that stores into the settings. In
 * between, the chosen font and the accepted certificate wait in fields of the form, so Cancel
 * drops them; the print column switches are the exception and change at once. The change handlers
 * do little more than enable OK. A connection test runs on its own thread, and its result comes
 * back to the dialog's thread, where it may ask about a certificate and start a second test.
 */
#include "settings/TOptionsForm.h"

#include "common/AnsiQt.h"
#include "common/ImageList.h"
#include "common/MessageBoxes.h"
#include "common/PrintColumns.h"
#include "settings/Password.h"
#include "settings/Settings.h"
#include "sync/CredentialStore.h"
#include "ui_TOptionsForm.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QShowEvent>
#include <QThread>
#include <QUrl>
#include <memory>

namespace karvel {
namespace {

constexpr int PortEntries = 5;    // COM1..COM4 and an empty fifth entry
constexpr int SpeakerEntries = 4; // Off, Low, Medium, High

// A stored index that the list cannot show becomes -1, which a combo box takes as no selection.
// With 5 entries, 4 stays 4, while 5 and -2 both give -1.
int EntryOrNone(int index, int count)
{
    return index >= 0 && index < count ? index : -1;
}

// The page's texts are the server's names: UTF-8, not contact text.
QString FromUtf8(const std::string& text)
{
    return QString::fromStdString(text);
}

// Blanks around a pasted URL or user name are cut here, so the settings and the account built from
// the page hold the same text.
std::string ToUtf8(const QString& text)
{
    return text.trimmed().toStdString();
}

// Both texts go in through a single arg call, so a percent sequence inside a name or an encoded
// URL is not taken for a place marker.
QString AddressBookEntry(const AddressBookChoice& book)
{
    return book.Name.empty()
               ? FromUtf8(book.Url)
               : QStringLiteral("%1 (%2)").arg(FromUtf8(book.Name), FromUtf8(book.Url));
}

// A URL typed with a user name and password in it ("https://ann:pw@host/")
// hands them to their own entries, so that the password goes to the keyring
// and never into the settings with the URL.
void MoveCredentialsOutOfUrl(QLineEdit* url, QLineEdit* user, QLineEdit* password)
{
    QUrl parsed(url->text().trimmed(), QUrl::TolerantMode);
    // Text that does not parse, or a URL without credentials, stays exactly as typed.
    if (!parsed.isValid() || (parsed.userName().isEmpty() && parsed.password().isEmpty()))
        return;
    // What the user typed in the separate entries wins. With "bob" already entered, the "ann" from
    // the URL is dropped, but her password still fills an empty password entry.
    if (user->text().isEmpty())
        user->setText(parsed.userName());
    if (password->text().isEmpty())
        password->setText(parsed.password());
    // User name and password leave the URL even when the entries did not take them over.
    parsed.setUserInfo(QString());
    url->setText(parsed.toString());
}

} // namespace

// Without choosers from the caller the form makes its own and keeps them in ownChoosers_. The
// initializer of choosers_ reads ownChoosers_, so the class must declare ownChoosers_ first:
// members are initialized in the order of their declaration.
TOptionsForm::TOptionsForm(Settings& settings, PrintColumns& printColumns,
                           const ImageList& smallFolders, OptionsChoosers* choosers,
                           QWidget* parent)
    : QDialog(parent), settings_(settings), printColumns_(printColumns),
      smallFolders_(smallFolders),
      ownChoosers_(choosers ? nullptr : std::make_unique<QtOptionsChoosers>()),
      choosers_(choosers ? *choosers : *ownChoosers_), ui_(std::make_unique<Ui::TOptionsForm>())
{
    ui_->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);
    // Every page's caption shows at once, and the Synchronize page has room
    // for a few lines of what "Test connection" found.
    ui_->TabbedNotebook1->setUsesScrollButtons(false);
    // The address book entries arrive after the dialog's size is fixed and can be long, so the
    // box's width follows a fixed number of characters and not its longest entry.
    ui_->ComboBox4->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ui_->ComboBox4->setMinimumContentsLength(20);
    ui_->Label19->setMinimumHeight(4 * ui_->Label19->fontMetrics().lineSpacing());
    ui_->Label19->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Width and height are each the larger of the hint and the minimum: a hint of 300 by 250 gives
    // 345 by 250.
    setFixedSize(sizeHint().expandedTo(QSize(345, 203)));

    // The print column boxes show the switches from the start of the run on.
    ui_->CheckBox6->setChecked(printColumns_.Phone);
    ui_->CheckBox7->setChecked(printColumns_.Fax);
    ui_->CheckBox8->setChecked(printColumns_.EMail);
    ui_->CheckBox9->setChecked(printColumns_.Address);

    // The clicked signal comes from the user and not from setChecked, whereas textChanged and
    // currentIndexChanged also follow changes made by code. Filling the page therefore runs some
    // of these handlers and not others; FormShow allows for both.
    connect(ui_->CheckBox1, &QCheckBox::clicked, this, &TOptionsForm::CheckBox1Click);
    connect(ui_->CheckBox2, &QCheckBox::clicked, this, &TOptionsForm::CheckBox2Click);
    connect(ui_->Edit1, &QLineEdit::textChanged, this, &TOptionsForm::Edit2Change);
    connect(ui_->Edit2, &QLineEdit::textChanged, this, &TOptionsForm::Edit2Change);
    connect(ui_->CheckBox3, &QCheckBox::clicked, this, &TOptionsForm::CheckBox3Click);
    connect(ui_->ComboBox1, &QComboBox::currentIndexChanged, this, &TOptionsForm::ComboBox1Change);
    connect(ui_->ComboBox2, &QComboBox::currentIndexChanged, this, &TOptionsForm::ComboBox1Change);
    connect(ui_->ComboBox3, &QComboBox::currentIndexChanged, this, &TOptionsForm::ComboBox1Change);
    connect(ui_->Edit3, &QLineEdit::textChanged, this, &TOptionsForm::ComboBox1Change);
    connect(ui_->Edit4, &QLineEdit::textChanged, this, &TOptionsForm::ComboBox1Change);
    connect(ui_->RadioButton1, &QRadioButton::clicked, this, &TOptionsForm::ComboBox1Change);
    connect(ui_->RadioButton2, &QRadioButton::clicked, this, &TOptionsForm::ComboBox1Change);
    connect(ui_->Edit5, &QLineEdit::textChanged, this, &TOptionsForm::Edit5Change);
    connect(ui_->Edit6, &QLineEdit::textChanged, this, &TOptionsForm::Edit5Change);
    connect(ui_->CheckBox10, &QCheckBox::clicked, this, &TOptionsForm::CheckBox10Click);
    for (QCheckBox* box : {ui_->CheckBox6, ui_->CheckBox7, ui_->CheckBox8, ui_->CheckBox9})
        connect(box, &QCheckBox::clicked, this, [this, box] { CheckBox6Click(box); });
    connect(ui_->Edit7, &QLineEdit::textChanged, this, &TOptionsForm::Edit7Change);
    connect(ui_->Edit8, &QLineEdit::textChanged, this, &TOptionsForm::Edit7Change);
    connect(ui_->Button3, &QPushButton::clicked, this, &TOptionsForm::Button3Click);
    connect(ui_->Button4, &QPushButton::clicked, this, &TOptionsForm::Button4Click);
    connect(ui_->Button5, &QPushButton::clicked, this, &TOptionsForm::Button5Click);
    // Edit looks the entries up by object name, so this works only after setupUi. The fifteen
    // category captions are Edit9 to Edit23.
    for (int i = 0; i < 15; ++i)
        connect(Edit(9 + i), &QLineEdit::textChanged, this, &TOptionsForm::Edit9Change);
    for (QLineEdit* entry : {ui_->Edit24, ui_->Edit25, ui_->Edit26})
        connect(entry, &QLineEdit::textChanged, this, &TOptionsForm::Edit24Change);
    connect(ui_->CheckBox11, &QCheckBox::clicked, this, &TOptionsForm::Edit24Change);
    connect(ui_->Button6, &QPushButton::clicked, this, &TOptionsForm::Button6Click);
    // The activated signal is raised by the user's choice alone. Clearing and filling the list in
    // ShowConnectionCheck therefore never writes into the URL entry.
    connect(ui_->ComboBox4, &QComboBox::activated, this, &TOptionsForm::ComboBox4Change);
    ui_->ComboBox4->setPlaceholderText(QStringLiteral("Choose an address book"));
    ui_->ComboBox4->hide();
    connect(ui_->Button1, &QPushButton::clicked, this, &TOptionsForm::Button1Click);
    connect(ui_->Button2, &QPushButton::clicked, this, &TOptionsForm::reject);
}

TOptionsForm::~TOptionsForm()
{
    // A test still waiting for the server answers no one; its thread may not
    // outlive the dialog.
    if (tester_) {
        // A tester_ that is still set means the finished handler has not run, so its deleteLater
        // has not been called and the thread is deleted here. The wait lasts until the tester
        // returns, so closing the dialog during a test can block that long.
        tester_->disconnect(this);
        tester_->wait();
        delete tester_;
    }
}

// Each service may be absent. Without a keyring a typed password cannot be stored and OK is
// refused; without a tester the test button only says so; without message boxes an untrusted
// certificate counts as declined. The form keeps the two pointers without owning them, so both
// objects must stay alive while it uses them.
void TOptionsForm::SetSyncServices(CredentialStore* passwords, ConnectionTester tester,
                                   MessageBoxes* boxes)
{
    passwords_ = passwords;
    testConnection_ = std::move(tester);
    boxes_ = boxes;
}

// Either function may be empty. Button1Click calls them after storing, the editor list first.
void TOptionsForm::SetCategoryListRebuilders(std::function<void()> editorList,
                                             std::function<void()> jumpBox)
{
    rebuildEditorList_ = std::move(editorList);
    rebuildJumpBox_ = std::move(jumpBox);
}

// The caption must match exactly, and when none does the current page stays. Button1Click asks for
// "Synchronize" by this text, so renaming that tab means changing it there too.
bool TOptionsForm::ShowPage(const QString& caption)
{
    for (int i = 0; i < ui_->TabbedNotebook1->count(); ++i) {
        if (ui_->TabbedNotebook1->tabText(i) == caption) {
            ui_->TabbedNotebook1->setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

// Label15 and ComboBox3 are not among these ten; FormShow and CheckBox3Click enable them
// separately, and both places must stay in step.
std::array<QWidget*, 10> TOptionsForm::ModemControls() const
{
    return {ui_->Label3,    ui_->Label4, ui_->Label5, ui_->Label6,       ui_->ComboBox1,
            ui_->ComboBox2, ui_->Edit3,  ui_->Edit4,  ui_->RadioButton1, ui_->RadioButton2};
}

void TOptionsForm::EnableOK()
{
    ui_->Button1->setEnabled(true);
}

void TOptionsForm::ShowFontChoice()
{
    ui_->Label13->setText(ToQt(font_.Name));
    ui_->Label13->setFont(FontOfChoice(font_));
}

void TOptionsForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return; // shown again by the window manager: keep the edits
    // Subtracting half the dialog's size from the middle of the screen gives the top left corner.
    // On a free area of 1920 by 1040 a dialog of 345 by 250 goes to 787, 395.
    if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
    FormShow();
}

// The order matters: the entries are filled first, then OK is disabled, and last the controls are
// enabled to suit the boxes. Edits left from a cancelled showing are overwritten here.
void TOptionsForm::FormShow()
{
    // Category i has picture i in Image 1 + i and its caption in Edit 9 + i: category 8 uses
    // Image9 and Edit17.
    for (int i = 0; i < 15; ++i) {
        Image(1 + i)->setPixmap(smallFolders_.Picture(i));
        Edit(9 + i)->setText(ToQt(settings_.CategoryNames[static_cast<std::size_t>(i)]));
    }

    font_.Name = settings_.PrintFontName;
    font_.Size = settings_.PrintFontSize;
    font_.Style = settings_.PrintFontStyle;
    ShowFontChoice();

    ui_->CheckBox1->setChecked(settings_.PasswordEnabled);
    ui_->CheckBox2->setChecked(settings_.ProtectMinimized);
    // Only a code of the password is stored, so there is nothing to show. Entries left empty keep
    // the present password.
    ui_->Edit1->clear();
    ui_->Edit2->clear();

    ui_->CheckBox3->setChecked(settings_.DialEnabled);
    ui_->ComboBox1->setCurrentIndex(EntryOrNone(settings_.CommPortIndex, PortEntries));
    ui_->ComboBox2->setCurrentIndex(EntryOrNone(settings_.SpeakerVolume, SpeakerEntries));
    ui_->Edit3->setText(ToQt(settings_.DialPrefix));
    ui_->Edit4->setText(ToQt(settings_.OutsideLine));
    ui_->ComboBox3->setCurrentIndex(settings_.DialThroughDesktop ? 1 : 0);

    ui_->Edit5->setText(ToQt(settings_.MailTemplate));
    ui_->Edit6->setText(ToQt(settings_.FaxTemplate));
    ui_->CheckBox10->setChecked(settings_.GivenNameFirst);

    // Checking one of the two takes the mark from the other.
    (settings_.ToneDialing ? ui_->RadioButton1 : ui_->RadioButton2)->setChecked(true);

    ui_->Edit7->setText(ToQt(settings_.MailProgram));
    ui_->Edit8->setText(ToQt(settings_.FaxProgram));

    // The password is never shown: it stays in the keyring.
    ui_->Edit24->setText(FromUtf8(settings_.SyncUrl));
    ui_->Edit25->setText(FromUtf8(settings_.SyncUser));
    ui_->Edit26->clear();
    ui_->CheckBox11->setChecked(settings_.SyncAutomatically);
    ui_->Label19->clear();
    ui_->ComboBox4->clear();
    ui_->ComboBox4->hide();
    // A working copy: a certificate accepted during a test changes this field, and the settings
    // receive it only on OK.
    trustedCertificate_ = settings_.SyncTrustedCertificate;

    // The filling above ran the change handlers; OK waits for a real change.
    ui_->Button1->setEnabled(false);

    // The setChecked calls above did not run CheckBox1Click or CheckBox3Click, so the enabled
    // states are set here directly.
    const bool password = ui_->CheckBox1->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{ui_->Label1, ui_->Label2, ui_->Edit1,
                                                      ui_->Edit2, ui_->CheckBox2})
        w->setEnabled(password);
    const bool dialing = ui_->CheckBox3->isChecked();
    for (QWidget* w : ModemControls())
        w->setEnabled(dialing);
    ui_->Label15->setEnabled(dialing);
    ui_->ComboBox3->setEnabled(dialing);
}

void TOptionsForm::CheckBox1Click()
{
    const bool on = ui_->CheckBox1->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{ui_->Label1, ui_->Label2, ui_->Edit1,
                                                      ui_->Edit2, ui_->CheckBox2})
        w->setEnabled(on);
    EnableOK();
}

void TOptionsForm::CheckBox2Click()
{
    // "Protect minimized state" is a setting like any other, so its change
    // alone is enough to make OK worth pressing.
    EnableOK();
}

// Serves both password entries. Every keystroke first disables OK, which returns once the two
// texts are equal and not empty: "abc" with "ab" leaves it off, "abc" twice turns it on.
void TOptionsForm::Edit2Change()
{
    ui_->Button1->setEnabled(false);
    const QString first = ui_->Edit1->text();
    if (!first.isEmpty() && ui_->Edit2->text() == first)
        EnableOK();
}

void TOptionsForm::CheckBox3Click()
{
    const bool on = ui_->CheckBox3->isChecked();
    for (QWidget* w : ModemControls())
        w->setEnabled(on);
    // The choice between the modem and the desktop's phone program goes
    // with the modem controls.
    ui_->Label15->setEnabled(on);
    ui_->ComboBox3->setEnabled(on);
    EnableOK();
}

void TOptionsForm::ComboBox1Change()
{
    EnableOK();
}

void TOptionsForm::Edit5Change()
{
    EnableOK();
}

void TOptionsForm::CheckBox10Click()
{
    EnableOK();
}

void TOptionsForm::CheckBox6Click(QCheckBox* sender)
{
    // The switches change at once; Cancel does not take this back.
    if (sender == ui_->CheckBox6)
        printColumns_.Phone = sender->isChecked();
    else if (sender == ui_->CheckBox7)
        printColumns_.Fax = sender->isChecked();
    else if (sender == ui_->CheckBox8)
        printColumns_.EMail = sender->isChecked();
    else if (sender == ui_->CheckBox9)
        printColumns_.Address = sender->isChecked();
    EnableOK();
}

void TOptionsForm::Edit7Change()
{
    EnableOK();
}

// No value from the chooser leaves the entry as it was.
void TOptionsForm::ChooseProgram(QLineEdit* entry)
{
    if (std::optional<QString> path = choosers_.ChooseProgram(this, entry->text()))
        entry->setText(*path); // raises Edit7Change
}

void TOptionsForm::Button3Click()
{
    ChooseProgram(ui_->Edit7);
}

void TOptionsForm::Button4Click()
{
    ChooseProgram(ui_->Edit8);
}

void TOptionsForm::Button5Click()
{
    std::optional<PrintFontChoice> chosen = choosers_.ChooseFont(this, font_);
    if (!chosen)
        return;
    // The font waits in font_ until Button1Click stores it.
    font_ = *chosen;
    ShowFontChoice();
    EnableOK();
}

void TOptionsForm::Edit9Change()
{
    EnableOK();
}

void TOptionsForm::Edit24Change()
{
    EnableOK();
}

// Builds the account from the entries as they stand, saved or not. The password is not trimmed,
// since blanks may belong to it. A typed password wins over the stored one, which is looked up
// under the URL and user name on the page; if there is none, the password stays empty. The lookup
// may throw, and Button6Click catches that.
CardDavAccount TOptionsForm::AccountOnPage(bool withStoredPassword)
{
    CardDavAccount account;
    account.url = ToUtf8(ui_->Edit24->text());
    account.user = ToUtf8(ui_->Edit25->text());
    account.password = ui_->Edit26->text().toStdString();
    account.trustedCertificateSha256 = trustedCertificate_;
    if (account.password.empty() && withStoredPassword && passwords_)
        account.password = passwords_->ReadPassword(account.url, account.user).value_or("");
    return account;
}

// Starts a test and returns at once; the result arrives later in ShowConnectionCheck. Paths that
// end before a thread is started emit ConnectionTested themselves, except when a test is already
// running, which will emit its own.
void TOptionsForm::Button6Click()
{
    MoveCredentialsOutOfUrl(ui_->Edit24, ui_->Edit25, ui_->Edit26);
    if (tester_)
        return; // one test at a time
    if (ui_->Edit24->text().trimmed().isEmpty()) {
        ui_->Label19->setText(QStringLiteral("Enter the URL of the address book or the server."));
        emit ConnectionTested();
        return;
    }
    if (!testConnection_) {
        ui_->Label19->setText(QStringLiteral("Connections cannot be tested here."));
        emit ConnectionTested();
        return;
    }
    CardDavAccount account;
    try {
        account = AccountOnPage(true);
    } catch (const std::exception& e) {
        ui_->Label19->setText(FromUtf8(e.what())); // the keeper's own sentence
        emit ConnectionTested();
        return;
    }
    ui_->Label19->setText(QStringLiteral("Testing the connection..."));
    ui_->Button6->setEnabled(false);
    // The thread writes the result and the finished handler reads it. Shared ownership keeps it
    // alive for whichever of them lasts longer.
    auto check = std::make_shared<ConnectionCheck>();
    // The tester and the account are captured as copies, so the thread touches neither the widgets
    // nor the form's fields.
    tester_ = QThread::create([tester = testConnection_, account, check] {
        try {
            *check = tester(account);
        } catch (const std::exception& e) {
            // An exception that left the thread's function would end the program, so it becomes a
            // failed check with its text as the reason.
            check->Reached = false;
            check->Error = e.what();
        }
    });
    // Naming the form as context makes the handler run on the dialog's thread, where widgets may
    // be changed. The connection is made before start so that even a very quick test is noticed.
    connect(tester_, &QThread::finished, this, [this, check] {
        tester_->deleteLater();
        // This must be cleared before ShowConnectionCheck, which may call Button6Click again; with
        // tester_ still set, that call would return without testing.
        tester_ = nullptr;
        ui_->Button6->setEnabled(true);
        ShowConnectionCheck(*check);
    });
    tester_->start();
}

// The certificate question comes before the other outcomes. Every path emits ConnectionTested
// once, except an accepted certificate, which leaves the signal to the repeated test.
void TOptionsForm::ShowConnectionCheck(const ConnectionCheck& check)
{
    ui_->ComboBox4->clear();
    ui_->ComboBox4->hide();
    if (!check.UntrustedCertificate.empty()) {
        const QString question =
            QStringLiteral("The server's certificate is not trusted by this system. Its SHA-256 "
                           "fingerprint is:\n\n%1\n\nTrust this certificate for this server? "
                           "Compare the fingerprint with the one the server's administrator "
                           "gives before you choose Yes.")
                .arg(FromUtf8(check.UntrustedCertificate));
        if (boxes_ && boxes_->Confirm(this, question)) {
            // AccountOnPage puts this fingerprint into the account for the next test.
            trustedCertificate_ = check.UntrustedCertificate;
            EnableOK();
            Button6Click(); // again, now with the certificate accepted
            return;
        }
        ui_->Label19->setText(QStringLiteral("The connection failed: the server's certificate is "
                                             "not trusted."));
        emit ConnectionTested();
        return;
    }
    if (!check.Reached) {
        // The sentence adds its own full stop, so the error text should come without one: "timed
        // out" reads "The connection failed: timed out."
        ui_->Label19->setText(
            QStringLiteral("The connection failed: %1.").arg(FromUtf8(check.Error)));
    } else if (check.UrlIsAddressBook) {
        const std::string name =
            check.AddressBooks.empty() ? std::string() : check.AddressBooks.front().Name;
        ui_->Label19->setText(name.empty()
                                  ? QStringLiteral("Connected: the URL is an address book.")
                                  : QStringLiteral("Connected: the URL is the address book \"%1\".")
                                        .arg(FromUtf8(name)));
    } else if (check.AddressBooks.empty()) {
        ui_->Label19->setText(
            QStringLiteral("Connected, but the server offers no address book to this user."));
    } else {
        QStringList names;
        for (const AddressBookChoice& book : check.AddressBooks) {
            names << AddressBookEntry(book);
            // The entry shows name and URL together, while the bare URL travels as item data for
            // ComboBox4Change.
            ui_->ComboBox4->addItem(AddressBookEntry(book), FromUtf8(book.Url));
        }
        // Nothing is preselected, so the placeholder shows and the URL entry changes only when the
        // user picks a book.
        ui_->ComboBox4->setCurrentIndex(-1);
        ui_->ComboBox4->show();
        ui_->Label19->setText(QStringLiteral("Connected. Address books found: %1. Choose the one "
                                             "to synchronize with.")
                                  .arg(names.join(QStringLiteral(", "))));
    }
    emit ConnectionTested();
}

void TOptionsForm::ComboBox4Change(int index)
{
    // An index without an item yields an empty text, which leaves the URL entry alone.
    const QString url = ui_->ComboBox4->itemData(index).toString();
    if (!url.isEmpty())
        ui_->Edit24->setText(url); // raises Edit24Change
}

// Stores the whole page in order of risk: first the keyring, then the password code, which can
// both fail, and after them the plain values. The dialog closes last.
void TOptionsForm::Button1Click()
{
    // Runs before the password entry is looked at, so a password typed inside the URL is also
    // saved in the keyring.
    MoveCredentialsOutOfUrl(ui_->Edit24, ui_->Edit25, ui_->Edit26);
    // A new synchronisation password goes to the keyring before anything is
    // stored: when the keyring cannot take it, the dialog stays open with
    // every entry as typed.
    if (!ui_->Edit26->text().isEmpty()) {
        const CardDavAccount account = AccountOnPage(false);
        try {
            // Thrown into the handler just below, so a missing keyring and a failing one are
            // reported in the same way.
            if (!passwords_)
                throw std::runtime_error("No keyring is available to keep the password.");
            passwords_->WritePassword(account.url, account.user, account.password);
        } catch (const std::exception& e) {
            if (boxes_)
                boxes_->Error(this, FromUtf8(e.what()) +
                                        QStringLiteral("\n\nNothing was changed. Leave the "
                                                       "password empty to keep the other "
                                                       "settings."));
            ShowPage(QStringLiteral("Synchronize"));
            return;
        }
        ui_->Edit26->clear();
    }

    // The digest first: when it cannot be made, nothing is stored, so the
    // protection is never switched on without its new password.
    const QString password = ui_->Edit1->text();
    // The match is tested again here because the other handlers can enable OK whatever the two
    // entries hold.
    if (!password.isEmpty() && ui_->Edit2->text() == password)
        settings_.PasswordCode = MakePasswordCode(FromQt(password));
    settings_.PasswordEnabled = ui_->CheckBox1->isChecked();
    settings_.ProtectMinimized = ui_->CheckBox2->isChecked();
    // The typed password is not kept in the entries once it is stored.
    ui_->Edit1->clear();
    ui_->Edit2->clear();

    settings_.DialEnabled = ui_->CheckBox3->isChecked();
    // With nothing selected this stores -1, which EntryOrNone shows as no selection again next
    // time.
    settings_.CommPortIndex = ui_->ComboBox1->currentIndex();
    settings_.SpeakerVolume = ui_->ComboBox2->currentIndex();
    settings_.DialPrefix = FromQt(ui_->Edit3->text());
    settings_.OutsideLine = FromQt(ui_->Edit4->text());
    // The two radio buttons exclude each other, so reading one is enough.
    settings_.ToneDialing = ui_->RadioButton1->isChecked();
    settings_.DialThroughDesktop = ui_->ComboBox3->currentIndex() == 1;

    settings_.MailTemplate = FromQt(ui_->Edit5->text());
    settings_.FaxTemplate = FromQt(ui_->Edit6->text());
    settings_.GivenNameFirst = ui_->CheckBox10->isChecked();

    settings_.MailProgram = FromQt(ui_->Edit7->text());
    settings_.FaxProgram = FromQt(ui_->Edit8->text());

    settings_.PrintFontName = font_.Name;
    settings_.PrintFontSize = font_.Size;
    settings_.PrintFontStyle = font_.Style;

    for (int i = 0; i < 15; ++i)
        settings_.CategoryNames[static_cast<std::size_t>(i)] = FromQt(Edit(9 + i)->text());

    // Trimmed exactly as in AccountOnPage, so the stored URL and user name are the ones the
    // password was filed under. The contact texts above go through FromQt instead, because they
    // are not UTF-8.
    settings_.SyncUrl = ToUtf8(ui_->Edit24->text());
    settings_.SyncUser = ToUtf8(ui_->Edit25->text());
    settings_.SyncAutomatically = ui_->CheckBox11->isChecked();
    settings_.SyncTrustedCertificate = trustedCertificate_;

    // Called after the new captions are in the settings, so a rebuild that reads them there finds
    // the new ones.
    if (rebuildEditorList_)
        rebuildEditorList_();
    if (rebuildJumpBox_)
        rebuildJumpBox_();
    accept();
}

QTabWidget* TOptionsForm::TabbedNotebook1() const
{
    return ui_->TabbedNotebook1;
}
QPushButton* TOptionsForm::Button1() const
{
    return ui_->Button1;
}
QPushButton* TOptionsForm::Button2() const
{
    return ui_->Button2;
}

// Like the lookups below, this searches the form's children by type and object name and gives null
// when there is none.
QPushButton* TOptionsForm::Button(int number) const
{
    return findChild<QPushButton*>(QStringLiteral("Button%1").arg(number));
}

// The constructor and FormShow use the result without a test, so the form must contain Edit9 to
// Edit23 under exactly these names.
QLineEdit* TOptionsForm::Edit(int number) const
{
    return findChild<QLineEdit*>(QStringLiteral("Edit%1").arg(number));
}

QCheckBox* TOptionsForm::CheckBox(int number) const
{
    return findChild<QCheckBox*>(QStringLiteral("CheckBox%1").arg(number));
}

QComboBox* TOptionsForm::ComboBox(int number) const
{
    return findChild<QComboBox*>(QStringLiteral("ComboBox%1").arg(number));
}

QRadioButton* TOptionsForm::RadioButton(int number) const
{
    return findChild<QRadioButton*>(QStringLiteral("RadioButton%1").arg(number));
}

QLabel* TOptionsForm::Label(int number) const
{
    return findChild<QLabel*>(QStringLiteral("Label%1").arg(number));
}

// The pictures are labels too, told apart from the captions by their object names. FormShow relies
// on Image1 to Image15 being there.
QLabel* TOptionsForm::Image(int number) const
{
    return findChild<QLabel*>(QStringLiteral("Image%1").arg(number));
}

} // namespace karvel
