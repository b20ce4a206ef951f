#pragma once
// A test of the real program on a desktop of its own, skipped where a tool
// it needs is not installed. The test target defines KARVEL_EXECUTABLE and
// KARVEL_HELP_FILE.
#include "Desktop.h"

#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>

namespace karvel::test {

class DesktopTest : public ::testing::Test
{
protected:
    // Skips the test when Xvfb, openbox, xdotool, wmctrl or one of
    // `moreTools` is not on the PATH; else starts the desktop. A caller with
    // more to set up goes on only when the test is neither skipped nor failed.
    void StartDesktop(std::initializer_list<const char*> moreTools = {})
    {
        for (const char* tool : {"Xvfb", "openbox", "xdotool", "wmctrl"})
            if (!OnPath(tool))
                GTEST_SKIP() << tool << " is not installed";
        for (const char* tool : moreTools)
            if (!OnPath(tool))
                GTEST_SKIP() << tool << " is not installed";
        desktop = std::make_unique<Desktop>(KARVEL_EXECUTABLE, KARVEL_HELP_FILE);
        ASSERT_TRUE(desktop->Ok()) << desktop->Problem();
    }
    bool Started() const { return !IsSkipped() && !HasFatalFailure(); }

    std::unique_ptr<Desktop> desktop;
};

} // namespace karvel::test
