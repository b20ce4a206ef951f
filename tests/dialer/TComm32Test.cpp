/*
 * Runs TComm32 against a pseudo-terminal that plays the modem and checks what reaches each end.
 * The fixture maps COM1 to the terminal through a settings file and stores each reported chunk. A
 * test opens the port, lets the modem answer, runs the event loop with Spin or SpinUntil and then
 * looks at the chunks; bytes going the other way are read back from the modem. SetUp opens
 * nothing, so a test can still change the port settings before OpenComm.
 */
#include "dialer/TComm32.h"
#include "PtyModem.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace karvel {
namespace {

using test::PtyModem;
using test::Spin;
using test::SpinUntil;

struct Chunk
{
    QByteArray bytes;
    // True when the byte just past the reported length is zero, so that a receiver may also read
    // the chunk as a C string.
    bool zeroAfter;
};

class TComm32Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(modem.Ok());
        comm.CommPort = "COM1";
        comm.PortsFile = modem.SettingsPath();
        // The bytes are copied here, so the record does not depend on the sender's buffer after
        // the signal. Reading b[n] relies on the sender keeping one more byte behind the n it
        // reports.
        QObject::connect(&comm, &TComm32::OnReceiveData, [this](const char* b, quint16 n) {
            chunks.push_back({QByteArray(b, n), b[n] == '\0'});
        });
    }

    // Turns a failed opening into its message for a plain comparison. An opening that succeeds
    // gives "(opened)", which matches none of the expected messages, and leaves the port open.
    std::string OpenError()
    {
        try {
            comm.OpenComm();
        } catch (const ECommsError& e) {
            return e.what();
        }
        return "(opened)";
    }

    PtyModem modem;
    TComm32 comm;
    std::vector<Chunk> chunks;
};

TEST_F(TComm32Test, OpensTheMappedLineAtTheBaudRateAndSendsWithoutWaiting)
{
    comm.BaudRate = 19200;
    ASSERT_TRUE(comm.OpenComm());
    EXPECT_TRUE(comm.IsOpen());
    EXPECT_EQ(comm.Device(), modem.SlavePath());
    EXPECT_EQ(modem.OutputSpeed(), static_cast<unsigned>(B19200));
    // One stop bit (a pseudo-terminal keeps 8 data bits and no parity whatever is set).
    EXPECT_EQ(modem.ControlFlags() & CSTOPB, 0u);

    const char command[] = "ATL2DT5551234\r";
    // The size less one leaves out the terminating zero: 14 of the 15 bytes go out, the carriage
    // return last.
    EXPECT_TRUE(comm.WriteComm(command, sizeof command - 1));
    EXPECT_EQ(modem.Read(sizeof command - 1), QByteArray(command));

    comm.CloseComm();
    EXPECT_FALSE(comm.IsOpen());
    EXPECT_FALSE(comm.WriteComm("AT\r", 3));
    comm.CloseComm(); // closed already: nothing happens
}

