/*
 * Carries the settings and the window record between memory and a file of sections and keys.
 * ReadSettings and WriteSettings work only on a ProfileFile held in memory; LoadSettingsFile and
 * SaveSettingsFile add the disk access around them. Saving reads the file afresh, changes the keys
 * known here and writes the whole text back, so an exception before the final Save leaves the
 * settings file's old text unreplaced. Failures while saving surface as SettingsWriteError, whose
 * text names the file without its folder.
 */
#include "settings/Settings.h"

#include "settings/Password.h"
#include "settings/ProfileFile.h"
#include "store/AtomicFile.h"
#include "store/HomeFolder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace karvel {
namespace {

// The name that error texts give: the file's own name, without its folder.
std::string ErrorName(const std::string& path)
{
    // A path that ends in a slash leaves no name after the cut, so the standard file name stands
    // in and the message still names a file.
    auto slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return name.empty() ? SettingsFileName : name;
}

} // namespace

// Fills slots 8 to 13, from Emergency at 8 to Sport at 13, whatever they held. ReadSettings sets
// each slot from the file, or to empty, so these defaults last only when applied after it.
void ApplyCategoryDefaults(Settings& settings)
{
    static constexpr const char* Defaults[] = {"Emergency",   "Personal",      "Business",
                                               "Restaurants", "Accomodations", "Sport"};
    for (int i = 0; i < 6; ++i)
        settings.CategoryNames[static_cast<std::size_t>(8 + i)] = Defaults[i];
}

// A key that is missing, or a number that does not parse, gives the fallback in its call, so an
// empty ProfileFile still fills the settings. Numbers are range-checked here only in the window
// part.
void ReadSettings(const ProfileFile& file, Settings& s, WindowRecord& window)
{
    int status = file.ReadInteger("Window", "Status", 0);
    // Zero, also the result of a missing or unparsable Status, means no window was recorded: the
    // caller's other window values stay as they are and the rest of the section is not looked at.
    if (status == 0) {
        window.Status = 0;
    } else {
        // The record's present values serve as fallbacks, so a missing coordinate keeps what the
        // caller put there.
        window.Top = file.ReadInteger("Window", "Top", window.Top);
        window.Left = file.ReadInteger("Window", "Left", window.Left);
        window.Width = file.ReadInteger("Window", "Width", window.Width);
        window.Height = file.ReadInteger("Window", "Height", window.Height);
        // Any other non-zero state counts as normal: 7 or -1 becomes 1.
        window.Status = (status == 2 || status == 3) ? status : 1;
        int arrangement = file.ReadInteger("Window", "Arrangement", 0);
        // An arrangement outside 0..3 is dropped and the caller's value stays, whereas a sort
        // order outside 0..2 becomes -1.
        if (arrangement >= 0 && arrangement <= 3)
            window.Arrangement = arrangement;
        int sort = file.ReadInteger("Window", "Sort", 0);
        window.Sort = (sort >= 0 && sort <= 2) ? sort : -1;
        window.AutoArrange = file.ReadInteger("Window", "AutoArrange", 0) != 0;
        window.Toolbar = file.ReadInteger("Window", "Toolbar", 0) != 0;
        window.Statusbar = file.ReadInteger("Window", "Statusbar", 0) != 0;
        window.Quickfindbar = file.ReadInteger("Window", "Quickfindbar", 0) != 0;
    }

    // Flags compared with zero take any other number as on, so 2 enables the password. Those
    // compared with 1, such as Dial or Bold, take 2 as off.
    s.PasswordEnabled = file.ReadInteger("Password", "Enabled", 0) != 0;
    s.ProtectMinimized = file.ReadInteger("Password", "Minimize", 0) != 0;
    // May be a digest or a plain value; CheckPassword accepts both forms, and WriteSettings turns
    // a plain one into a digest.
    s.PasswordCode = file.ReadString("Password", "Code", "");

    s.DialEnabled = file.ReadInteger("Modem", "Enabled", 0) != 0;
    s.CommPortIndex = file.ReadInteger("Modem", "COM", 0);
    s.SpeakerVolume = file.ReadInteger("Modem", "Speaker", 0);
    s.DialPrefix = file.ReadString("Modem", "Prefix", "");
    s.OutsideLine = file.ReadString("Modem", "Out", "");
    s.ToneDialing = file.ReadInteger("Modem", "Dial", 1) == 1;
    s.DialThroughDesktop = file.ReadInteger("Modem", "Through", 0) == 1;

    s.MailTemplate = file.ReadString("Formatting", "Mail", "");
    s.FaxTemplate = file.ReadString("Formatting", "Fax", "");
    s.GivenNameFirst = file.ReadInteger("Formatting", "Name", 0) != 0;

    s.MailProgram = file.ReadString("Run", "Mail", "");
    s.FaxProgram = file.ReadString("Run", "Fax", "");

    s.PrintFontName = file.ReadString("Print", "Name", "Courier New");
    // Taken as it stands: a size of 40 stays 40 here, and FontOfChoice limits it to 16 for
    // drawing.
    s.PrintFontSize = file.ReadInteger("Print", "Size", 8);
    s.PrintFontStyle = {};
    // With no Print section both Bold and Ital fall back to 1, so the default font is bold italic.
    s.PrintFontStyle.Bold = file.ReadInteger("Print", "Bold", 1) == 1;
    s.PrintFontStyle.Italic = file.ReadInteger("Print", "Ital", 1) == 1;

    for (std::size_t i = 0; i < s.CategoryNames.size(); ++i)
        s.CategoryNames[i] = file.ReadString("Categories", std::to_string(i), "");

    // A file without this key asks for a refresh. WriteSettings stores 0 whatever NeedRefresh
    // holds, so a file saved here no longer does.
    s.NeedRefresh = file.ReadInteger("Update", "NeedRefresh", 1) == 1;

    s.SyncUrl = file.ReadString("Sync", "Url", "");
    s.SyncUser = file.ReadString("Sync", "User", "");
    s.SyncAutomatically = file.ReadInteger("Sync", "Auto", 0) == 1;
    s.SyncTrustedCertificate = file.ReadString("Sync", "Certificate", "");
}

