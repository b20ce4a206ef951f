/*
 * Plays a modem on the master side of a pseudo-terminal and offers helpers that wait while Qt
 * events run. The constructor opens both sides, links a private name to the slave and writes a
 * settings file for it; if a step fails, Ok() stays false. The program under test shares the
 * test's thread, so Read and Answer must keep handling events, or the two would wait for each
 * other forever.
 */
#include "PtyModem.h"

#include <QFile>
#include <QTimer>
#include <gtest/gtest.h>

#include <utility>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace karvel::test {

void Spin(int msecs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < msecs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// A timer owned by the dialog checks every 10 ms: first for the dialog to show, then, with the
// step done, for it to close. The five seconds count from this call, not from the showing.
void WhenShown(QDialog& dialog, std::function<void()> step)
{
    auto* watch = new QTimer(&dialog);
    QElapsedTimer clock;
    clock.start();
    QObject::connect(watch, &QTimer::timeout, &dialog, [&dialog, watch, step, clock]() mutable {
        const bool done = !step;
        // Tested before the time limit, so a dialog that has closed properly is never reported as
        // left open.
        if (done && !dialog.isVisible()) {
            watch->stop();
            watch->deleteLater();
        } else if (clock.elapsed() > 5000) {
            watch->stop();
            watch->deleteLater();
            ADD_FAILURE() << "the dialog was left open";
            dialog.reject();
        } else if (!done && dialog.isVisible()) {
            // Empties the step before running it, so a timeout handled inside the step could not
            // start it again.
            std::exchange(step, nullptr)();
        }
    });
    watch->start(10);
}

PtyModem::PtyModem()
{
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
        return;
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    const char* name = ::ptsname(master_);
    if (!name)
        return;
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    // The program opens the line through a name of this modem's own: a
    // serial port's lock file is named after the path it is opened by, and
    // the kernel hands a pseudo-terminal's number on as soon as it is free,
    // to other tests running at the same time too.
    const std::string link =
        QFile::encodeName(dir_.filePath(QStringLiteral("modem"))).toStdString();
    if (::symlink(name, link.c_str()) != 0) {
        ::close(slave_);
        // Makes Ok() false and keeps the destructor from closing the descriptor twice.
        slave_ = -1;
        return;
    }
    slavePath_ = link;
    settingsPath_ = SettingsFileFor(slavePath_, "KRV36.INI");
}

PtyModem::~PtyModem()
{
    if (slave_ >= 0)
        ::close(slave_);
    if (master_ >= 0)
        ::close(master_);
}

// Reusing a name overwrites that file, so tests pass names other than KRV36.INI to keep the
// modem's own settings.
std::string PtyModem::SettingsFileFor(const std::string& device, const char* name)
{
    const QString path = dir_.filePath(QString::fromLatin1(name));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write("[Modem]\nEnabled=1\n[Ports]\nCOM1=");
        file.write(device.c_str());
        file.write("\n");
    }
    return QFile::encodeName(path).toStdString();
}

// The limits are checked only when nothing is left to read, so the result can be longer than
// count, or shorter if time runs out.
QByteArray PtyModem::Read(int count, int msecs)
{
    QByteArray got;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        char buffer[4096];
        const ssize_t n = master_ >= 0 ? ::read(master_, buffer, sizeof buffer) : -1;
        if (n > 0) {
            got.append(buffer, static_cast<int>(n));
            continue;
        }
        if (got.size() >= count || clock.elapsed() >= msecs)
            return got;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        // After Hangup the descriptor is -1, which poll ignores; the call then merely sleeps for 2
        // ms.
        pollfd p{master_, POLLIN, 0};
        ::poll(&p, 1, 2);
    }
}

QByteArray PtyModem::ReadFor(int msecs)
{
    // A count of 2^30 bytes is out of reach, so only the time ends the read.
    return Read(1 << 30, msecs);
}

void PtyModem::Answer(const QByteArray& bytes)
{
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(master_, p, static_cast<size_t>(left));
        if (n < 0) {
            // A full buffer or an interrupted call is retried; any other error, such as a hung-up
            // line, drops the rest.
            if (errno != EAGAIN && errno != EINTR)
                return;
            // The program reads only while its events are handled.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            pollfd out{master_, POLLOUT, 0};
            ::poll(&out, 1, 2);
            continue;
        }
        p += n;
        left -= n;
    }
}

void PtyModem::Hangup()
{
    if (slave_ >= 0)
        ::close(slave_);
    slave_ = -1;
    if (master_ >= 0)
        ::close(master_);
    // With both set to -1, a second Hangup or the destructor closes nothing again.
    master_ = -1;
}

// Line settings belong to the terminal, not to a descriptor, so the slave kept here shows what the
// program set. The result is a termios constant: compare it with B19200, not 19200.
unsigned PtyModem::OutputSpeed() const
{
    termios tio{};
    ::tcgetattr(slave_, &tio);
    return static_cast<unsigned>(::cfgetospeed(&tio));
}

unsigned PtyModem::ControlFlags() const
{
    termios tio{};
    ::tcgetattr(slave_, &tio);
    return static_cast<unsigned>(tio.c_cflag);
}

} // namespace karvel::test