TEST_F(TComm32Test, OpenErrors)
{
    QTemporaryDir dir;
    const std::string plainFile = dir.filePath("plain").toStdString();
    {
        QFile f(QString::fromStdString(plainFile));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    struct
    {
        const char* what;
        std::string port;
        std::string portsFile;
        std::string message;
    } cases[] = {
        {"not a serial line", "COM1", modem.SettingsFileFor("/dev/null", "null.ini"),
         "File handle is not a comm handle. "},
        {"a plain file", "COM1", modem.SettingsFileFor(plainFile, "plain.ini"),
         "File handle is not a comm handle. "},
        {"no such device", "COM1", modem.SettingsFileFor("/nonexistent/ttyX", "missing.ini"),
         "Error opening com port"},
        {"COM0 has no device", "COM0", modem.SettingsPath(), "Error opening com port"},
        {"a relative path", "COM1", modem.SettingsFileFor("pts/0", "relative.ini"),
         "Error opening com port"},
    };
    // One object takes the rows in turn, so a failed opening must also leave it fit for the next
    // try. The first two paths exist but are no terminals, hence their different message.
    for (const auto& c : cases) {
        comm.CommPort = c.port;
        comm.PortsFile = c.portsFile;
        EXPECT_EQ(OpenError(), c.message) << c.what;
        EXPECT_FALSE(comm.IsOpen()) << c.what;
    }
}

// A line whose permissions shut the user out. Root is made to meet the bits
// too: its file access runs as "nobody" on this thread while it opens.
TEST_F(TComm32Test, ALineTheUserMayNotOpen)
{
    constexpr unsigned Nobody = 65534;
    const bool root = ::geteuid() == 0;
    // The [Ports] file must stay readable for the one who opens.
    char name[] = "/tmp/karvel-ports-XXXXXX";
    const int fd = ::mkstemp(name);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before the port code reads it. mkstemp made it readable by its owner only, hence
    // the wider mode that follows.
    std::ofstream(name) << "[Ports]\nCOM1=" << modem.SlavePath() << "\n";
    ::chmod(name, 0644);
    comm.PortsFile = name;

    struct stat before
    {
    };
    ASSERT_EQ(::stat(modem.SlavePath().c_str(), &before), 0);
    ASSERT_EQ(::chmod(modem.SlavePath().c_str(), 0), 0);
    std::string message;
    {
        // Leaving file-system user 0 also drops the capabilities that override permission bits, so
        // mode 0 counts for root as well. OpenError catches the ECommsError, so the way back to
        // user 0 is taken after a refused opening too.
        if (root) {
            ::setfsgid(Nobody);
            ::setfsuid(Nobody);
        }
        message = OpenError();
        if (root) {
            ::setfsuid(0);
            ::setfsgid(0);
        }
    }
    ::chmod(modem.SlavePath().c_str(), before.st_mode & 07777);
    EXPECT_EQ(message, "Error opening com port");
    EXPECT_FALSE(comm.IsOpen());
    // Allowed again, the same line opens.
    EXPECT_TRUE(comm.OpenComm());
    comm.CloseComm();
    std::remove(name);
}

TEST_F(TComm32Test, OnePortAtATimeAndTheLineIsExclusive)
{
    ASSERT_TRUE(comm.OpenComm());
    EXPECT_EQ(OpenError(), "Already have a comm file open");
    EXPECT_TRUE(comm.IsOpen()); // the first opening is untouched

    TComm32 other;
    other.CommPort = "COM1";
    other.PortsFile = modem.SettingsPath();
    // The inner catch checks the text and throws again, so the outer macro still sees the
    // exception type.
    EXPECT_THROW(
        {
            try {
                other.OpenComm();
            } catch (const ECommsError& e) {
                EXPECT_STREQ(e.what(), "Error opening com port");
                throw;
            }
        },
        ECommsError);

    comm.CloseComm();
    EXPECT_TRUE(other.OpenComm()); // free again once closed
}

TEST_F(TComm32Test, ChunksEndAfterAQuarterSecondOfSilence)
{
    ASSERT_TRUE(comm.OpenComm());
    modem.Answer("NO DIAL");
    Spin(100); // well inside the idle time: the chunk goes on
    EXPECT_TRUE(chunks.empty());
    modem.Answer(" TONE\r\n");
    ASSERT_TRUE(SpinUntil([&] { return !chunks.empty(); }));
    EXPECT_EQ(chunks[0].bytes, QByteArray("NO DIAL TONE\r\n"));

    modem.Answer("BU");
    // Waiting for this chunk before sending the rest guarantees the silence between the halves;
    // sent close together, they would join as above.
    ASSERT_TRUE(SpinUntil([&] { return chunks.size() == 2; }));
    modem.Answer("SY");
    ASSERT_TRUE(SpinUntil([&] { return chunks.size() == 3; }));
    EXPECT_EQ(chunks[1].bytes, QByteArray("BU"));
    EXPECT_EQ(chunks[2].bytes, QByteArray("SY"));
    for (const Chunk& c : chunks)
        EXPECT_TRUE(c.zeroAfter);
}

TEST_F(TComm32Test, ChunksHoldAtMost2048Bytes)
{
    ASSERT_TRUE(comm.OpenComm());
    QByteArray burst(5000, 'x');
    // The running alphabet makes a lost or swapped piece show in the joined text: the second
    // chunk, for example, starts at byte 2048 with 'u', as 2048 % 26 is 20.
    for (int i = 0; i < burst.size(); ++i)
        burst[i] = static_cast<char>('a' + i % 26);
    modem.Answer(burst);
    ASSERT_TRUE(SpinUntil([&] {
        qsizetype total = 0;
        for (const Chunk& c : chunks)
            total += c.bytes.size();
        return total == burst.size();
    }));
    QByteArray joined;
    for (const Chunk& c : chunks) {
        EXPECT_GE(c.bytes.size(), 1);
        EXPECT_LE(c.bytes.size(), TComm32::ChunkLimit);
        EXPECT_TRUE(c.zeroAfter);
        joined += c.bytes;
    }
    EXPECT_EQ(joined, burst); // in arrival order, nothing lost
    // 5000 bytes make 2048 + 2048 + 904.
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].bytes.size(), 2048);
    EXPECT_EQ(chunks[1].bytes.size(), 2048);
}

