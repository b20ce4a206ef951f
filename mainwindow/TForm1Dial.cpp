// Dialing the selected contact through the modem.
#include "mainwindow/TForm1.h"

#include "dialer/Dialing.h"
#include "dialer/TComm32.h"
#include "dialer/TDialForm.h"
#include "mainwindow/ProgramLauncher.h"

#include <QUrl>

namespace karvel {
namespace {

DialContext MakeContext(TForm1& form)
{
    // [Ports] of the settings file names the device behind each COM port.
    form.DialForm->Dialer->PortsFile = form.SettingsPath;
    DialContext context{form.Contacts, form.Config, form, form.Boxes, *form.DialForm, &form};
    if (form.DialPause)
        context.Pause = form.DialPause;
    context.Abandoned = [&form] { return form.WasClosed(); };
    // The tel: link goes where the clips' links go.
    if (form.Launcher)
        context.OpenUrl = [&form](const QUrl& url) { return form.Launcher->OpenUrl(url); };
    return context;
}

} // namespace

void TForm1::SetupDial() {}

void TForm1::Dial1Click()
{
    if (!DialForm)
        return;
    DialContext context = MakeContext(*this);
    DialCommand(context);
}

bool TForm1::DialSelectedContact()
{
    if (!DialForm)
        return false;
    DialContext context = MakeContext(*this);
    return karvel::DialSelectedContact(context);
}

} // namespace karvel
