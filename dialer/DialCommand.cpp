/*
 * Builds what is needed to place a call: the modem command, the serial device for it, and a tel:
 * link as another way to dial. PortName turns an index into a name that PortDevice can map to a
 * device path, and ReadModemAnswer sorts what the modem sends back. Nothing here opens a port; the
 * functions only return values.
 */
#include "dialer/DialCommand.h"

#include "settings/ProfileFile.h"
#include "settings/Settings.h"
#include "store/AnsiText.h"
#include "store/Contact.h"

#include <cctype>
#include <cstring>

namespace karvel {
namespace {

// Drops control bytes, since a carriage return inside a number would end the modem command early.
// Blanks and bytes from 128 up pass.
void AppendPrintable(std::string& out, const std::string& text)
{
    for (char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte >= 32 && byte != 127)
            out.push_back(ch);
    }
}

bool StartsWithComIgnoringCase(const std::string& name)
{
    return name.size() >= 3 && std::toupper(static_cast<unsigned char>(name[0])) == 'C' &&
           std::toupper(static_cast<unsigned char>(name[1])) == 'O' &&
           std::toupper(static_cast<unsigned char>(name[2])) == 'M';
}

} // namespace

// With volume 2, no prefix, tone dialing, outside line "0," and phone "555 1234" the result is
// "ATL2DT0,555 1234" and a carriage return.
std::string BuildDialCommand(const Settings& settings, const Contact& contact)
{
    std::string command = "ATL";
    command += std::to_string(settings.SpeakerVolume);
    AppendPrintable(command, settings.DialPrefix);
    command += settings.ToneDialing ? "DT" : "DP";
    AppendPrintable(command, settings.OutsideLine);
    AppendPrintable(command, contact.Phone);
    command += '\r';
    return command;
}

std::string PortName(int commPortIndex)
{
    // Widened so that the largest index cannot overflow.
    return "COM" + std::to_string(static_cast<long long>(commPortIndex) + 1);
}

std::string PortDevice(const std::string& portName, const ProfileFile& settingsFile)
{
    if (portName.empty())
        return {};
    const std::string configured = settingsFile.ReadString(PortsSection, portName, "");
    // An entry in the settings file decides alone: one that is not an absolute path gives no
    // device, without falling back to the COM rule.
    if (!configured.empty())
        return configured.front() == '/' ? configured : std::string();

    if (!StartsWithComIgnoringCase(portName))
        return {};
    const std::string digits = portName.substr(3);
    // Nine digits keep the number well inside a long long.
    if (digits.empty() || digits.size() > 9)
        return {};
    long long n = 0;
    for (char ch : digits) {
        if (ch < '0' || ch > '9')
            return {};
        n = n * 10 + (ch - '0');
    }
    // COM names count from 1 and ttyS from 0: "COM3" gives "/dev/ttyS2", and "COM0" has no device.
    if (n < 1)
        return {};
    return "/dev/ttyS" + std::to_string(n - 1);
}

ModemAnswer ReadModemAnswer(std::string_view chunk)
{
    if (chunk.find("BUSY") != std::string_view::npos)
        return ModemAnswer::Busy;
    if (chunk.find("NO DIAL TONE") != std::string_view::npos)
        return ModemAnswer::NoDialTone;
    return ModemAnswer::None;
}

std::string BuildTelUri(const Settings& settings, const Contact& contact)
{
    static const char* const hex = "0123456789ABCDEF";
    std::string uri = "tel:";
    for (const std::string* part : {&settings.OutsideLine, &contact.Phone}) {
        for (const char ch : *part) {
            const char32_t c = AnsiToUnicode(static_cast<unsigned char>(ch));
            // Blanks (the no-break space too) and the C0 and C1 controls.
            if (c <= 0x20 || (c >= 0x7F && c <= 0xA0))
                continue;
            const bool asciiAlnum =
                (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
            if (asciiAlnum || std::strchr("+*-.()_~", ch)) {
                uri.push_back(ch);
                continue;
            }
            // Percent-encodes the UTF-8 form, not the stored byte: 0xE9 (é) becomes "%C3%A9" and
            // '#' becomes "%23".
            for (const char byte : AnsiToUtf8(std::string(1, ch))) {
                uri.push_back('%');
                uri.push_back(hex[static_cast<unsigned char>(byte) >> 4]);
                uri.push_back(hex[static_cast<unsigned char>(byte) & 15]);
            }
        }
    }
    return uri;
}

} // namespace karvel