void WriteSettings(ProfileFile& file, const Settings& s, const WindowRecord& window)
{
    // The window is always in one of the three states when it is saved; a
    // record without a state is taken as a normal window.
    int state = (window.Status == 2 || window.Status == 3) ? window.Status : 1;
    // In states 2 and 3 the bounds are left alone, so the file keeps those of the last normal
    // window for a later load.
    if (state == 1) {
        file.WriteInteger("Window", "Top", window.Top);
        file.WriteInteger("Window", "Left", window.Left);
        file.WriteInteger("Window", "Width", window.Width);
        file.WriteInteger("Window", "Height", window.Height);
    }
    file.WriteInteger("Window", "Arrangement", window.Arrangement);
    // Anything but 0 or 1 is stored as 2, including the -1 that ReadSettings gives for an unknown
    // order.
    file.WriteInteger("Window", "Sort", window.Sort == 0 ? 0 : window.Sort == 1 ? 1 : 2);
    file.WriteInteger("Window", "AutoArrange", window.AutoArrange ? 1 : 0);
    file.WriteInteger("Window", "Toolbar", window.Toolbar ? 1 : 0);
    file.WriteInteger("Window", "Statusbar", window.Statusbar ? 1 : 0);
    file.WriteInteger("Window", "Quickfindbar", window.Quickfindbar ? 1 : 0);
    // Never 0, since ReadSettings would then skip all the window keys just written.
    file.WriteInteger("Window", "Status", state);

    file.WriteInteger("Password", "Enabled", s.PasswordEnabled ? 1 : 0);
    file.WriteInteger("Password", "Minimize", s.ProtectMinimized ? 1 : 0);
    // Only the digest is ever stored. A plain value of the earlier version (or
    // an empty one) is converted here; if that fails, nothing is written
    // rather than the plain text.
    std::string code = s.PasswordCode;
    // An empty code is hashed too. The digest goes to the file only; the caller's record keeps its
    // plain value, so saving that record again hashes it again.
    if (!IsPasswordDigest(code)) {
        try {
            code = MakePasswordCode(code);
        } catch (const std::exception&) {
            throw SettingsWriteError(ErrorName(file.Path()));
        }
    }
    file.WriteString("Password", "Code", code);

    file.WriteInteger("Modem", "Enabled", s.DialEnabled ? 1 : 0);
    file.WriteInteger("Modem", "COM", s.CommPortIndex);
    file.WriteInteger("Modem", "Speaker", s.SpeakerVolume);
    file.WriteString("Modem", "Prefix", s.DialPrefix);
    file.WriteString("Modem", "Out", s.OutsideLine);
    file.WriteInteger("Modem", "Dial", s.ToneDialing ? 1 : 0);
    // Written once it was ever chosen, so that a file of a program that
    // only ever dialed the modem stays as it always was.
    if (s.DialThroughDesktop || file.HasKey("Modem", "Through"))
        file.WriteInteger("Modem", "Through", s.DialThroughDesktop ? 1 : 0);

    file.WriteString("Formatting", "Mail", s.MailTemplate);
    file.WriteString("Formatting", "Fax", s.FaxTemplate);
    file.WriteInteger("Formatting", "Name", s.GivenNameFirst ? 1 : 0);

    file.WriteString("Run", "Mail", s.MailProgram);
    file.WriteString("Run", "Fax", s.FaxProgram);

    file.WriteString("Print", "Name", s.PrintFontName);
    file.WriteInteger("Print", "Size", s.PrintFontSize);
    file.WriteInteger("Print", "Bold", s.PrintFontStyle.Bold ? 1 : 0);
    file.WriteInteger("Print", "Ital", s.PrintFontStyle.Italic ? 1 : 0);

    for (std::size_t i = 0; i < s.CategoryNames.size(); ++i)
        file.WriteString("Categories", std::to_string(i), s.CategoryNames[i]);

    file.WriteInteger("Update", "NeedRefresh", 0);

    // A file of a program that never synchronised stays as it always was.
    const bool syncChosen = !s.SyncUrl.empty() || !s.SyncUser.empty() || s.SyncAutomatically ||
                            !s.SyncTrustedCertificate.empty();
    // Once the section has keys, it is written even when all sync settings are empty; otherwise a
    // cleared address would come back at the next load.
    if (syncChosen || !file.Section("Sync").empty()) {
        file.WriteString("Sync", "Url", s.SyncUrl);
        file.WriteString("Sync", "User", s.SyncUser);
        file.WriteInteger("Sync", "Auto", s.SyncAutomatically ? 1 : 0);
        file.WriteString("Sync", "Certificate", s.SyncTrustedCertificate);
    }
}

