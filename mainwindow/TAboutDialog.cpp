/*
 * Fills and shows a fixed-size modal box with product, system and phone book details. ShowProduct
 * and ShowPhonebookPath set their labels when called, while the system facts are queried in
 * FormShow, which showEvent runs before it sizes and centres the box.
 */
#include "mainwindow/TAboutDialog.h"

#include "mainwindow/AboutFacts.h"
#include "ui_TAboutDialog.h"

#include <QGuiApplication>
#include <QIcon>
#include <QScreen>
#include <QShowEvent>

namespace karvel {
namespace {

QString OrUnknown(const std::optional<std::string>& text)
{
    // Only an absent value becomes "Unknown"; a present but empty text stays empty.
    return text ? QString::fromUtf8(text->data(), static_cast<qsizetype>(text->size()))
                : QStringLiteral("Unknown");
}

} // namespace

// facts_ may refer to the object in ownFacts_, so ownFacts_ has to stay declared before it in the
// class: members are initialised in declaration order.
TAboutDialog::TAboutDialog(AboutFacts* facts, QWidget* parent)
    : QDialog(parent), ownFacts_(facts ? nullptr : std::make_unique<SystemAboutFacts>()),
      facts_(facts ? *facts : *ownFacts_), ui_(std::make_unique<Ui::TAboutDialog>())
{
    ui_->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);
    setFixedSize(sizeHint());
    // OK is the default button (Enter) and QDialog's Esc closes the box too.
    connect(ui_->Button1, &QPushButton::clicked, this, &TAboutDialog::Button1Click);
}

// Defined here because the unique_ptr members need the complete types, which the header only
// declares.
TAboutDialog::~TAboutDialog() = default;

void TAboutDialog::ShowProduct(const QIcon& icon)
{
    ui_->UserIcon->setPixmap(icon.pixmap(32, 32));
    ui_->UserLabel1->setText(QStringLiteral("Karvel"));
    ui_->UserLabel2->setText(QStringLiteral("Version 2.00"));
}

void TAboutDialog::ShowPhonebookPath(const QString& path)
{
    ui_->PhonebookPlace->setText(QStringLiteral("Phone book: ") + path);
}

void TAboutDialog::FormShow()
{
    ui_->Org->setText(OrUnknown(facts_.Organisation()));
    ui_->User->setText(OrUnknown(facts_.Owner()));
    std::optional<std::uint64_t> memory = facts_.PhysicalMemory();
    ui_->PhyMem->setText(memory ? QString::fromStdString(MemoryFigure(*memory))
                                : QStringLiteral("Unknown"));
}

void TAboutDialog::Button1Click()
{
    accept();
}

void TAboutDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, such as restoring a minimised window; the
    // box then keeps its texts and the place the user gave it.
    if (event->spontaneous())
        return;
    FormShow();
    // The texts may have grown since the box was last laid out.
    setFixedSize(sizeHint());
    // The new size has to be set before this, since rect() supplies half the box. On a free area
    // of 1920 x 1080 at the origin, a 300 x 200 box goes to (959 - 149, 539 - 99) = (810, 440).
    if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
}

// The widgets handed out from here on belong to the dialog, so the pointers must not be deleted or
// kept beyond it.
QLabel* TAboutDialog::PhonebookPlace() const
{
    return ui_->PhonebookPlace;
}

QLabel* TAboutDialog::UserIcon() const
{
    return ui_->UserIcon;
}
QLabel* TAboutDialog::UserLabel1() const
{
    return ui_->UserLabel1;
}
QLabel* TAboutDialog::UserLabel2() const
{
    return ui_->UserLabel2;
}
QLabel* TAboutDialog::User() const
{
    return ui_->User;
}
QLabel* TAboutDialog::Org() const
{
    return ui_->Org;
}
QLabel* TAboutDialog::PhyMem() const
{
    return ui_->PhyMem;
}
QPushButton* TAboutDialog::Button1() const
{
    return ui_->Button1;
}

} // namespace karvel
