#include "settings/TOptionsForm.h"

#include "common/AnsiQt.h"
#include "common/ImageList.h"
#include "common/PrintColumns.h"
#include "settings/Password.h"
#include "settings/Settings.h"
#include "ui_TOptionsForm.h"

#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>

namespace karvel {
namespace {

constexpr int PortEntries = 5;    // COM1..COM4 and an empty fifth entry
constexpr int SpeakerEntries = 4; // Off, Low, Medium, High

int EntryOrNone(int index, int count)
{
    return index >= 0 && index < count ? index : -1;
}

} // namespace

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
    setFixedSize(sizeHint().expandedTo(QSize(345, 203)));

    // The print column boxes show the switches from the start of the run on.
    ui_->CheckBox6->setChecked(printColumns_.Phone);
    ui_->CheckBox7->setChecked(printColumns_.Fax);
    ui_->CheckBox8->setChecked(printColumns_.EMail);
    ui_->CheckBox9->setChecked(printColumns_.Address);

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
    for (int i = 0; i < 15; ++i)
        connect(Edit(9 + i), &QLineEdit::textChanged, this, &TOptionsForm::Edit9Change);
    connect(ui_->Button1, &QPushButton::clicked, this, &TOptionsForm::Button1Click);
    connect(ui_->Button2, &QPushButton::clicked, this, &TOptionsForm::reject);
}

TOptionsForm::~TOptionsForm() = default;

void TOptionsForm::SetCategoryListRebuilders(std::function<void()> editorList,
                                             std::function<void()> jumpBox)
{
    rebuildEditorList_ = std::move(editorList);
    rebuildJumpBox_ = std::move(jumpBox);
}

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
    if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
    FormShow();
}

void TOptionsForm::FormShow()
{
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

    // The filling above ran the change handlers; OK waits for a real change.
    ui_->Button1->setEnabled(false);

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
    font_ = *chosen;
    ShowFontChoice();
    EnableOK();
}

void TOptionsForm::Edit9Change()
{
    EnableOK();
}

void TOptionsForm::Button1Click()
{
    // The digest first: when it cannot be made, nothing is stored, so the
    // protection is never switched on without its new password.
    const QString password = ui_->Edit1->text();
    if (!password.isEmpty() && ui_->Edit2->text() == password)
        settings_.PasswordCode = MakePasswordCode(FromQt(password));
    settings_.PasswordEnabled = ui_->CheckBox1->isChecked();
    settings_.ProtectMinimized = ui_->CheckBox2->isChecked();
    // The typed password is not kept in the entries once it is stored.
    ui_->Edit1->clear();
    ui_->Edit2->clear();

    settings_.DialEnabled = ui_->CheckBox3->isChecked();
    settings_.CommPortIndex = ui_->ComboBox1->currentIndex();
    settings_.SpeakerVolume = ui_->ComboBox2->currentIndex();
    settings_.DialPrefix = FromQt(ui_->Edit3->text());
    settings_.OutsideLine = FromQt(ui_->Edit4->text());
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

QPushButton* TOptionsForm::Button(int number) const
{
    return findChild<QPushButton*>(QStringLiteral("Button%1").arg(number));
}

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

QLabel* TOptionsForm::Image(int number) const
{
    return findChild<QLabel*>(QStringLiteral("Image%1").arg(number));
}

} // namespace karvel
