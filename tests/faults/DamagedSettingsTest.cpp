// A settings file that is garbage, huge, or has a line of a megabyte gives
// defaults where values make no sense, and the next save writes a valid file.
#include "FaultFixture.h"
#include "settings/ProfileFile.h"
#include "settings/Settings.h"

#include <gtest/gtest.h>
#include <random>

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
