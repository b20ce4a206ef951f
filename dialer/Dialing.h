#pragma once
// The Dial command of the main window: build the modem's command for the one
// selected contact, open the port, wait for the modem, send the command and
// show the "Now Dialing..." dialog. Kept apart from the window so that it
// can be run and tested with any contact list, status line and dialog.
#include <functional>

class QUrl;
class QWidget;

namespace karvel {

class ContactList;
class MessageBoxes;
struct Settings;
struct StatusLine;
class TDialForm;

inline constexpr const char* InitializingPortText = "Initializing communication port...";
inline constexpr const char* DialingText = "Dialing...";
inline constexpr const char* OpenPortFailedText = "Unable to open the communication port";
inline constexpr const char* WritePortFailedText = "Unable to write to the communication port";
inline constexpr int DialBaudRate = 19200;

// Waits until the clock's second has changed twice (one to two seconds),
// handling the window's events all the while.
void PauseForModem();

bool OpenUrlOnDesktop(const QUrl& url);

struct DialContext
{
    const ContactList& Contacts;
    const Settings& Config;
    StatusLine& Status;
    MessageBoxes& Boxes;
    TDialForm& DialForm;
    QWidget* Parent = nullptr;
    std::function<void()> Pause = PauseForModem;
    // True when the dial is no longer wanted once the pause is over: the
    // window that started it was closed meanwhile.
    std::function<bool()> Abandoned;
    // Hands a link to the desktop (QDesktopServices::openUrl); false when
    // the desktop could not open it.
    std::function<bool(const QUrl&)> OpenUrl = OpenUrlOnDesktop;
};

// The whole command: nothing at all unless dialing is enabled and exactly one
// contact is selected. An error of the port is shown by the error report.
// Dialing through the desktop hands the contact's tel: link to the desktop's
// phone program instead: no port, no dialog; a failure shows
// "Unable to run "tel:..."." in the error box.
void DialCommand(DialContext& context);

// Sends the dial command for the first selected contact; true when the port
// took it, and then the port stays open. Every failure after the port was
// opened closes it again. Throws ECommsError when the port cannot be opened.
bool DialSelectedContact(DialContext& context);

// The desktop's half of DialCommand, for the first selected contact.
void DialThroughDesktop(DialContext& context);

} // namespace karvel
