#include "mainwindow/TerminationWatcher.h"

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace karvel {
namespace {

constexpr int WatchedSignals[] = {SIGTERM, SIGHUP, SIGINT};

// A signal handler can reach nothing but a global: the write end of the
// socket pair of the one watcher that is installed, or -1.
std::atomic<int> signalWriteFd{-1};
static_assert(std::atomic<int>::is_always_lock_free);

void OnSignal(int)
{
    const int savedErrno = errno; // the interrupted code may be reading errno
    const int fd = signalWriteFd.load();
    if (fd >= 0) {
        char byte = 1;
        [[maybe_unused]] ssize_t n = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

} // namespace

TerminationWatcher::TerminationWatcher(QObject* parent) : QObject(parent)
{
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) != 0)
        return; // no watcher: the signals keep their default action
    int expected = -1;
    if (!signalWriteFd.compare_exchange_strong(expected, fds[0])) {
        // Another watcher is installed already; it gets the signals.
        ::close(fds[0]);
        ::close(fds[1]);
        return;
    }
    writeFd_ = fds[0];
    readFd_ = fds[1];
    notifier_ = new QSocketNotifier(readFd_, QSocketNotifier::Read, this);
    notifier_->setEnabled(false); // the bytes wait in the socket until Start()
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationWatcher::ReadSignal);

    struct sigaction action
    {
    };
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(WatchedSignals); ++i)
        ::sigaction(WatchedSignals[i], &action, &previous_[i]);
}

TerminationWatcher::~TerminationWatcher()
{
    if (writeFd_ < 0)
        return;
    for (std::size_t i = 0; i < std::size(WatchedSignals); ++i)
        ::sigaction(WatchedSignals[i], &previous_[i], nullptr);
    signalWriteFd.store(-1);
    delete notifier_;
    ::close(writeFd_);
    ::close(readFd_);
}

bool TerminationWatcher::Installed() const
{
    return writeFd_ >= 0;
}

void TerminationWatcher::Start()
{
    if (notifier_)
        notifier_->setEnabled(true);
}

void TerminationWatcher::ReadSignal()
{
    char buffer[16];
    bool any = false;
    while (::read(readFd_, buffer, sizeof buffer) > 0)
        any = true;
    if (any)
        emit TerminationRequested();
}

} // namespace karvel
