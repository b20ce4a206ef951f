#pragma once
// Ending the program from outside without losing contacts: SIGTERM, SIGHUP
// and SIGINT close the main window the normal way (settings written, the
// phone book saved when changed), and the desktop session ending saves as a
// normal close would.
#include <QObject>

namespace karvel {

class TForm1;
class TerminationWatcher;

class ShutdownOnRequest : public QObject
{
    Q_OBJECT
public:
    // Catches the termination signals from now on; they are acted on once a
    // main window is attached.
    explicit ShutdownOnRequest(QObject* parent = nullptr);
    // The window that a request closes; it must outlive this object.
    void Attach(TForm1& form);

    // A termination signal arrived: close the main window as soon as it can
    // be closed, that is once a running long operation has ended and any
    // modal dialog in front of it is gone. Asking again while a close is
    // pending changes nothing.
    void CloseRequested();

    // The desktop session is about to end: write the settings and, when
    // changed, the phone book, as a normal close does, and leave the window
    // open (the session may still be cancelled). False when a step failed
    // (the error was reported) or a long operation runs, in which case the
    // window closes once it has ended.
    bool SaveForSession();

    bool ClosePending() const { return pending_; }

private:
    void TryClose();

    TForm1* form_ = nullptr;
    TerminationWatcher* watcher_ = nullptr;
    bool pending_ = false;
};

} // namespace karvel
