// Dialing through the desktop's phone program: the main window's Dial hands
// a tel: link to the desktop, which runs xdg-open; a recording program
// stands in for it, first on the PATH, and the test reads the exact link it
// was given.
#include "XvfbTestMain.h"
#include "dialer/TComm32.h"
#include "dialer/TDialForm.h"
#include "mainwindow/Program.h"
#include "mainwindow/WindowFixture.h"

#include <QAction>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest/QTest>
#include <cstdlib>

namespace karvel::test {
namespace {

class TelDial : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!XvfbProblem.empty())
            GTEST_SKIP() << XvfbProblem;
        ASSERT_TRUE(dir.isValid());
        // The desktop asks BROWSER first; the recorder must be the one found.
        ::unsetenv("BROWSER");
        ::unsetenv("DEFAULT_BROWSER");
        const QString bin = dir.path() + QStringLiteral("/bin");
        ASSERT_TRUE(QDir().mkpath(bin));
        log = dir.path() + QStringLiteral("/xdg-open.log");
        const QString recorder = bin + QStringLiteral("/xdg-open");
        WriteFile(recorder.toStdString(),
                  "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" >> '" + log.toStdString() + "'\n");
        ASSERT_EQ(::chmod(QFile::encodeName(recorder).constData(), 0755), 0);
        const char* path = std::getenv("PATH");
        ::setenv("PATH", (bin.toStdString() + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);

        TForm1Environment env;
        env.ProgramFolder = dir.path();
        env.SettingsPath = (dir.path() + QStringLiteral("/KRV36.INI")).toStdString();
        env.Boxes = &boxes;
        program = std::make_unique<Program>(env);
        form = program->Form1.get();
        form->Config.DialEnabled = true;
        form->Config.DialThroughDesktop = true;
        form->Config.DialPrefix = "ATX3"; // a modem command: never in the link
        form->Contacts.Add(Person("Ada"));
        form->Contacts.SetSelected(0, true);
        form->FlushListChanges();
    }
    void TearDown() override
    {
        if (form)
            form->hide();
    }

    // The links the recorder was given since the last call, one per run,
    // each after a check that it came as one argument.
    std::vector<std::string> Received(std::size_t expected)
    {
        QElapsedTimer clock;
        clock.start();
        std::vector<std::string> links;
        while (clock.elapsed() < 10000) {
            QTest::qWait(20);
            const std::string text = ReadLog(log.toStdString());
            links.clear();
            std::size_t at = 0;
            bool whole = true;
            while (at < text.size()) {
                const std::size_t end = text.find('\n', at);
                if (end == std::string::npos) {
                    whole = false;
                    break;
                }
                links.push_back(text.substr(at, end - at));
                at = end + 1;
            }
            if (whole && links.size() >= 2 * expected)
                break;
        }
        std::vector<std::string> result;
        for (std::size_t i = 0; i + 1 < links.size(); i += 2) {
            EXPECT_EQ(links[i], "1") << "arguments of run " << i / 2;
            result.push_back(links[i + 1]);
        }
        QFile::remove(log);
        return result;
    }

    QTemporaryDir dir;
    QString log;
    RecordingBoxes boxes;
    std::unique_ptr<Program> program;
    TForm1* form = nullptr;
};

TEST_F(TelDial, TheDesktopGetsTheExactLinkOfOutsideLineAndNumber)
{
    struct Case
    {
        std::string outside, phone, link;
    };
    const Case cases[] = {
        {"", "555 1234", "tel:5551234"},
        {"9,", "555-1234", "tel:9%2C555-1234"},
        {"0 W ", "+49 (30) 123.45", "tel:0W+49(30)123.45"},
        {"", "1-800-FLOWERS", "tel:1-800-FLOWERS"},
        {"", "123;ext=4?x", "tel:123%3Bext%3D4%3Fx"},
        {"", "12\t3\r\n4\x01\x7f", "tel:1234"},
        {"", "*31#555", "tel:*31%23555"},
        {"", "50% \"'&/@", "tel:50%25%22%27%26%2F%40"},
        // Windows-1252: é, the euro sign, a no-break space, an unassigned byte.
        {"",
         "\xe9\x80\xa0\x81"
         "1",
         "tel:%C3%A9%E2%82%AC1"},
    };
    for (const Case& c : cases) {
        form->Config.OutsideLine = c.outside;
        form->Contacts.At(0).Phone = c.phone;
        form->ExplorerButton5->click(); // the tool button, as the user would
        const std::vector<std::string> links = Received(1);
        ASSERT_EQ(links.size(), 1u) << c.link;
        EXPECT_EQ(links[0], c.link);
    }
    // No port was opened and no dialog shown, and nothing was reported.
    EXPECT_FALSE(form->DialForm->Dialer->IsOpen());
    EXPECT_FALSE(form->DialForm->isVisible());
    EXPECT_NE(form->StatusText(1), QStringLiteral("Dialing..."));
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(TelDial, TheEnablingRulesOfDialStay)
{
    form->Contacts.At(0).Phone = "1";
    form->Contacts.Add(Person("Bob"));
    form->Contacts.SetSelected(1, true); // two selected: nothing
    form->Dial1Click();
    form->Contacts.SetSelected(1, false);
    form->Config.DialEnabled = false; // dialing off: nothing
    form->Dial1Click();
    form->Config.DialEnabled = true;
    form->Dial1Click();
    const std::vector<std::string> links = Received(1);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0], "tel:1");
    QTest::qWait(200);
    EXPECT_TRUE(ReadLog(log.toStdString()).empty()); // and no second run
}

} // namespace
} // namespace karvel::test
