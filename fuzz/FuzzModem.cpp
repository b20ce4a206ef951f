// What reaches the modem and what comes back from it: the answer test of a
// received chunk, the dial command built from stored texts, and the device
// a port name stands for.
#include "FuzzInput.h"
#include "dialer/DialCommand.h"
#include "settings/ProfileFile.h"
#include "settings/Settings.h"
#include "store/Contact.h"

#include <string_view>

using namespace karvel;

namespace {

bool Contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // The whole input as one received chunk, and cut as the port cuts it.
    const ModemAnswer answer = ReadModemAnswer(bytes);
    const ModemAnswer expected = Contains(bytes, "BUSY")           ? ModemAnswer::Busy
                                 : Contains(bytes, "NO DIAL TONE") ? ModemAnswer::NoDialTone
                                                                   : ModemAnswer::None;
    if (answer != expected)
        fuzz::Fail("the answer of a chunk");
    for (std::size_t at = 0; at < size; at += 2048)
        (void)ReadModemAnswer(bytes.substr(at, 2048));

    // The same bytes as stored texts of the dial command: three pieces cut at
    // the first two NUL bytes.
    Settings settings;
    Contact contact;
    std::string* pieces[] = {&settings.DialPrefix, &settings.OutsideLine, &contact.Phone};
    std::size_t k = 0;
    for (char ch : bytes) {
        if (ch == '\0' && k < 2)
            ++k;
        else
            pieces[k]->push_back(ch);
    }
    settings.SpeakerVolume = size > 0 ? static_cast<signed char>(data[0]) : 0;
    settings.ToneDialing = size % 2 == 0;
    const std::string command = BuildDialCommand(settings, contact);
    if (command.rfind("ATL", 0) != 0 || command.back() != '\r')
        fuzz::Fail("a dial command is ATL ... CR");
    // One command line only: a stored text cannot end it early and start a
    // second command.
    for (std::size_t i = 0; i + 1 < command.size(); ++i) {
        const auto b = static_cast<unsigned char>(command[i]);
        if (b < 32 || b == 127)
            fuzz::Fail("a control character inside the dial command");
    }

    // The port name from the input, looked up in a settings file made of it.
    const std::string name(bytes.substr(0, bytes.find('\n')));
    const std::string device = PortDevice(name, ProfileFile::FromText(std::string(bytes)));
    if (!device.empty() && device.front() != '/')
        fuzz::Fail("a port device that is not an absolute path");
    return 0;
}
