#pragma once
// The modem's side of dialing: the Hayes command texts, the port names, the
// device a port name stands for, and the two answers of the modem that the
// dial dialog shows.
#include <string>
#include <string_view>

namespace karvel {

struct Contact;
struct Settings;
class ProfileFile;

// "ATL" volume prefix "DT"/"DP" outside-line number CR. The volume is written
// as held, so -1 becomes "-1". Control characters (below 32, and 127) of the
// prefix, the outside line and the number are left out: they would end the
// command line early and let the rest of a stored text run as modem commands.
std::string BuildDialCommand(const Settings& settings, const Contact& contact);

// The tel: link Dial hands to the desktop's phone program: the outside line
// and then the number (the modem's prefix is a modem command and stays
// out). Blanks and control characters are dropped; digits, "+", "*" and
// the separators "-" "." "(" ")" are kept, and so are the letters and "_"
// "~", which a link may not encode (an encoded letter is the letter itself,
// and the desktop's URL handling decodes it again); every other character is
// percent-encoded from its UTF-8 form, so "9," becomes "9%2C". "#" is
// encoded too ("%23"): left as it is, it would begin the link's fragment and
// the digits after it would be no part of the number.
std::string BuildTelUri(const Settings& settings, const Contact& contact);

// The hang-up command.
inline constexpr std::string_view HangUpCommand = "ATH\r";

// "COM" and the index plus one: 0 gives "COM1", -1 gives "COM0".
std::string PortName(int commPortIndex);

// The device file a port name stands for: the value of the name's key in the
// [Ports] section of the settings file when it holds an absolute path, else
// /dev/ttyS(n-1) for "COMn" with n of at least 1. Empty when the name stands
// for no device (COM0, or a name that is not COMn).
std::string PortDevice(const std::string& portName, const ProfileFile& settingsFile);

inline constexpr const char* PortsSection = "Ports";

// What a received chunk of the modem's output says. Each chunk is looked at
// by itself; the search is exact and case-sensitive, and "BUSY" wins over
// "NO DIAL TONE" when a chunk holds both.
enum class ModemAnswer { None, NoDialTone, Busy };
ModemAnswer ReadModemAnswer(std::string_view chunk);

} // namespace karvel
