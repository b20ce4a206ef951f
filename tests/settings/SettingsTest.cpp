// Reading and writing KRV36.INI: every key's default and meaning, the window
// record rules, the order of a first write, what a save keeps, the password
// upgrade and the write error.
#include "settings/Settings.h"

#include "settings/Password.h"
#include "settings/ProfileFile.h"

#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>

using namespace karvel;
using karvel::test::ReadFile;
using karvel::test::ScratchFolder;
using karvel::test::WriteFile;

namespace {

// A window as the main window has it before the file is read.
WindowRecord InitialWindow()
{
    WindowRecord w;
    w.Status = 0;
    return w;
}

// Settings where every field differs from its default, to see that reading
// sets each of them.
Settings Unusual()
{
    Settings s;
    s.PasswordEnabled = true;
    s.ProtectMinimized = true;
    s.PasswordCode = "stale";
    s.DialEnabled = true;
    s.CommPortIndex = 3;
    s.SpeakerVolume = 2;
    s.DialPrefix = "P";
    s.OutsideLine = "O";
    s.ToneDialing = false;
    s.DialThroughDesktop = true;
    s.MailTemplate = "M";
    s.FaxTemplate = "F";
    s.GivenNameFirst = true;
    s.MailProgram = "m";
    s.FaxProgram = "f";
    s.PrintFontName = "Mono";
    s.PrintFontSize = 30;
    s.PrintFontStyle = {false, false};
    s.CategoryNames.fill("x");
    s.NeedRefresh = false;
    s.SyncUrl = "https://dav.example/u";
    s.SyncUser = "u";
    s.SyncAutomatically = true;
    s.SyncTrustedCertificate = "ab";
    return s;
}

void Read(const std::string& text, Settings& s, WindowRecord& w)
{
    ReadSettings(ProfileFile::FromText(text), s, w);
}

// The written text with the random password digest replaced by a mark.
std::string MaskDigest(std::string text)
{
    const std::string mark = "Code=$argon2id$";
    auto at = text.find(mark);
    if (at != std::string::npos)
        text.replace(at + 5, text.find('\n', at) - at - 5, "<digest>");
    return text;
}

TEST(SettingsRead, MissingFileGivesEveryDefault)
{
    Settings s = Unusual();
    WindowRecord w{2, 1, 2, 3, 4, 3, 1, true, false, false, false};
    ReadSettings(ProfileFile(), s, w);
    EXPECT_EQ(s, Settings{});
    EXPECT_FALSE(s.PasswordEnabled);
    EXPECT_TRUE(s.ToneDialing);
    EXPECT_EQ(s.PrintFontName, "Courier New");
    EXPECT_EQ(s.PrintFontSize, 8);
    EXPECT_EQ(s.PrintFontStyle, (PrintFontStyle{true, true}));
    EXPECT_TRUE(s.NeedRefresh);
    // No window record: the window keeps what it had, but for the state.
    EXPECT_EQ(w, (WindowRecord{0, 1, 2, 3, 4, 3, 1, true, false, false, false}));
}

TEST(SettingsRead, AWindowRecordWithNoOtherKeysGivesTheTableDefaults)
{
    Settings s;
    WindowRecord w = InitialWindow();
    Read("[Window]\nStatus=1\n", s, w);
    WindowRecord expected;
    expected.Status = 1;
    expected.Arrangement = 0;
    expected.Sort = 0; // the default 0 checks byName1
    expected.AutoArrange = false;
    expected.Toolbar = false;
    expected.Statusbar = false;
    expected.Quickfindbar = false;
    EXPECT_EQ(w, expected); // bounds: the window's current ones
}

TEST(SettingsRead, EveryKeyReachesItsField)
{
    Settings s;
    WindowRecord w = InitialWindow();
    Read("[Window]\nTop=11\nLeft=12\nWidth=600\nHeight=0x190\nArrangement=3\nSort=1\n"
         "AutoArrange=1\nToolbar=1\nStatusbar=-1\nQuickfindbar=0\nStatus=1\n"
         "[Password]\nEnabled=1\nMinimize=5\nCode=SECRET\n"
         "[Modem]\nEnabled=1\nCOM=2\nSpeaker=3\nPrefix=ATX3\nOut=9,\nDial=0\n"
         "[Formatting]\nMail=Dear $1\nFax=To $2\nName=1\n"
         "[Run]\nMail=/usr/bin/mail\nFax=fax.sh\n"
         "[Print]\nName=DejaVu Sans Mono\nSize=12\nBold=1\nItal=0\n"
         "[Categories]\n0=Family\n14=Last\n7=\"  Friends  \"\n"
         "[Update]\nNeedRefresh=0\n",
         s, w);
    EXPECT_EQ(w, (WindowRecord{1, 11, 12, 600, 400, 3, 1, true, true, true, false}));
    Settings e;
    e.PasswordEnabled = true;
    e.ProtectMinimized = true;
    e.PasswordCode = "SECRET";
    e.DialEnabled = true;
    e.CommPortIndex = 2;
    e.SpeakerVolume = 3;
    e.DialPrefix = "ATX3";
    e.OutsideLine = "9,";
    e.ToneDialing = false;
    e.MailTemplate = "Dear $1";
    e.FaxTemplate = "To $2";
    e.GivenNameFirst = true;
    e.MailProgram = "/usr/bin/mail";
    e.FaxProgram = "fax.sh";
    e.PrintFontName = "DejaVu Sans Mono";
    e.PrintFontSize = 12;
    e.PrintFontStyle = {true, false};
    e.CategoryNames[0] = "Family";
    e.CategoryNames[7] = "  Friends  ";
    e.CategoryNames[14] = "Last";
    e.NeedRefresh = false;
    EXPECT_EQ(s, e);
}

struct EdgeCase
{
    const char* name;
    const char* file;
    std::function<void(const Settings&, const WindowRecord&)> check;
};

TEST(SettingsRead, EdgeCases)
{
    const EdgeCase cases[] = {
        {"Status=0 ignores the other window keys",
         "[Window]\nStatus=0\nTop=1\nLeft=2\nWidth=3\nHeight=4\nArrangement=3\nSort=1\nToolbar=0\n",
         [](const Settings&, const WindowRecord& w) {
             WindowRecord initial = InitialWindow();
             EXPECT_EQ(w, initial);
         }},
        {"Status not a number counts as 0", "[Window]\nStatus=max\nTop=1\n",
         [](const Settings&, const WindowRecord& w) { EXPECT_EQ(w, InitialWindow()); }},
        {"Toolbar missing: hidden", "[Window]\nStatus=1\nStatusbar=1\nQuickfindbar=1\n",
         [](const Settings&, const WindowRecord& w) {
             EXPECT_FALSE(w.Toolbar);
             EXPECT_TRUE(w.Statusbar);
             EXPECT_TRUE(w.Quickfindbar);
         }},
        {"Status=3 maximised, bounds applied",
         "[Window]\nStatus=3\nTop=5\nLeft=6\nWidth=700\nHeight=500\n",
         [](const Settings&, const WindowRecord& w) {
             EXPECT_EQ(w.Status, 3);
             EXPECT_EQ(w.Top, 5);
             EXPECT_EQ(w.Left, 6);
             EXPECT_EQ(w.Width, 700);
             EXPECT_EQ(w.Height, 500);
         }},
        {"Status=2 minimised", "[Window]\nStatus=2\n",
         [](const Settings&, const WindowRecord& w) { EXPECT_EQ(w.Status, 2); }},
        {"another state leaves it normal", "[Window]\nStatus=-4\n",
         [](const Settings&, const WindowRecord& w) { EXPECT_EQ(w.Status, 1); }},
        {"Arrangement=7 changes nothing", "[Window]\nStatus=1\nArrangement=7\n",
         [](const Settings&, const WindowRecord& w) {
             EXPECT_EQ(w.Arrangement, InitialWindow().Arrangement);
         }},
        {"Arrangement=2", "[Window]\nStatus=1\nArrangement=2\n",
         [](const Settings&, const WindowRecord& w) { EXPECT_EQ(w.Arrangement, 2); }},
        {"Sort=3 checks none", "[Window]\nStatus=1\nSort=3\n",
         [](const Settings&, const WindowRecord& w) { EXPECT_EQ(w.Sort, -1); }},
        {"Sort=-1 checks none", "[Window]\nStatus=1\nSort=-1\n",
         [](const Settings&, const WindowRecord& w) { EXPECT_EQ(w.Sort, -1); }},
        {"Sort=2 category", "[Window]\nStatus=1\nSort=2\n",
         [](const Settings&, const WindowRecord& w) { EXPECT_EQ(w.Sort, 2); }},
        {"Dial=2 is pulse", "[Modem]\nDial=2\n",
         [](const Settings& s, const WindowRecord&) { EXPECT_FALSE(s.ToneDialing); }},
        {"Dial=abc is the default, tone", "[Modem]\nDial=abc\n",
         [](const Settings& s, const WindowRecord&) { EXPECT_TRUE(s.ToneDialing); }},
        {"Bold=0 and Ital missing: italic only", "[Print]\nBold=0\n",
         [](const Settings& s, const WindowRecord&) {
             EXPECT_EQ(s.PrintFontStyle, (PrintFontStyle{false, true}));
         }},
        {"Bold=2 is not bold", "[Print]\nBold=2\nItal=1\n",
         [](const Settings& s, const WindowRecord&) {
             EXPECT_EQ(s.PrintFontStyle, (PrintFontStyle{false, true}));
         }},
        {"Size=abc reads as 8", "[Print]\nSize=abc\n",
         [](const Settings& s, const WindowRecord&) { EXPECT_EQ(s.PrintFontSize, 8); }},
        {"Categories key 3 missing", "[Categories]\n2=Two\n4=Four\n",
         [](const Settings& s, const WindowRecord&) {
             EXPECT_EQ(s.CategoryNames[2], "Two");
             EXPECT_EQ(s.CategoryNames[3], "");
             EXPECT_EQ(s.CategoryNames[4], "Four");
         }},
        {"NeedRefresh=2 is off", "[Update]\nNeedRefresh=2\n",
         [](const Settings& s, const WindowRecord&) { EXPECT_FALSE(s.NeedRefresh); }},
        {"NeedRefresh=0x1 is on", "[Update]\nNeedRefresh=0x1\n",
         [](const Settings& s, const WindowRecord&) { EXPECT_TRUE(s.NeedRefresh); }},
        {"flags: any non-zero is on", "[Password]\nEnabled=-3\n[Formatting]\nName=0x10\n",
         [](const Settings& s, const WindowRecord&) {
             EXPECT_TRUE(s.PasswordEnabled);
             EXPECT_TRUE(s.GivenNameFirst);
         }},
        {"a number too big gives the default",
         "[Print]\nSize=99999999999\n[Modem]\nCOM=-99999999999\n",
         [](const Settings& s, const WindowRecord&) {
             EXPECT_EQ(s.PrintFontSize, 8);
             EXPECT_EQ(s.CommPortIndex, 0);
         }},
        {"names ignore case", "[PRINT]\nname=Mono\n[window]\nSTATUS=3\n",
         [](const Settings& s, const WindowRecord& w) {
             EXPECT_EQ(s.PrintFontName, "Mono");
             EXPECT_EQ(w.Status, 3);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Settings s;
        WindowRecord w = InitialWindow();
        Read(c.file, s, w);
        c.check(s, w);
    }
}

TEST(SettingsWrite, FirstWriteListsEveryKeyInOrder)
{
    Settings s;
    ApplyCategoryDefaults(s);
    WindowRecord w = InitialWindow(); // as shown: normal, no sort checked
    w.Status = 1;
    ProfileFile file;
    WriteSettings(file, s, w);
    EXPECT_EQ(MaskDigest(file.ToText()), "[Window]\n"
                                         "Top=204\n"
                                         "Left=328\n"
                                         "Width=491\n"
                                         "Height=354\n"
                                         "Arrangement=0\n"
                                         "Sort=2\n"
                                         "AutoArrange=0\n"
                                         "Toolbar=1\n"
                                         "Statusbar=1\n"
                                         "Quickfindbar=1\n"
                                         "Status=1\n"
                                         "\n"
                                         "[Password]\n"
                                         "Enabled=0\n"
                                         "Minimize=0\n"
                                         "Code=<digest>\n"
                                         "\n"
                                         "[Modem]\n"
                                         "Enabled=0\n"
                                         "COM=0\n"
                                         "Speaker=0\n"
                                         "Prefix=\n"
                                         "Out=\n"
                                         "Dial=1\n"
                                         "\n"
                                         "[Formatting]\n"
                                         "Mail=\n"
                                         "Fax=\n"
                                         "Name=0\n"
                                         "\n"
                                         "[Run]\n"
                                         "Mail=\n"
                                         "Fax=\n"
                                         "\n"
                                         "[Print]\n"
                                         "Name=Courier New\n"
                                         "Size=8\n"
                                         "Bold=1\n"
                                         "Ital=1\n"
                                         "\n"
                                         "[Categories]\n"
                                         "0=\n1=\n2=\n3=\n4=\n5=\n6=\n7=\n"
                                         "8=Emergency\n9=Personal\n10=Business\n11=Restaurants\n"
                                         "12=Accomodations\n13=Sport\n14=\n"
                                         "\n"
                                         "[Update]\n"
                                         "NeedRefresh=0\n");
}

TEST(SettingsWrite, WindowStatesAndChoices)
{
    // As the program wrote it at an earlier exit.
    const std::string old = "[Window]\nTop=1\nLeft=2\nWidth=3\nHeight=4\nArrangement=3\nSort=1\n"
                            "AutoArrange=0\nToolbar=1\nStatusbar=0\nQuickfindbar=1\nStatus=1\n";
    struct Case
    {
        int status, arrangement, sort;
        const char* expectedWindow;
    } cases[] = {
        // Minimised or maximised: the bounds keep the last normal exit's.
        {3, 1, 0,
         "[Window]\nTop=1\nLeft=2\nWidth=3\nHeight=4\nArrangement=1\nSort=0\n"
         "AutoArrange=1\nToolbar=0\nStatusbar=1\nQuickfindbar=0\nStatus=3\n"},
        {2, 2, 1,
         "[Window]\nTop=1\nLeft=2\nWidth=3\nHeight=4\nArrangement=2\nSort=1\n"
         "AutoArrange=1\nToolbar=0\nStatusbar=1\nQuickfindbar=0\nStatus=2\n"},
        // Normal: bounds written; no sort item checked writes 2.
        {1, 0, -1,
         "[Window]\nTop=10\nLeft=20\nWidth=300\nHeight=400\nArrangement=0\nSort=2\n"
         "AutoArrange=1\nToolbar=0\nStatusbar=1\nQuickfindbar=0\nStatus=1\n"},
        {0, 3, 2,
         "[Window]\nTop=10\nLeft=20\nWidth=300\nHeight=400\nArrangement=3\nSort=2\n"
         "AutoArrange=1\nToolbar=0\nStatusbar=1\nQuickfindbar=0\nStatus=1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        ProfileFile file = ProfileFile::FromText(old);
        WindowRecord w{c.status, 10, 20, 300, 400, c.arrangement, c.sort, true, false, true, false};
        WriteSettings(file, Settings{}, w);
        std::string text = file.ToText();
        EXPECT_EQ(text.substr(0, text.find("\n\n") + 1), c.expectedWindow);
    }
}

TEST(SettingsWrite, FlagsAndTextsReadBackAsWritten)
{
    Settings s = Unusual();
    s.PasswordCode = MakePasswordCode("pw");
    s.CategoryNames[3] = "";
    s.CategoryNames[5] = "  Friends  ";
    s.CategoryNames[6] = "\"Quoted\"";
    s.MailTemplate = " Dear $1, ";
    s.NeedRefresh = true;
    WindowRecord w{1, -5, 7, 800, 600, 1, 1, false, true, false, true};
    ProfileFile file;
    WriteSettings(file, s, w);

    Settings back;
    WindowRecord wBack = InitialWindow();
    ReadSettings(ProfileFile::FromText(file.ToText()), back, wBack);
    EXPECT_EQ(wBack, w);
    EXPECT_FALSE(back.NeedRefresh); // the file is reset; memory keeps its value
    EXPECT_TRUE(s.NeedRefresh);
    back.NeedRefresh = true;
    EXPECT_EQ(back, s);
}

// [Modem] Through chooses the desktop's phone program; a file that never
// chose it is written without the key, as it always was.
TEST(SettingsWrite, DialThroughIsReadAsOneAndWrittenOnceChosen)
{
    struct Case
    {
        const char* file;
        bool read;
    };
    for (const Case& c :
         {Case{"", false}, Case{"[Modem]\nThrough=1\n", true}, Case{"[Modem]\nThrough=2\n", false},
          Case{"[Modem]\nThrough=x\n", false}}) {
        Settings s;
        WindowRecord w = InitialWindow();
        Read(c.file, s, w);
        EXPECT_EQ(s.DialThroughDesktop, c.read) << c.file;
    }

    auto written = [](const std::string& before, bool through) {
        ProfileFile file = ProfileFile::FromText(before);
        Settings s;
        s.DialThroughDesktop = through;
        WriteSettings(file, s, InitialWindow());
        return file.ToText();
    };
    EXPECT_EQ(written("", false).find("Through"), std::string::npos);
    const std::string on = written("", true);
    EXPECT_NE(on.find("Dial=1\nThrough=1\n"), std::string::npos) << on;
    EXPECT_NE(written(on, false).find("Dial=1\nThrough=0\n"), std::string::npos);
}

// [Sync] holds the address book the phone book is kept in step with (its
// password is in the keyring, not here). A file of a program that never
// synchronised is written as it always was.
TEST(SettingsWrite, SyncKeysAreWrittenOnlyOnceChosen)
{
    // A file as an earlier version wrote it comes back byte for byte.
    ProfileFile earlier;
    {
        Settings s = Unusual();
        s.SyncUrl.clear();
        s.SyncUser.clear();
        s.SyncAutomatically = false;
        s.SyncTrustedCertificate.clear();
        s.PasswordCode = MakePasswordCode("pw");
        WriteSettings(earlier, s, WindowRecord{});
    }
    const std::string before = earlier.ToText();
    Settings s;
    WindowRecord w = InitialWindow();
    Read(before, s, w);
    EXPECT_FALSE(SyncConfigured(s));
    ProfileFile again = ProfileFile::FromText(before);
    WriteSettings(again, s, w);
    EXPECT_EQ(again.ToText(), before);

    // Chosen: four keys at the end, read back as they were, a user name in
    // UTF-8 included.
    s.SyncUrl = "https://dav.example/remote.php/dav/";
    s.SyncUser = "J\xc3\xb6rg";
    s.SyncAutomatically = true;
    s.SyncTrustedCertificate = "5e:88:48";
    ProfileFile chosen = ProfileFile::FromText(before);
    WriteSettings(chosen, s, w);
    const std::string text = chosen.ToText();
    EXPECT_EQ(text.substr(0, before.size()), before);
    EXPECT_EQ(text.substr(before.size()), "\n[Sync]\nUrl=https://dav.example/remote.php/dav/\n"
                                          "User=J\xc3\xb6rg\nAuto=1\nCertificate=5e:88:48\n");
    Settings back;
    Read(text, back, w);
    EXPECT_TRUE(SyncConfigured(back));
    EXPECT_EQ(back.SyncUrl, s.SyncUrl);
    EXPECT_EQ(back.SyncUser, s.SyncUser);
    EXPECT_TRUE(back.SyncAutomatically);
    EXPECT_EQ(back.SyncTrustedCertificate, s.SyncTrustedCertificate);

    // Once there, the section follows the settings, also when they are cleared.
    ProfileFile cleared = ProfileFile::FromText(text);
    WriteSettings(cleared, Settings{}, w);
    EXPECT_NE(cleared.ToText().find("[Sync]\nUrl=\nUser=\nAuto=0\nCertificate=\n"),
              std::string::npos);

    // Auto is on for 1 only, like the program's other switches.
    for (const char* value : {"0", "2", "x", ""}) {
        Settings odd;
        Read(std::string("[Sync]\nAuto=") + value + "\n", odd, w);
        EXPECT_FALSE(odd.SyncAutomatically) << value;
    }
}

TEST(SettingsFile, SaveKeepsSectionsItDoesNotOwn)
{
    ScratchFolder dir;
    std::string path = dir.File("KRV36.INI");
    WriteFile(path, "[Ports]\nCOM1=/dev/ttyUSB0\nCOM3 = /dev/ttyACM0\n\n"
                    "[Window]\nTop=1\nHandEdited=yes\nStatus=1\n\n[Mine]\nA=\"  b  \"\n");
    Settings s;
    WindowRecord w = InitialWindow();
    LoadSettingsFile(path, s, w);
    EXPECT_EQ(w.Top, 1);
    SaveSettingsFile(path, s, w);

    std::string text = ReadFile(path);
    EXPECT_EQ(
        text.rfind(
            "[Ports]\nCOM1=/dev/ttyUSB0\nCOM3 = /dev/ttyACM0\n\n[Window]\nTop=1\nHandEdited=yes\n"
            "Status=1\nLeft=328\n",
            0),
        0u)
        << text;
    EXPECT_NE(text.find("\n[Mine]\nA=\"  b  \"\n\n[Password]\n"), std::string::npos) << text;
    ProfileFile again(path);
    EXPECT_EQ(again.Section("Ports"), (std::vector<std::pair<std::string, std::string>>{
                                          {"COM1", "/dev/ttyUSB0"}, {"COM3", "/dev/ttyACM0"}}));
    EXPECT_EQ(again.ReadInteger("Update", "NeedRefresh", 1), 0);
}

TEST(SettingsFile, PlainPasswordIsUpgradedToADigest)
{
    ScratchFolder dir;
    std::string path = dir.File("KRV36.INI");
    WriteFile(path, "[Password]\nEnabled=1\nCode=SECRET\n");
    Settings s;
    WindowRecord w = InitialWindow();
    LoadSettingsFile(path, s, w);
    EXPECT_EQ(s.PasswordCode, "SECRET");
    EXPECT_TRUE(CheckPassword(s.PasswordCode, "SECRET"));
    SaveSettingsFile(path, s, w);

    std::string text = ReadFile(path);
    EXPECT_EQ(text.find("SECRET"), std::string::npos) << text;
    Settings back;
    LoadSettingsFile(path, back, w);
    EXPECT_TRUE(IsPasswordDigest(back.PasswordCode));
    EXPECT_TRUE(CheckPassword(back.PasswordCode, "SECRET"));
    EXPECT_FALSE(CheckPassword(back.PasswordCode, "secret"));

    // A digest is written back unchanged, not hashed again.
    SaveSettingsFile(path, back, w);
    Settings third;
    LoadSettingsFile(path, third, w);
    EXPECT_EQ(third.PasswordCode, back.PasswordCode);
}

TEST(SettingsFile, EmptyPasswordIsStoredAsTheDigestOfTheEmptyEntry)
{
    ProfileFile file;
    WriteSettings(file, Settings{}, InitialWindow());
    std::string code = file.ReadString("Password", "Code", "");
    EXPECT_TRUE(IsPasswordDigest(code));
    EXPECT_TRUE(CheckPassword(code, ""));
    EXPECT_FALSE(CheckPassword(code, " "));
}

TEST(SettingsFile, FailedSaveSaysUnableToWriteAndKeepsTheOldFile)
{
    ScratchFolder dir;
    WriteFile(dir.File("plain"), "x");
    ::mkdir(dir.File("folder").c_str(), 0755);
    ::mkdir(dir.File("folder/KRV36.INI").c_str(), 0755);
    std::vector<std::string> paths = {dir.File("plain/KRV36.INI"), dir.File("folder/KRV36.INI")};
    std::optional<std::string> unreadable;
    if (::geteuid() != 0) {
        // A file we cannot read would lose its other sections if replaced.
        unreadable = dir.File("locked/KRV36.INI");
        ::mkdir(dir.File("locked").c_str(), 0755);
        WriteFile(*unreadable, "[Ports]\nCOM1=/dev/ttyUSB0\n");
        ::chmod(unreadable->c_str(), 0200);
        paths.push_back(*unreadable);
    }
    for (const auto& path : paths) {
        SCOPED_TRACE(path);
        try {
            SaveSettingsFile(path, Settings{}, InitialWindow());
            ADD_FAILURE() << "no error";
        } catch (const SettingsWriteError& e) {
            EXPECT_STREQ(e.what(), "Unable to write to KRV36.INI");
        }
    }
    if (unreadable) {
        ::chmod(unreadable->c_str(), 0600);
        EXPECT_EQ(ReadFile(*unreadable), "[Ports]\nCOM1=/dev/ttyUSB0\n");
    }
}

class EnvironmentGuard
{
public:
    explicit EnvironmentGuard(const char* name) : name_(name)
    {
        if (const char* v = std::getenv(name))
            old_ = v;
    }
    ~EnvironmentGuard()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    void Set(const char* value)
    {
        if (value)
            ::setenv(name_, value, 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(SettingsFile, DefaultPathFollowsTheConfigurationFolder)
{
    EnvironmentGuard xdg("XDG_CONFIG_HOME");
    EnvironmentGuard home("HOME");
    home.Set("/home/someone");
    const std::pair<const char*, const char*> cases[] = {
        {"/tmp/conf", "/tmp/conf/KRV36.INI"},
        {nullptr, "/home/someone/.config/KRV36.INI"},
        {"", "/home/someone/.config/KRV36.INI"},
        {"relative/conf", "/home/someone/.config/KRV36.INI"},
    };
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(value ? value : "(unset)");
        xdg.Set(value);
        EXPECT_EQ(DefaultSettingsPath(), expected);
    }
}

TEST(SettingsFile, SaveCreatesTheConfigurationFolder)
{
    ScratchFolder dir;
    std::string path = dir.File("config/KRV36.INI");
    SaveSettingsFile(path, Settings{}, InitialWindow());
    Settings s = Unusual();
    WindowRecord w = InitialWindow();
    LoadSettingsFile(path, s, w);
    EXPECT_EQ(w.Status, 1);
    EXPECT_FALSE(s.NeedRefresh);
}

TEST(Categories, DefaultsFillEightToThirteenOnly)
{
    Settings s;
    s.CategoryNames.fill("kept");
    ApplyCategoryDefaults(s);
    const std::array<std::string, 15> expected = {
        "kept",     "kept",        "kept",          "kept",      "kept",
        "kept",     "kept",        "kept",          "Emergency", "Personal",
        "Business", "Restaurants", "Accomodations", "Sport",     "kept"};
    EXPECT_EQ(s.CategoryNames, expected);
}

} // namespace