bool SyncConfigured(const Settings& s)
{
    return !s.SyncUrl.empty();
}

// The size is limited first because the position's lower limit depends on it. On a desktop from 0
// to 1920, a window 800 wide may have Left from -800 to 1920: 5000 becomes 1920 and -3000 becomes
// -800.
void ClampWindowBounds(WindowRecord& window, int desktopLeft, int desktopTop, int desktopWidth,
                       int desktopHeight)
{
    // The inner max keeps the upper limit at 1 or more, as std::clamp requires limits in order.
    // The wide type keeps the sums below from overflowing int.
    const long long width = std::clamp(window.Width, 1, std::max(desktopWidth, 1));
    const long long height = std::clamp(window.Height, 1, std::max(desktopHeight, 1));
    window.Width = static_cast<int>(width);
    window.Height = static_cast<int>(height);
    window.Left = static_cast<int>(
        std::clamp<long long>(window.Left, desktopLeft - width, 1LL * desktopLeft + desktopWidth));
    window.Top = static_cast<int>(
        std::clamp<long long>(window.Top, desktopTop - height, 1LL * desktopTop + desktopHeight));
}

std::string DefaultSettingsPath()
{
    // A relative XDG_CONFIG_HOME is not valid and is ignored.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // An unset, empty or relative value fails this test and the home folder is used instead.
    if (config && config[0] == '/')
        return std::string(config) + "/" + SettingsFileName;
    std::string home = HomeFolder();
    // Without a home folder the bare name remains, which is relative to the current directory.
    if (home.empty())
        return SettingsFileName;
    return home + "/.config/" + SettingsFileName;
}

// A missing or unreadable file also returns Read, with the fallbacks in the settings; only an
// oversized one is told apart.
SettingsFileState LoadSettingsFile(const std::string& path, Settings& settings,
                                   WindowRecord& window)
{
    ProfileFile file(path);
    ReadSettings(file, settings, window);
    return file.Oversized() ? SettingsFileState::Oversized : SettingsFileState::Read;
}

void SaveSettingsFile(const std::string& path, const Settings& settings, const WindowRecord& window)
{
    // The file is read again so that what others wrote into it meanwhile, and
    // every section the program does not own, is kept.
    ProfileFile file(path);
    // An unreadable file looks empty in memory, and saving would replace its contents. A missing
    // file does not count as a failure, so the first save passes.
    if (file.ReadFailed())
        throw SettingsWriteError(ErrorName(path));
    if (file.Oversized()) {
        // Not ours to throw away: it is kept under another name, and the new
        // file is written only once it is out of the way.
        std::string damaged;
        try {
            damaged = FileBehindLinks(path);
        } catch (const std::exception&) {
            throw SettingsWriteError(ErrorName(path));
        }
        // The suffix is added to the full path, so the file stays in its folder and a rename is
        // enough, without copying.
        if (std::rename(damaged.c_str(), (damaged + DamagedSettingsSuffix).c_str()) != 0)
            throw SettingsWriteError(ErrorName(path));
        // Normally nothing is at the path now, so this yields an empty file with both flags
        // cleared. The check after it covers another file having appeared there meanwhile.
        file = ProfileFile(path);
        if (file.ReadFailed() || file.Oversized())
            throw SettingsWriteError(ErrorName(path));
    }
    WriteSettings(file, settings, window);
    file.Save();
}

} // namespace karvel
