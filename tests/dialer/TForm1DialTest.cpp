// The Dial command as the main window runs it, with the dialog the program
// object creates.
#include "PtyModem.h"
#include "dialer/TComm32.h"
#include "dialer/TDialForm.h"
#include "mainwindow/Program.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace karvel {
namespace {

using test::PtyModem;
using test::SpinUntil;

// Notes each message instead of showing a box, which would hold up the test until someone answered
// it. Confirm answers no, and ErrorReport adds a full stop to its entry.
struct Boxes : MessageBoxes
{
    std::vector<std::string> shown;
    void Error(QWidget*, const QString& t) override { shown.push_back(t.toStdString()); }
    void Information(QWidget*, const QString& t) override { shown.push_back(t.toStdString()); }
    bool Confirm(QWidget*, const QString& t) override
    {
        shown.push_back(t.toStdString());
        return false;
    }
    void ErrorReport(QWidget*, const QString& t) override
    {
        shown.push_back(t.toStdString() + ".");
    }
};

class MainWindowDial : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(modem.Ok());
        ASSERT_TRUE(folder.isValid());
        TForm1Environment env;
        env.ProgramFolder = folder.path();
        env.SettingsPath = modem.SettingsPath();
        // Only the address is handed over; boxes is declared before program and so is destroyed
        // after it.
        env.Boxes = &boxes;
        program = std::make_unique<Program>(env);
        form = program->Form1.get();
        ASSERT_NE(form->DialForm, nullptr);
        // The wait for the modem is replaced by nothing, so a dial goes straight on.
        form->DialPause = [] {};
        form->Config.DialEnabled = true;
        form->Config.CommPortIndex = 0;
        // The volume comes back as the L1 in the expected "ATL1DT" commands.
        form->Config.SpeakerVolume = 1;
        Contact a;
        a.Name = "Ada";
        a.Phone = "123";
        form->Contacts.Add(a);
        Contact b;
        b.Name = "Bob";
        b.Phone = "456";
        form->Contacts.Add(b);
    }

    // Runs also when an ASSERT in SetUp gave up early, in which case form may still be null.
    void TearDown() override
    {
        // The test's settings file stays as it is.
        if (form)
            form->hide();
    }

    PtyModem modem;
    QTemporaryDir folder;
    Boxes boxes;
    std::unique_ptr<Program> program;
    TForm1* form = nullptr;
};

TEST_F(MainWindowDial, DialsTheSelectedContactThroughThePortsOfTheSettingsFile)
{
    form->Contacts.SetSelected(1, true);
    QByteArray dialed;
    // The callback is set up first because the dialog opens and is dismissed while trigger() is
    // still running; by the time that returns, dialed is filled.
    test::WhenShown(*form->DialForm, [&] {
        // Ten bytes: "ATL1DT", the three digits and the carriage return.
        dialed = modem.Read(10);
        EXPECT_EQ(form->DialForm->Label2->text(), "Bob");
        QTest::mouseClick(form->DialForm->Button1, Qt::LeftButton);
    });
    // The menu item is offered once the window has seen the selection.
    ASSERT_TRUE(SpinUntil([&] { return form->Dial1->isEnabled(); }));
    form->Dial1->trigger();
    EXPECT_EQ(dialed, QByteArray("ATL1DT456\r"));
    EXPECT_EQ(modem.Read(4), QByteArray("ATH\r"));
    EXPECT_FALSE(form->DialForm->Dialer->IsOpen());
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(MainWindowDial, ToolButtonDialsAContactWithoutNumber)
{
    // An empty number is not refused: the command goes out with nothing between DT and the
    // carriage return, 7 bytes in all.
    form->Contacts.At(0).Phone.clear();
    form->Contacts.SetSelected(0, true);
    QByteArray dialed;
    test::WhenShown(*form->DialForm, [&] {
        dialed = modem.Read(7);
        form->DialForm->close();
    });
    form->ExplorerButton5->click();
    EXPECT_EQ(dialed, QByteArray("ATL1DT\r"));
    EXPECT_EQ(modem.Read(4), QByteArray("ATH\r"));
    EXPECT_FALSE(form->DialForm->Dialer->IsOpen());
}

TEST_F(MainWindowDial, ToolButtonDoesNothingUnlessEnabledWithOneSelected)
{
    const auto dial = [&] { form->ExplorerButton5->click(); };
    form->Config.DialEnabled = false;
    form->Contacts.SetSelected(0, true);
    dial();
    form->Config.DialEnabled = true;
    // Contact 0 is still selected, so this click finds two; the next one finds none.
    form->Contacts.SetSelected(1, true);
    dial();
    form->Contacts.SetSelected(0, false);
    form->Contacts.SetSelected(1, false);
    dial();
    EXPECT_FALSE(form->DialForm->Dialer->IsOpen());
    EXPECT_FALSE(form->DialForm->isVisible());
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(modem.ReadFor(100), QByteArray());
}

TEST_F(MainWindowDial, ClosingTheWindowDuringThePauseDialsNobody)
{
    form->Contacts.SetSelected(0, true);
    bool shown = false;
    // Should the dialog open after all, reject ends it, so the test fails on shown and does not
    // hang.
    test::WhenShown(*form->DialForm, [&] {
        shown = true;
        form->DialForm->reject();
    });
    // The user closes the main window while the modem wakes up.
    form->DialPause = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* main = qobject_cast<TForm1*>(w))
                main->close();
    };
    form->ExplorerButton5->click();
    // Shows that the pause was reached, since the close happens inside it; without this, the quiet
    // line below could also mean that dialing never began.
    EXPECT_TRUE(form->WasClosed());
    EXPECT_FALSE(shown);
    EXPECT_FALSE(form->DialForm->Dialer->IsOpen());
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(modem.ReadFor(300), QByteArray());
}

TEST_F(MainWindowDial, SelectedContactLeavesThePortOpenForTheDialog)
{
    form->Contacts.SetSelected(0, true);
    // Called directly, without the dialog, so the port is still open afterwards and the test has
    // to send the hang-up itself.
    EXPECT_TRUE(form->DialSelectedContact());
    EXPECT_TRUE(form->DialForm->Dialer->IsOpen());
    EXPECT_EQ(modem.Read(10), QByteArray("ATL1DT123\r"));
    EXPECT_TRUE(form->DialForm->HangUpModem());
    EXPECT_EQ(modem.Read(4), QByteArray("ATH\r"));
}

} // namespace
} // namespace karvel
