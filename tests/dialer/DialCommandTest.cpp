/*
 * Checks the dialing functions that need no open port. Rows of settings and phone numbers go
 * through BuildDialCommand and are compared byte for byte with the modem command. Plain tests then
 * cover how a port index becomes a COM name, how that name becomes a device path, and how a chunk
 * of modem output is read as an answer. The cases share no state, so each can run alone.
 */
#include "dialer/DialCommand.h"
#include "settings/ProfileFile.h"
#include "settings/Settings.h"
#include "store/Contact.h"

#include <gtest/gtest.h>

namespace karvel {
namespace {

// The texts are std::string rather than char pointers, so a row can carry a NUL byte in the middle
// of a number.
struct CommandCase
{
    const char* what;
    // Goes after the L as it stands, so -1 comes out as L-1.
    int volume;
    // True gives DT, false DP.
    bool tone;
    std::string prefix;
    std::string outside;
    std::string phone;
    std::string expected;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const CommandCase& c, std::ostream* os)
{
    *os << c.what;
}

class DialCommandTable : public ::testing::TestWithParam<CommandCase>
{
};

// The command is AT, L with the volume, the prefix, DT or DP, the outside line, the number and a
// closing CR.
TEST_P(DialCommandTable, BuildsTheHayesCommand)
{
    const CommandCase& c = GetParam();
    Settings settings;
    settings.SpeakerVolume = c.volume;
    settings.ToneDialing = c.tone;
    settings.DialPrefix = c.prefix;
    settings.OutsideLine = c.outside;
    Contact contact;
    contact.Phone = c.phone;
    EXPECT_EQ(BuildDialCommand(settings, contact), c.expected) << c.what;
}

using namespace std::string_literals;

// The s suffix keeps the NUL inside a number, where a plain literal would end at it. In that row
// only 9, 1, 2, 3 and 4 may remain after DP.
INSTANTIATE_TEST_SUITE_P(
    Cases, DialCommandTable,
    ::testing::Values(CommandCase{"medium, tone", 2, true, "", "", "5551234", "ATL2DT5551234\r"},
                      CommandCase{"volume off is still sent", 0, true, "", "", "1", "ATL0DT1\r"},
                      CommandCase{"no volume chosen", -1, true, "", "", "1", "ATL-1DT1\r"},
                      CommandCase{"pulse", 3, false, "", "", "12", "ATL3DP12\r"},
                      CommandCase{"prefix before the dial letters, outside line after", 1, true,
                                  "X4M1", "9,", "777", "ATL1X4M1DT9,777\r"},
                      CommandCase{"spaces, dashes and brackets as stored", 2, true, "", "",
                                  "(030) 123-45 67", "ATL2DT(030) 123-45 67\r"},
                      CommandCase{"empty number", 2, true, "", "", "", "ATL2DT\r"},
                      CommandCase{"CR in the number cannot end the line", 2, true, "", "",
                                  "12\rATZ", "ATL2DT12ATZ\r"},
                      CommandCase{"control characters of every text left out", 2, false, "E0\n",
                                  "9\x01", "1\x7f"s + "2\t3\0"s + "4", "ATL2E0DP91234\r"},
                      CommandCase{"high bytes kept", 2, true, "", "", "\xe9*#", "ATL2DT\xe9*#\r"}));

// The index counts from zero and the name from one. The largest int must give COM2147483648, so
// the sum needs a type wider than int.
TEST(DialCommand, HangUpAndPortNames)
{
    EXPECT_EQ(std::string(HangUpCommand), "ATH\r");
    EXPECT_EQ(PortName(0), "COM1");
    EXPECT_EQ(PortName(4), "COM5");
    EXPECT_EQ(PortName(-1), "COM0");
    EXPECT_EQ(PortName(2147483647), "COM2147483648");
}

// An absolute path under [Ports] wins. Otherwise COMn falls back to /dev/ttyS with n-1, so COM12
// gives ttyS11, and a name that is not COM plus a usable number gives an empty string.
TEST(DialCommand, PortDeviceFromPortsSectionOrSerialDefault)
{
    const ProfileFile file = ProfileFile::FromText("[Modem]\nCOM=0\n"
                                                   "[Ports]\n"
                                                   "COM1=/dev/ttyUSB0\n"
                                                   "com3 = /dev/ttyACM0\n"
                                                   "COM4=ttyUSB1\n"
                                                   "COM6=\n"
                                                   "COM0=/dev/pts/7\n");
    struct
    {
        const char* name;
        const char* device;
    } cases[] = {
        {"COM1", "/dev/ttyUSB0"}, // configured
        {"COM3", "/dev/ttyACM0"}, // names compare without regard to case
        {"COM2", "/dev/ttyS1"},   // default
        {"COM5", "/dev/ttyS4"},
        {"COM12", "/dev/ttyS11"},
        {"COM6", "/dev/ttyS5"}, // empty value: as if missing
        {"COM4", ""},           // a relative path names no device
        {"COM0", "/dev/pts/7"}, // even COM0 may be given one
        {"LPT1", ""},
        {"COM", ""},
        {"COM1x", ""},
        {"COM-1", ""},
        {"COM99999999999", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PortDevice(c.name, file), c.device) << c.name;

    // COM0 has no default device, as the numbering starts with COM1 at ttyS0.
    EXPECT_EQ(PortDevice("COM0", ProfileFile()), "");
    EXPECT_EQ(PortDevice("COM1", ProfileFile()), "/dev/ttyS0");
}

// Matching is case-sensitive, and BUSY wins over NO DIAL TONE whichever comes first.
TEST(DialCommand, ModemAnswerOfOneChunk)
{
    using namespace std::string_view_literals;
    struct
    {
        // The view carries its own length; made from a plain literal, the row that starts with
        // NULs would be empty.
        std::string_view chunk;
        ModemAnswer answer;
    } cases[] = {
        {"\r\nBUSY\r\n", ModemAnswer::Busy},
        {"\r\nNO DIAL TONE\r\n", ModemAnswer::NoDialTone},
        {"NO DIAL TONE\r\nBUSY", ModemAnswer::Busy},
        {"BUSY NO DIAL TONE", ModemAnswer::Busy},
        {"busy", ModemAnswer::None},
        {"No Dial Tone", ModemAnswer::None},
        {"NO DIAL", ModemAnswer::None},
        {"BU", ModemAnswer::None},
        {"\r\nOK\r\n", ModemAnswer::None},
        {"", ModemAnswer::None},
        {"\0\0BUSY"sv, ModemAnswer::Busy}, // noise on the line hides nothing
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadModemAnswer(c.chunk), c.answer) << c.chunk;
}

} // namespace
} // namespace karvel
