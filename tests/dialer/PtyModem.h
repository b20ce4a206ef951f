#pragma once
// A pseudo-terminal playing the modem: the program opens the slave side as
// its serial port, the test reads and answers on the master side. A settings
// file with [Ports] COM1=<slave> points the program at it; <slave> is a link
// to the pseudo-terminal in a folder of this modem's own.
#include <QByteArray>
#include <QDialog>
#include <QTemporaryDir>
#include <functional>
#include <string>

namespace karvel::test {

class PtyModem
{
public:
    PtyModem();
    ~PtyModem();
    PtyModem(const PtyModem&) = delete;
    PtyModem& operator=(const PtyModem&) = delete;

    bool Ok() const { return master_ >= 0 && slave_ >= 0; }
    const std::string& SlavePath() const { return slavePath_; }
    // A settings file whose [Ports] section maps COM1 to the slave.
    const std::string& SettingsPath() const { return settingsPath_; }
    // A settings file holding COM1=<device>.
    std::string SettingsFileFor(const std::string& device, const char* name);

    // What the program sent; waits up to `msecs` (handling Qt events) until
    // at least `count` bytes are in, then takes whatever else is there.
    QByteArray Read(int count, int msecs = 2000);
    // Everything the program sent within `msecs` of events handled.
    QByteArray ReadFor(int msecs);
    void Answer(const QByteArray& bytes);
    // The far end goes away, as an unplugged modem does.
    void Hangup();

    // The line settings as the program left them (read through the slave).
    unsigned OutputSpeed() const;
    unsigned ControlFlags() const;

private:
    QTemporaryDir dir_;
    int master_ = -1;
    int slave_ = -1; // kept open so the master sees no hang-up between dials
    std::string slavePath_;
    std::string settingsPath_;
};

// Handles Qt events for `msecs`.
void Spin(int msecs);
// Runs `step` once `dialog` shows (as its modal loop runs). A dialog still
// open five seconds later is rejected, so a failing test cannot hang.
void WhenShown(QDialog& dialog, std::function<void()> step);
// Handles Qt events until `done` holds or `msecs` passed; returns `done()`.
template <class F> bool SpinUntil(F done, int msecs = 2000);

} // namespace karvel::test

#include <QCoreApplication>
#include <QElapsedTimer>

template <class F> bool karvel::test::SpinUntil(F done, int msecs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < msecs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}
