/*
 * Carries one dial from the selected contact to either the modem or the desktop's link handler.
 * DialCommand picks the route. On the modem route DialSelectedContact borrows the dialog's serial
 * component, opens the port, pauses and writes the command; the open port then passes to the
 * dialog, which hangs up and closes it. The pause runs the window's events, so the selection and
 * the window itself can change in the middle of a dial.
 */
#include "dialer/Dialing.h"

#include "common/MessageBoxes.h"
#include "dialer/DialCommand.h"
#include "dialer/TComm32.h"
#include "dialer/TDialForm.h"
#include "settings/Settings.h"
#include "store/ContactList.h"
#include "store/StatusLine.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QEventLoop>
#include <QTimer>
#include <QUrl>

namespace karvel {

void PauseForModem()
{
    for (int i = 0; i < 2; ++i) {
        const qint64 start = QDateTime::currentSecsSinceEpoch();
        while (QDateTime::currentSecsSinceEpoch() == start) {
            // Starting at 10.300 s the timer runs 701 ms and ends at 11.001; the next round runs
            // 1000 ms and ends at 12.001. The extra millisecond puts the wake-up past the
            // boundary.
            const qint64 untilNextSecond = 1000 - QDateTime::currentMSecsSinceEpoch() % 1000;
            QEventLoop loop;
            QTimer::singleShot(static_cast<int>(untilNextSecond) + 1, Qt::PreciseTimer, &loop,
                               &QEventLoop::quit);
            // A loop that cannot run (the program is quitting) ends the pause
            // instead of spinning until the second is over.
            if (loop.exec() < 0)
                return;
        }
    }
}

bool DialSelectedContact(DialContext& context)
{
    const int selected = context.Contacts.FirstSelected();
    if (selected < 0)
        return false;
    // A copy, since events handled during the pause may change the list.
    const Contact callee = context.Contacts.At(selected);
    const std::string command = BuildDialCommand(context.Config, callee);

    context.Status.UpdateStatusLine(1, InitializingPortText);
    TComm32& dialer = *context.DialForm.Dialer;
    dialer.BaudRate = DialBaudRate;
    dialer.CommPort = PortName(context.Config.CommPortIndex);

    if (!dialer.OpenComm()) {
        dialer.CloseComm();
        context.Boxes.Error(context.Parent, QString::fromLatin1(OpenPortFailedText));
        return false;
    }

    if (context.Pause)
        context.Pause();

    // The window may have been closed while the modem woke up: dial nobody,
    // and leave the port closed.
    if (context.Abandoned && context.Abandoned()) {
        dialer.CloseComm();
        return false;
    }

    if (!dialer.WriteComm(command.data(), static_cast<int>(command.size()))) {
        dialer.CloseComm();
        context.Boxes.Error(context.Parent, QString::fromLatin1(WritePortFailedText));
        return false;
    }
    // Must precede the dialog's exec, because the labels are filled while it is being shown.
    context.DialForm.SetCallee(callee);
    context.Status.UpdateStatusLine(1, DialingText);
    return true;
}

bool OpenUrlOnDesktop(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

void DialThroughDesktop(DialContext& context)
{
    const int selected = context.Contacts.FirstSelected();
    if (selected < 0)
        return;
    const std::string link = BuildTelUri(context.Config, context.Contacts.At(selected));
    const QString text = QString::fromLatin1(link); // percent-encoded: ASCII only
    const QUrl url(text, QUrl::StrictMode);
    // An invalid link, an empty OpenUrl and a refusal by the desktop all end in the same error
    // box.
    if (url.isValid() && context.OpenUrl && context.OpenUrl(url))
        return;
    context.Boxes.Error(context.Parent,
                        QStringLiteral("Unable to run \"") + text + QStringLiteral("\"."));
}

void DialCommand(DialContext& context)
{
    if (context.Contacts.SelectedCount() != 1 || !context.Config.DialEnabled)
        return;
    if (context.Config.DialThroughDesktop) {
        DialThroughDesktop(context);
        return;
    }
    try {
        if (!DialSelectedContact(context))
            return;
    } catch (const ECommsError& error) {
        context.Boxes.ErrorReport(context.Parent, QString::fromLatin1(error.what()));
        return;
    }
    // Blocks until the dialog closes; reached only with the command accepted and the port open.
    context.DialForm.exec();
}

} // namespace karvel
