#include "dialer/TComm32.h"

#include "dialer/DialCommand.h"
#include "settings/ProfileFile.h"
#include "settings/Settings.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <utility>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace karvel {
namespace {

QSerialPort::DataBits DataBitsOf(const termios& tio)
{
    switch (tio.c_cflag & CSIZE) {
    case CS5:
        return QSerialPort::Data5;
    case CS6:
        return QSerialPort::Data6;
    case CS7:
        return QSerialPort::Data7;
    default:
        return QSerialPort::Data8;
    }
}

// Opens the device briefly to tell a serial line from any other file, and
// reads the line's current settings. Throws the component's errors.
termios ProbeSerialLine(const std::string& device)
{
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw ECommsError(OpenFailedText);
    termios tio{};
    const bool serial = ::isatty(fd) == 1 && ::tcgetattr(fd, &tio) == 0;
    ::close(fd);
    if (!serial)
        throw ECommsError(NotCommHandleText);
    return tio;
}

bool LosesThePort(QSerialPort::SerialPortError error)
{
    switch (error) {
    case QSerialPort::ResourceError:
    case QSerialPort::ReadError:
    case QSerialPort::WriteError:
    case QSerialPort::DeviceNotFoundError:
        return true;
    default:
        return false;
    }
}

} // namespace

TComm32::TComm32(QObject* parent) : QObject(parent)
{
    idle_.setSingleShot(true);
    idle_.setInterval(ChunkIdleMs);
    connect(&idle_, &QTimer::timeout, this, &TComm32::DeliverChunk);
}

TComm32::~TComm32()
{
    CloseComm();
}

bool TComm32::OpenComm()
{
    if (port_)
        throw ECommsError(AlreadyOpenText);
    const std::string device =
        PortDevice(CommPort, ProfileFile(PortsFile.empty() ? DefaultSettingsPath() : PortsFile));
    if (device.empty())
        throw ECommsError(OpenFailedText);
    const termios line = ProbeSerialLine(device);

    auto* port = new QSerialPort(this);
    port->setPortName(QFile::decodeName(device.c_str()));
    port->setBaudRate(BaudRate);
    port->setParity(Parity);
    port->setStopBits(StopBits);
    port->setDataBits(DataBitsOf(line));
    port->setFlowControl(QSerialPort::NoFlowControl);
    // QSerialPort takes the line for exclusive use (a lock file and TIOCEXCL).
    if (!port->open(QIODevice::ReadWrite)) {
        delete port;
        throw ECommsError(OpenFailedText);
    }
    connect(port, &QSerialPort::readyRead, this, &TComm32::ReadAvailable);
    // Queued, with the port as context: an error raised inside the port's own
    // calls is handled after they return, and never reaches a later port.
    connect(
        port, &QSerialPort::errorOccurred, port,
        [this, port](QSerialPort::SerialPortError error) {
            if (port_ == port)
                PortFailed(error);
        },
        Qt::QueuedConnection);
    port_ = port;
    device_ = device;
    chunk_.clear();
    return true;
}

bool TComm32::WriteComm(const char* data, int length)
{
    if (!port_ || length < 0 || (length > 0 && !data))
        return false;
    if (length == 0)
        return true;
    return port_->write(data, length) == length;
}

bool TComm32::WaitForSent(int msecs)
{
    const QDeadlineTimer deadline(msecs);
    while (port_ && port_->bytesToWrite() > 0 && !deadline.hasExpired()) {
        if (!port_->waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
            break;
    }
    if (!port_ || port_->bytesToWrite() > 0)
        return false;
    // The bytes are with the driver now; give the line the time to send them.
    int pending = 0;
    while (port_ && ::ioctl(port_->handle(), TIOCOUTQ, &pending) == 0 && pending > 0) {
        if (deadline.hasExpired())
            return false;
        QThread::usleep(500);
    }
    return port_ != nullptr;
}

void TComm32::CloseComm()
{
    if (!port_)
        return;
    idle_.stop();
    chunk_.clear();
    QSerialPort* port = port_;
    port_ = nullptr;
    device_.clear();
    // Output is flushed only when some is still waiting: on a pseudo-terminal
    // the flush reaches into the far end's input and would take back bytes
    // that have already left.
    int queued = 0;
    const bool unsent =
        port->bytesToWrite() > 0 || (::ioctl(port->handle(), TIOCOUTQ, &queued) == 0 && queued > 0);
    port->clear(unsent ? QSerialPort::AllDirections : QSerialPort::Input);
    port->close();
    // This may run inside one of the port's own signals.
    port->deleteLater();
}

void TComm32::ReadAvailable()
{
    while (port_ && port_->bytesAvailable() > 0) {
        const QByteArray part = port_->read(ChunkLimit - chunk_.size());
        if (part.isEmpty())
            break;
        chunk_ += part;
        if (chunk_.size() >= ChunkLimit)
            DeliverChunk();
    }
    if (port_ && !chunk_.isEmpty())
        idle_.start();
}

void TComm32::DeliverChunk()
{
    idle_.stop();
    if (chunk_.isEmpty())
        return;
    // The receiver may close the port or read again before it returns.
    const QByteArray chunk = std::exchange(chunk_, QByteArray());
    emit OnReceiveData(chunk.constData(), static_cast<quint16>(chunk.size()));
}

void TComm32::PortFailed(QSerialPort::SerialPortError error)
{
    if (!LosesThePort(error) || !port_)
        return;
    const QString reason = port_->errorString();
    CloseComm();
    emit OnPortLost(reason);
}

} // namespace karvel
