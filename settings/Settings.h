#pragma once
// The program's settings and the main window's record, as plain data, and
// the reading and writing of both in KRV36.INI.
#include <array>
#include <string>

namespace karvel {

class ProfileFile;

struct PrintFontStyle
{
    bool Bold = false;
    bool Italic = false;
    bool operator==(const PrintFontStyle&) const = default;
};

struct Settings
{
    bool PasswordEnabled = false;
    bool ProtectMinimized = false;
    std::string PasswordCode;
    bool DialEnabled = false;
    int CommPortIndex = 0;
    int SpeakerVolume = 0;
    std::string DialPrefix;
    std::string OutsideLine;
    bool ToneDialing = true;
    // [Modem] Through=1: Dial hands a tel: link to the desktop's phone
    // program instead of driving the modem.
    bool DialThroughDesktop = false;
    std::string MailTemplate;
    std::string FaxTemplate;
    bool GivenNameFirst = false;
    std::string MailProgram;
    std::string FaxProgram;
    std::string PrintFontName = "Courier New";
    int PrintFontSize = 8;
    karvel::PrintFontStyle PrintFontStyle{true, true};
    std::array<std::string, 15> CategoryNames;
    bool NeedRefresh = true;

    // [Sync]: the address book on a server that the phone book is kept in
    // step with. The texts are UTF-8 (they are the server's names, not
    // contact text). The password is never here: it is in the keyring.
    std::string SyncUrl;            // an address book's URL, or a server's
    std::string SyncUser;           // the user name on that server
    bool SyncAutomatically = false; // at start-up and at close
    // The SHA-256 fingerprint (hex) of a certificate the system does not
    // trust but the user accepted for this server; empty: none.
    std::string SyncTrustedCertificate;

    bool operator==(const Settings&) const = default;
};

// True when an address book is set up to synchronise with.
bool SyncConfigured(const Settings&);

// Sets captions 8..13 to their defaults; done whenever NeedRefresh is set.
void ApplyCategoryDefaults(Settings&);

// The main window's record. Status 0 means the file holds none.
struct WindowRecord
{
    int Status = 0; // 0 none, 1 normal, 2 minimised, 3 maximised
    int Top = 204;
    int Left = 328;
    int Width = 491;
    int Height = 354;
    int Arrangement = 0; // display style 0..3; other values change nothing
    int Sort = -1;       // 0 name, 1 company, 2 category; -1 none checked
    bool AutoArrange = false;
    bool Toolbar = true;
    bool Statusbar = true;
    bool Quickfindbar = true;

    bool operator==(const WindowRecord&) const = default;
};

// Brings the bounds of a record within reach of the desktop, the rectangle
// around all screens: the size at most the desktop's, the position at most
// one window beyond its edges, so that a window off the desktop stays off it
// (and is moved back by the window) while no sum of the values can overflow.
void ClampWindowBounds(WindowRecord&, int desktopLeft, int desktopTop, int desktopWidth,
                       int desktopHeight);

// Reads every key. `window` holds the window's current values on entry; when
// the file has no window record (Status 0) they stay as they are but for
// Status. A missing key or a value that is not a number gives the default.
void ReadSettings(const ProfileFile&, Settings&, WindowRecord& window);
// Writes every key in its order; the four bounds only for Status 1. A plain
// password is written as its digest.
void WriteSettings(ProfileFile&, const Settings&, const WindowRecord& window);

// The file name, as error texts name it.
inline constexpr const char* SettingsFileName = "KRV36.INI";
// $XDG_CONFIG_HOME/KRV36.INI, else ~/.config/KRV36.INI.
std::string DefaultSettingsPath();

// What reading the settings file found.
enum class SettingsFileState {
    Read,      // the file, or its absence: values as the file says
    Oversized, // larger than ProfileFileLimit: damaged, all defaults
};
// Where SaveSettingsFile moves an oversized file before writing a new one.
inline constexpr const char* DamagedSettingsSuffix = ".damaged";

// Read the settings file at `path` (a missing file gives all defaults).
SettingsFileState LoadSettingsFile(const std::string& path, Settings&, WindowRecord& window);
// Write it, keeping every section and key of the file that the program does
// not own. An oversized file is first renamed to its name plus
// DamagedSettingsSuffix, replacing an older one of that name. Throws
// SettingsWriteError ("Unable to write to KRV36.INI").
void SaveSettingsFile(const std::string& path, const Settings&, const WindowRecord& window);

} // namespace karvel