TEST_F(TComm32Test, CloseDiscardsWhatHasNotLeftAndUnfinishedInput)
{
    ASSERT_TRUE(comm.OpenComm());
    modem.Answer("OK");
    Spin(50); // read, but the chunk is not over yet
    EXPECT_TRUE(comm.WriteComm("ATDT1\r", 6));
    comm.CloseComm(); // before the event loop had a chance to send
    EXPECT_EQ(modem.ReadFor(400), QByteArray());
    EXPECT_TRUE(chunks.empty());

    ASSERT_TRUE(comm.OpenComm()); // and the next opening starts clean
    EXPECT_TRUE(comm.WriteComm("AT\r", 3));
    EXPECT_TRUE(comm.WaitForSent(1000));
    // Had the old dial command survived the close, the first three bytes would be "ATD".
    EXPECT_EQ(modem.Read(3), QByteArray("AT\r"));
}

TEST_F(TComm32Test, ReceiverMayCloseThePortInsideTheChunk)
{
    ASSERT_TRUE(comm.OpenComm());
    // Qt calls slots in the order they were connected, so the fixture has recorded the chunk
    // before this one closes the port.
    QObject::connect(&comm, &TComm32::OnReceiveData, &comm, [this] { comm.CloseComm(); });
    modem.Answer(QByteArray(3000, 'z'));
    ASSERT_TRUE(SpinUntil([&] { return !chunks.empty(); }));
    Spin(300);
    EXPECT_FALSE(comm.IsOpen());
    EXPECT_EQ(chunks.size(), 1u); // the rest was discarded with the port
}

TEST_F(TComm32Test, VanishingDeviceClosesThePortAndIsReported)
{
    QSignalSpy lost(&comm, &TComm32::OnPortLost);
    ASSERT_TRUE(comm.OpenComm());
    modem.Hangup();
    ASSERT_TRUE(SpinUntil([&] { return !lost.isEmpty(); }));
    EXPECT_FALSE(comm.IsOpen());
    EXPECT_FALSE(comm.WriteComm("ATH\r", 4));

    PtyModem next; // a modem plugged in again
    ASSERT_TRUE(next.Ok());
    comm.PortsFile = next.SettingsPath();
    ASSERT_TRUE(comm.OpenComm());
    EXPECT_TRUE(comm.WriteComm("AT\r", 3));
    EXPECT_EQ(next.Read(3), QByteArray("AT\r"));
}

} // namespace
} // namespace karvel
