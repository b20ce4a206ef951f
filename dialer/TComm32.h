#pragma once
// The serial-port component of the dialer: opens one port for exclusive use,
// hands bytes to it without waiting, and delivers what the port receives on
// the thread that owns the component, in chunks that end after 250 ms
// without a byte or at 2048 bytes, each followed by a zero byte.
#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QTimer>
#include <stdexcept>
#include <string>

namespace karvel {

class ECommsError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char* AlreadyOpenText = "Already have a comm file open";
inline constexpr const char* OpenFailedText = "Error opening com port";
inline constexpr const char* NotCommHandleText = "File handle is not a comm handle. ";

class TComm32 : public QObject
{
    Q_OBJECT
public:
    static constexpr int ChunkIdleMs = 250;
    static constexpr int ChunkLimit = 2048;

    explicit TComm32(QObject* parent = nullptr);
    ~TComm32() override;

    // Name of the port to open ("COM1"); its device is looked up in the
    // [Ports] section of PortsFile, else COMn is /dev/ttyS(n-1).
    std::string CommPort;
    // The settings file that holds [Ports]; empty: the user's settings file.
    std::string PortsFile;
    int BaudRate = 9600;
    QSerialPort::Parity Parity = QSerialPort::NoParity;
    QSerialPort::StopBits StopBits = QSerialPort::OneStop;

    // Opens CommPort for exclusive use with BaudRate, Parity and StopBits;
    // the number of data bits stays as the line is set. Throws ECommsError
    // when a port is already open, the device cannot be opened or is not a
    // serial line.
    bool OpenComm();
    // Takes a copy of the bytes for sending and returns at once; false when
    // no port is open or the port refuses them.
    bool WriteComm(const char* data, int length);
    // Waits at most `msecs` for the bytes handed over so far to leave the
    // port; true when they did.
    bool WaitForSent(int msecs);
    // Stops reading and writing, discards what has not been transferred and
    // closes the port; nothing when no port is open.
    void CloseComm();

    bool IsOpen() const { return port_ != nullptr; }
    // The device file of the open port (empty when closed).
    const std::string& Device() const { return device_; }

signals:
    // A chunk of received bytes; Buffer[BufferLength] is a zero byte, and the
    // buffer is valid only during the call.
    void OnReceiveData(const char* Buffer, quint16 BufferLength);
    // The device went away or failed while open (a modem unplugged, the far
    // end of a pseudo-terminal closed). The port has been closed already.
    void OnPortLost(const QString& reason);

private:
    void ReadAvailable();
    void DeliverChunk();
    void PortFailed(QSerialPort::SerialPortError error);

    QSerialPort* port_ = nullptr;
    std::string device_;
    QTimer idle_;
    QByteArray chunk_;
};

} // namespace karvel
