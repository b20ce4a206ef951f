#pragma once
// The "Now Dialing..." dialog: whom the program calls, the modem's answer,
// and the OK button that hangs up. It owns the serial-port component
// `Dialer`; the dial command opens the port and shows the dialog, and every
// way of closing the dialog hangs up and closes the port again.
#include "store/Contact.h"

#include <QDialog>
#include <QString>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QShowEvent;

namespace Ui {
class TDialForm;
}

namespace karvel {

class ContactList;
class MessageBoxes;
struct StatusLine;
class TComm32;

inline constexpr const char* DialingInProgressText = "Dialing in progress...";
inline constexpr const char* NoDialToneText = "No dial tone";
inline constexpr const char* LineBusyText = "The line is busy";
inline constexpr const char* PortLostText = "Lost contact with the modem";
inline constexpr const char* HangUpFailedText = "Unable to hang up the modem";

class TDialForm : public QDialog
{
    Q_OBJECT
public:
    TDialForm(const ContactList& contacts, StatusLine& statusLine, MessageBoxes& boxes,
              QWidget* parent = nullptr);
    ~TDialForm() override;

    TComm32* Dialer = nullptr;

    // The contact being called, taken when the number was dialed, so the
    // dialog names the right person even if the selection changed meanwhile.
    // Without one the dialog shows the first selected contact.
    void SetCallee(const Contact& contact) { callee_ = contact; }
    void ClearCallee() { callee_.reset(); }

    void FormShow();
    // OK: clears status panel 1 and hangs up.
    void Button1Click();
    void DialerReceiveData(const char* Buffer, quint16 BufferLength);
    // Sends the hang-up command and closes the port; false (after the error
    // message) when the port refused the command.
    bool HangUpModem();

    QLabel* Image1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Status = nullptr;
    QPushButton* Button1 = nullptr;

public slots:
    // The close box and Esc: hang up as OK does, so the next dial finds the
    // port closed.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void PortLost();

    std::unique_ptr<Ui::TDialForm> ui_;
    const ContactList& contacts_;
    StatusLine& statusLine_;
    MessageBoxes& boxes_;
    std::optional<Contact> callee_;
};

} // namespace karvel
