// Entry point of Qt tests that need a real X display (the desktop's own
// services, which the offscreen platform does not offer): a private Xvfb on
// a display it picks itself, and the xcb platform on it.
#include "XvfbTestMain.h"

#include "e2e/Desktop.h"

#include <QApplication>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

namespace karvel::test {

std::string XvfbProblem;

} // namespace karvel::test

int main(int argc, char** argv)
{
    using namespace karvel::test;
    std::unique_ptr<ChildProcess> server;
    int fds[2];
    if (!OnPath("Xvfb")) {
        XvfbProblem = "Xvfb is not installed (scripts/bootstrap installs it)";
    } else if (::pipe(fds) == 0) {
        server = std::make_unique<ChildProcess>(
            std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                     "800x600x24", "-nolisten", "tcp"},
            std::vector<std::string>{});
        ::close(fds[1]);
        std::string number;
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        if (number.empty())
            XvfbProblem = "Xvfb did not start";
        else
            ::setenv("DISPLAY", (":" + number).c_str(), 1);
    }
    ::setenv("QT_QPA_PLATFORM", XvfbProblem.empty() ? "xcb" : "offscreen", 1);
    int status = 0;
    {
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        status = RUN_ALL_TESTS();
    }
    if (server) {
        server->Signal(SIGTERM);
        server->WaitFor(std::chrono::seconds(2));
    }
    return status;
}
