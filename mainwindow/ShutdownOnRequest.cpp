#include "mainwindow/ShutdownOnRequest.h"

#include "mainwindow/TForm1.h"
#include "mainwindow/TerminationWatcher.h"

#include <QApplication>
#include <QSessionManager>
#include <QTimer>

namespace karvel {
namespace {

// How often a pending close looks again whether the window can close.
constexpr int RetryIntervalMs = 50;

} // namespace

ShutdownOnRequest::ShutdownOnRequest(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("ShutdownOnRequest"));
    watcher_ = new TerminationWatcher(this);
}

void ShutdownOnRequest::Attach(TForm1& form)
{
    form_ = &form;
    connect(watcher_, &TerminationWatcher::TerminationRequested, this,
            &ShutdownOnRequest::CloseRequested, Qt::UniqueConnection);
#if QT_CONFIG(sessionmanager)
    // A save that failed asks the session to stay, so that the user can act
    // on the error before the contacts are gone.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& session) {
        if (!SaveForSession() && session.allowsInteraction())
            session.cancel();
    });
#endif
    watcher_->Start();
}

void ShutdownOnRequest::CloseRequested()
{
    if (!form_ || pending_ || form_->WasClosed())
        return;
    pending_ = true;
    TryClose();
}

void ShutdownOnRequest::TryClose()
{
    if (form_->WasClosed()) {
        pending_ = false;
        return;
    }
    // A modal dialog in front of the window goes first, as if cancelled;
    // nothing it holds has reached the contacts yet.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->close();
        QTimer::singleShot(RetryIntervalMs, this, &ShutdownOnRequest::TryClose);
        return;
    }
    // A load, save, import or sort cannot be cut short without losing
    // contacts: the close waits for its end.
    if (form_->Busy()) {
        QTimer::singleShot(RetryIntervalMs, this, &ShutdownOnRequest::TryClose);
        return;
    }
    // One attempt: when the close fails its error has been reported and the
    // window stays open with every contact, as after a failed normal close.
    pending_ = false;
    form_->close();
}

bool ShutdownOnRequest::SaveForSession()
{
    if (!form_ || form_->WasClosed())
        return true;
    if (form_->Busy()) {
        CloseRequested();
        return false;
    }
    if (!form_->FormClose())
        return false;
    // The file now holds what the list holds.
    form_->Contacts.Modified = false;
    return true;
}

} // namespace karvel
