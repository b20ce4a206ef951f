// A settings file that is garbage, huge, or has a line of a megabyte gives
// defaults where values make no sense, and the next save writes a valid file.
#include "FaultFixture.h"
#include "settings/ProfileFile.h"
#include "settings/Settings.h"

#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

using namespace karvel;
using namespace karvel::test;

TEST(DamagedSettings, GarbageHugeAndLongLinesReadAsDefaultsAndSaveValid)
{
    std::mt19937 random(7);
    std::string garbage;
    for (int i = 0; i < 4096; ++i)
        garbage += static_cast<char>(random() & 0xFF);

    const std::string megabyteLine =
        "[Print]\nSize=" + std::string(1 << 20, '9') + "\nName=" + std::string(1 << 20, 'x') + "\n";
    std::string huge;
    while (huge.size() < (4u << 20))
        huge += "[Noise" + std::to_string(huge.size()) + "]\nkey=value\n";

    for (const std::string& text : {garbage, megabyteLine, huge}) {
        ScratchFolder folder;
        const std::string path = folder.File("KRV36.INI");
        WriteFile(path, text);
        Settings settings;
        WindowRecord window;
        LoadSettingsFile(path, settings, window);
        EXPECT_EQ(settings.PrintFontSize, 8);
        EXPECT_LE(settings.PrintFontName.size(), ProfileValueLimit);

        window.Status = 1;
        SaveSettingsFile(path, settings, window);
        Settings back;
        WindowRecord backWindow;
        LoadSettingsFile(path, back, backWindow);
        EXPECT_EQ(back.PrintFontName, settings.PrintFontName);
        EXPECT_EQ(backWindow.Status, 1);
        EXPECT_FALSE(back.NeedRefresh);
    }
}

// A settings file of gigabytes is not read at all: the defaults apply, and the
// save moves it aside before it writes a new file.
TEST(DamagedSettings, AnOversizedFileIsSetAsideAndReplaced)
{
    ScratchFolder folder;
    const std::string path = folder.File("KRV36.INI");
    WriteFile(path, "[Run]\nMail=mine\n[Print]\nSize=12\n");
    ASSERT_EQ(::truncate(path.c_str(), 2LL << 30), 0); // 2 GiB, sparse
    Settings settings;
    WindowRecord window;
    EXPECT_EQ(LoadSettingsFile(path, settings, window), SettingsFileState::Oversized);
    EXPECT_EQ(settings, Settings{});
    EXPECT_EQ(window.Status, 0);

    settings.FaxProgram = "faxer";
    window.Status = 1;
    SaveSettingsFile(path, settings, window);
    const std::string damaged = path + ".damaged";
    struct stat st
    {
    };
    ASSERT_EQ(::stat(damaged.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 2LL << 30);
    const std::string fresh = ReadFile(path);
    EXPECT_LT(fresh.size(), 4096u);
    Settings back;
    WindowRecord backWindow;
    EXPECT_EQ(LoadSettingsFile(path, back, backWindow), SettingsFileState::Read);
    EXPECT_EQ(back.FaxProgram, "faxer");
    EXPECT_EQ(back.MailProgram, ""); // nothing of the damaged file came back
    EXPECT_EQ(backWindow.Status, 1);

    // Exactly at the limit a file is still read.
    std::string limit = "[Print]\nSize=12\n";
    limit.resize(static_cast<std::size_t>(ProfileFileLimit), '\n');
    WriteFile(path, limit);
    EXPECT_EQ(LoadSettingsFile(path, back, backWindow), SettingsFileState::Read);
    EXPECT_EQ(back.PrintFontSize, 12);
    WriteFile(path, limit + "\n");
    EXPECT_EQ(LoadSettingsFile(path, back, backWindow), SettingsFileState::Oversized);
    EXPECT_EQ(back.PrintFontSize, 8);
}
