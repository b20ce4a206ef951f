// The settings file reader, and the round trip: settings written and read
// back are the settings that were written.
#include "FuzzInput.h"
#include "settings/Password.h"
#include "settings/ProfileFile.h"
#include "settings/Settings.h"

using namespace karvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    ProfileFile file = ProfileFile::FromText(text);
    Settings settings;
    WindowRecord window;
    ReadSettings(file, settings, window);
    for (const auto& name : settings.CategoryNames)
        if (name.size() > ProfileValueLimit)
            fuzz::Fail("a value longer than the limit");

    // Whatever numbers the record holds, clamped to a desktop they reach it
    // with sums that fit an int.
    WindowRecord clamped = window;
    ClampWindowBounds(clamped, -1920, 0, 3840, 1080);
    if (clamped.Width < 1 || clamped.Width > 3840 || clamped.Height < 1 || clamped.Height > 1080 ||
        clamped.Left < -1920 - clamped.Width || clamped.Left > 1920 ||
        clamped.Top < -clamped.Height || clamped.Top > 1080)
        fuzz::Fail("a clamped window record stays within reach of the desktop");

    // Hashing a password is slow by design: the round trip uses one digest
    // made once.
    static const std::string digest = MakePasswordCode("FUZZ");
    settings.PasswordCode = digest;
    window.Status = 1;
    ProfileFile written = ProfileFile::FromText(file.ToText());
    WriteSettings(written, settings, window);
    Settings back;
    WindowRecord backWindow;
    ReadSettings(ProfileFile::FromText(written.ToText()), back, backWindow);
    back.NeedRefresh = settings.NeedRefresh; // always written as 0
    if (!(back == settings))
        fuzz::Fail("settings round trip");
    return 0;
}
