#pragma once
// Turns SIGTERM, SIGHUP and SIGINT (the desktop session ending, `kill`, a
// closed terminal) into a signal on the event loop, so that the program can
// close its main window the normal way and write unsaved contacts. A signal
// handler may only do async-signal-safe work, so it writes one byte into a
// socket pair that the event loop watches.
#include <QObject>
#include <csignal>

class QSocketNotifier;

namespace karvel {

class TerminationWatcher : public QObject
{
    Q_OBJECT
public:
    // Catches the signals from now on; only one watcher is installed at a
    // time, a second one stays inert. A signal caught before Start() is
    // raised by Start().
    explicit TerminationWatcher(QObject* parent = nullptr);
    // Gives the signals back their earlier handling.
    ~TerminationWatcher() override;

    bool Installed() const;
    // Raises TerminationRequested for the signals caught so far and for
    // every later one.
    void Start();

signals:
    // Raised on the event loop's thread; signals that arrive close together
    // may be raised once.
    void TerminationRequested();

private:
    void ReadSignal();
    QSocketNotifier* notifier_ = nullptr;
    int writeFd_ = -1;
    int readFd_ = -1;
    struct sigaction previous_[3] = {};
};

} // namespace karvel
