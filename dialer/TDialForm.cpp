/*
 * Shows a call in progress and ends it. The port is opened and the command written before the
 * dialog is shown; each showing refills the labels from the stored callee or the selection. Chunks
 * received by Dialer then arrive as signals and may change the status text. OK and the close box
 * both go through Button1Click, which sends the hang-up and closes the port.
 */
#include "dialer/TDialForm.h"

#include "dialer/DialCommand.h"
#include "dialer/TComm32.h"
#include "common/AnsiQt.h"
#include "common/MessageBoxes.h"
#include "store/ContactList.h"
#include "store/StatusLine.h"
#include "ui_TDialForm.h"

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

namespace karvel {
namespace {

// How long the hang-up command may take to leave the port before it closes.
constexpr int HangUpSendMs = 500;

} // namespace

TDialForm::TDialForm(const ContactList& contacts, StatusLine& statusLine, MessageBoxes& boxes,
                     QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TDialForm>()), contacts_(contacts),
      statusLine_(statusLine), boxes_(boxes)
{
    ui_->setupUi(this);
    Image1 = ui_->Image1;
    Label1 = ui_->Label1;
    Label2 = ui_->Label2;
    Label3 = ui_->Label3;
    Status = ui_->Status;
    Button1 = ui_->Button1;
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    Dialer = new TComm32(this);
    Dialer->setObjectName(QStringLiteral("Dialer"));
    connect(Dialer, &TComm32::OnReceiveData, this, &TDialForm::DialerReceiveData);
    connect(Dialer, &TComm32::OnPortLost, this, &TDialForm::PortLost);
    // Hangs up before accept, which does not pass through reject, so the command is sent once.
    connect(Button1, &QPushButton::clicked, this, [this] {
        Button1Click();
        accept();
    });
}

TDialForm::~TDialForm() = default;

void TDialForm::showEvent(QShowEvent* event)
{
    // Runs before the base handler, so the texts and the position are ready when the window
    // appears.
    FormShow();
    QDialog::showEvent(event);
}

void TDialForm::FormShow()
{
    Status->setText(QString::fromLatin1(DialingInProgressText));

    QIcon icon = QApplication::windowIcon();
    if (icon.isNull())
        icon = style()->standardIcon(QStyle::SP_ComputerIcon);
    Image1->setPixmap(icon.pixmap(32, 32));

    const Contact* callee = nullptr;
    if (callee_)
        callee = &*callee_;
    else if (contacts_.FirstSelected() >= 0)
        callee = &contacts_.At(contacts_.FirstSelected());
    // With a company the labels read name, "at", company. Without one the name moves to the middle
    // label and the outer two are cleared, which also removes texts of an earlier call.
    if (callee && !callee->Company.empty()) {
        Label1->setText(ToShownQt(callee->Name));
        Label2->setText(QStringLiteral("at"));
        Label3->setText(ToShownQt(callee->Company));
    } else {
        Label1->clear();
        Label2->setText(callee ? ToShownQt(callee->Name) : QString());
        Label3->clear();
    }

    // Resized first, since centering uses the frame size that the new texts need.
    adjustSize();
    if (QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void TDialForm::DialerReceiveData(const char* Buffer, quint16 BufferLength)
{
    switch (ReadModemAnswer(std::string_view(Buffer, BufferLength))) {
    case ModemAnswer::NoDialTone:
        Status->setText(QString::fromLatin1(NoDialToneText));
        break;
    case ModemAnswer::Busy:
        Status->setText(QString::fromLatin1(LineBusyText));
        break;
    // Other modem output, such as an echo of the command, leaves the last status standing.
    case ModemAnswer::None:
        break;
    }
}

void TDialForm::Button1Click()
{
    statusLine_.UpdateStatusLine(1, "");
    HangUpModem();
}

bool TDialForm::HangUpModem()
{
    const bool sent =
        Dialer->WriteComm(HangUpCommand.data(), static_cast<int>(HangUpCommand.size()));
    if (!sent)
        boxes_.Error(this, QString::fromLatin1(HangUpFailedText));
    else
        // Closing discards what has not left the port; a modem that never
        // sees the hang-up keeps the line busy, so give it a moment.
        Dialer->WaitForSent(HangUpSendMs);
    // Reached after a refused write too, so the port ends up closed either way.
    Dialer->CloseComm();
    return sent;
}

void TDialForm::reject()
{
    // After a lost port the component is already closed; hanging up then would only bring up the
    // error box.
    if (Dialer->IsOpen())
        Button1Click();
    QDialog::reject();
}

void TDialForm::PortLost()
{
    // Changes the text only, so the dialog stays up until the user closes it.
    Status->setText(QString::fromLatin1(PortLostText));
}

} // namespace karvel
