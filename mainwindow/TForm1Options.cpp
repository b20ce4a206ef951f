// The Options dialog, the About box and the password steps: the prompt at
// start-up and the prompt on restore from the minimised state.
#include "mainwindow/TForm1.h"

#include "mainwindow/ListView.h"
#include "mainwindow/TAboutDialog.h"
#include "protection/TPasswordForm.h"
#include "settings/TOptionsForm.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QFileInfo>
#include <QWindowStateChangeEvent>

namespace karvel {
namespace {

// Keeps the restore cover over the whole window. (The restore itself is
// seen by CheckRestore, which the window's application-wide hook calls.)
class CoverFitter : public QObject {
public:
    explicit CoverFitter(TForm1& form) : QObject(&form), form_(form) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &form_ && event->type() == QEvent::Resize && form_.RestoreCover)
            form_.RestoreCover->setGeometry(form_.rect());
        return false;
    }

private:
    TForm1& form_;
};

} // namespace

void TForm1::SetupOptions()
{
    installEventFilter(new CoverFitter(*this));
}

void TForm1::Options1Click()
{
    if (!OptionsForm)
        return;
    RunCommand([this] {
        OptionsForm->ShowPage(QStringLiteral("Password"));
        OptionsForm->exec();
    });
}

void TForm1::About1Click()
{
    if (!AboutDialog)
        return;
    RunCommand([this] {
        AboutDialog->ShowProduct(windowIcon());
        AboutDialog->ShowPhonebookPath(PhonebookPath);
        AboutDialog->exec();
    });
}

void TForm1::PasswordStartup()
{
    if (StartupRefused || !Config.PasswordEnabled || !PasswordForm)
        return;
    PasswordForm->SetIcon(windowIcon());
    if (!PasswordForm->Ask()) {
        // A wrong entry: the normal shutdown. Nothing has been loaded, so the
        // phone book file is left as it is.
        StartupRefused = true;
        close();
        return;
    }
    if (FirstShow) {
        show();
        if (QFileInfo::exists(PhonebookPath))
            RunCommand([this] { LoadPhonebookAtStartup(); });
    }
    // A window that the settings start minimised is guarded from the start.
    if (isMinimized()) {
        minimizedSeen_ = true;
        if (RestoreProtected())
            CoverContents(true);
    }
    activateWindow();
}

bool TForm1::RestoreProtected() const
{
    return Config.PasswordEnabled && Config.ProtectMinimized;
}

void TForm1::CoverContents(bool on)
{
    if (on == coverOn_)
        return;
    coverOn_ = on;
    if (on) {
        if (!RestoreCover) {
            RestoreCover = new QWidget(this);
            RestoreCover->setObjectName(QStringLiteral("RestoreCover"));
            RestoreCover->setAutoFillBackground(true);
        }
        // The controls go dark too, so that no key reaches the hidden list.
        // Disabling them takes the keyboard focus away; it is noted first,
        // to be given back when the cover goes.
        coverFocus_ = focusWidget();
        coverDisabled_.clear();
        for (QObject* child : children()) {
            auto* w = qobject_cast<QWidget*>(child);
            if (!w || w == RestoreCover || w->isWindow() || !w->isEnabled())
                continue;
            w->setEnabled(false);
            coverDisabled_.append(w);
        }
        RestoreCover->setGeometry(rect());
        RestoreCover->raise();
        RestoreCover->show();
    } else {
        RestoreCover->hide();
        for (QWidget* w : coverDisabled_)
            w->setEnabled(true);
        coverDisabled_.clear();
        QWidget* focus = coverFocus_ ? coverFocus_.data() : ListView1->CurrentView();
        if (focus->isVisible() && focus->isEnabled())
            focus->setFocus(Qt::OtherFocusReason);
        else
            ListView1->setFocusToView();
        coverFocus_.clear();
    }
}

bool TForm1::AskOnRestore()
{
    CoverContents(true);
    PasswordForm->SetIcon(windowIcon());
    if (PasswordForm->Ask()) {
        CoverContents(false); // the focus back where it was
        activateWindow();
        return true;
    }
    // A wrong entry ends the program; the phone book, loaded earlier in this
    // run, is written when it has changes.
    close();
    if (!WasClosed()) {
        // The shutdown failed and has been reported. The contents stay
        // covered; the window goes back to the taskbar, where the next
        // restore asks again.
        showMinimized();
    }
    return false;
}

bool TForm1::CheckRestore(QObject* watched, QEvent* event)
{
    if (watched != this || event->type() != QEvent::WindowStateChange)
        return false;
    const bool minimized = windowState() & Qt::WindowMinimized;
    if (minimized) {
        // Hide the contents now, while the window is away: they must not
        // show before the prompt when it comes back.
        minimizedSeen_ = true;
        if (RestoreProtected())
            CoverContents(true);
        return false;
    }
    if (!minimizedSeen_)
        return false;
    minimizedSeen_ = false;
    if (!RestoreProtected()) {
        CoverContents(false);
        return false;
    }
    if (!PasswordForm || PasswordForm->IsAsking() || FirstShow)
        return false;
    AskOnRestore();
    return false;
}

} // namespace karvel
