#include "protection/TPasswordForm.h"

#include "common/AnsiQt.h"
#include "settings/Password.h"
#include "settings/Settings.h"
#include "ui_TPasswordForm.h"

#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QScreen>
#include <QShowEvent>

namespace karvel {

TPasswordForm::TPasswordForm(const Settings& settings, QWidget* parent)
    : QDialog(parent), settings_(settings), ui_(std::make_unique<Ui::TPasswordForm>())
{
    ui_->setupUi(this);
    // A fixed box with a title only: no close box, no system menu, no Cancel.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);
    setFixedSize(sizeHint().expandedTo(QSize(181, 97)));
    connect(ui_->Button1, &QPushButton::clicked, this, &TPasswordForm::Button1Click);
}

TPasswordForm::~TPasswordForm() = default;

void TPasswordForm::SetIcon(const QIcon& icon)
{
    ui_->Image2->setPixmap(icon.pixmap(32, 32));
}

bool TPasswordForm::Ask()
{
    if (asking_)
        return false;
    asking_ = true;
    correct_ = false;
    int result = exec();
    asking_ = false;
    return result == QDialog::Accepted && correct_;
}

void TPasswordForm::FormShow()
{
    ui_->Edit1->clear();
    ui_->Edit1->setFocus(Qt::OtherFocusReason);
}

void TPasswordForm::Button1Click()
{
    correct_ = CheckPassword(settings_.PasswordCode, FromQt(ui_->Edit1->text()));
    // Drop the typed text as soon as it has been checked.
    ui_->Edit1->clear();
    done(correct_ ? QDialog::Accepted : QDialog::Rejected);
}

void TPasswordForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return; // the window manager showing it again, not a new opening
    if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
    FormShow();
}

void TPasswordForm::keyPressEvent(QKeyEvent* event)
{
    // There is no Cancel button, so Esc does nothing here.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TPasswordForm::reject()
{
    // Alt+F4 or the window manager closing the prompt: a wrong entry.
    correct_ = false;
    QDialog::reject();
}

QLabel* TPasswordForm::Image2() const
{
    return ui_->Image2;
}
QLabel* TPasswordForm::Label1() const
{
    return ui_->Label1;
}
QLineEdit* TPasswordForm::Edit1() const
{
    return ui_->Edit1;
}
QPushButton* TPasswordForm::Button1() const
{
    return ui_->Button1;
}

} // namespace karvel
