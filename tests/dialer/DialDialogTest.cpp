/*
 * Runs the dial dialog and the whole dial command against a pseudo-terminal that plays the modem.
 * DialCommand announces the initialization, opens the port, pauses, writes the command and then
 * shows the dialog, whose closing hangs up and closes the port. The tests hook into the pause and
 * into the moment the dialog shows, and afterwards compare the bytes the modem got with the
 * recorded message boxes and status texts. Everything runs in one thread, so waiting has to go
 * through the helpers that handle Qt events. The last test measures the real pause by itself.
 */
#include "PtyModem.h"
#include "common/MessageBoxes.h"
#include "dialer/DialCommand.h"
#include "dialer/Dialing.h"
#include "dialer/TComm32.h"
#include "dialer/TDialForm.h"
#include "settings/Settings.h"
#include "store/ContactList.h"
#include "store/StatusLine.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <termios.h>

namespace karvel {
namespace {

using test::PtyModem;
using test::Spin;
using test::SpinUntil;

// Stands in for the message boxes, so that no modal window stops a test. Each call is stored with
// a word for its kind in front, which lets one comparison check kind, text, order and number of
// messages.
struct RecordingBoxes : MessageBoxes
{
    std::vector<std::string> shown;
    void Error(QWidget*, const QString& text) override
    {
        shown.push_back("Error: " + text.toStdString());
    }
    void Information(QWidget*, const QString& text) override
    {
        shown.push_back("Information: " + text.toStdString());
    }
    // Answers yes at once, as no user is there to ask.
    bool Confirm(QWidget*, const QString& text) override
    {
        shown.push_back("Confirm: " + text.toStdString());
        return true;
    }
    // Adds a full stop to the text, so a message that already ends in ". " is recorded with ". ."
    // at its end.
    void ErrorReport(QWidget*, const QString& text) override
    {
        shown.push_back("Karvel: " + text.toStdString() + ".");
    }
};

// Keeps every status update in order, so a test can ask for the latest text or check that there
// was none at all.
struct RecordingStatus : StatusLine
{
    std::vector<std::pair<int, std::string>> updates;
    void UpdateStatusLine(int panel, const std::string& text) override
    {
        updates.emplace_back(panel, text);
    }
    // Searches from the newest update back to the first one for panel 1. The fallback text tells a
    // panel that was never written from one that was cleared to an empty string.
    std::string Panel1() const
    {
        for (auto it = updates.rbegin(); it != updates.rend(); ++it)
            if (it->first == 1)
                return it->second;
        return "(untouched)";
    }
};

Contact MakeContact(const char* name, const char* company, const char* phone)
{
    Contact c;
    c.Name = name;
    c.Company = company;
    c.Phone = phone;
    return c;
}

// Gives each test a fresh modem, three contacts and a dialog wired to the recorders. The contacts
// differ on purpose: one has everything, one lacks a company and one has neither company nor
// number.
class DialFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Without a working pseudo-terminal the rest of the setup is pointless, so the test ends
        // here.
        ASSERT_TRUE(modem.Ok());
        contacts.Add(MakeContact("Ada Lovelace", "Analytical Engines", "(030) 123-45"));
        contacts.Add(MakeContact("Bob", "", "555"));
        contacts.Add(MakeContact("Cy", "", ""));
        settings.DialEnabled = true;
        settings.CommPortIndex = 0;
        settings.SpeakerVolume = 2;
        // Needed by the tests that open the port directly. Those that go through DialCommand
        // choose the port by settings.CommPortIndex, where 0 means COM1 as well.
        form.Dialer->CommPort = "COM1";
        form.Dialer->PortsFile = modem.SettingsPath();
    }

    // The pause does nothing by default, so a dial does not cost the second or more that
    // PauseForModem takes. A test passes its own function to act while the port is open but
    // nothing has been sent.
    DialContext Context(std::function<void()> pause = [] {})
    {
        return DialContext{contacts, settings, status, boxes, form, nullptr, std::move(pause)};
    }

    // Replaces the whole selection: rows that are not listed end up unselected.
    void Select(std::initializer_list<int> rows)
    {
        for (int i = 0; i < contacts.Count(); ++i)
            contacts.SetSelected(i, false);
        for (int i : rows)
            contacts.SetSelected(i, true);
    }

    // Call this before DialCommand, which does not return until the dialog is closed; the step
    // therefore has to close it.
    void WhenShown(std::function<void()> step) { test::WhenShown(form, std::move(step)); }

    PtyModem modem;
    ContactList contacts;
    Settings settings;
    RecordingStatus status;
    RecordingBoxes boxes;
    // Declared last because it holds references to the members above. It is also destroyed first,
    // while the modem, contacts and recorders still exist.
    TDialForm form{contacts, status, boxes};
};

// With a company the three labels read name, "at", company. Without one the name moves to the
// middle and the outer two are empty, so text from the previous callee must not linger.
TEST_F(DialFixture, FormShowNamesTheCalleeAndResetsTheStatus)
{
    form.SetCallee(contacts.At(0));
    form.show();
    EXPECT_EQ(form.windowTitle(), "Now Dialing...");
    EXPECT_EQ(form.Label1->text(), "Ada Lovelace");
    EXPECT_EQ(form.Label2->text(), "at");
    EXPECT_EQ(form.Label3->text(), "Analytical Engines");
    EXPECT_EQ(form.Status->text(), "Dialing in progress...");
    EXPECT_FALSE(form.Image1->pixmap().isNull());
    // Calls the receive handler directly; the port is closed in this test.
    form.DialerReceiveData("BUSY", 4);
    EXPECT_EQ(form.Status->text(), "The line is busy");
    form.hide();

    form.SetCallee(contacts.At(1)); // no company: the name on the middle line
    form.show();
    EXPECT_EQ(form.Label1->text(), "");
    EXPECT_EQ(form.Label2->text(), "Bob");
    EXPECT_EQ(form.Label3->text(), "");
    EXPECT_EQ(form.Status->text(), "Dialing in progress..."); // again at every showing
    form.hide();

    // Without a callee, the first selected contact; a name is shown as text.
    contacts.At(2).Name = "<b>Cy</b>";
    // With the callee cleared, the dialog has to fall back on the selection made in the next line.
    form.ClearCallee();
    Select({2});
    form.show();
    EXPECT_EQ(form.Label2->text(), "<b>Cy</b>");
    // Plain text format keeps the tags in the name visible instead of turning them into bold type.
    EXPECT_EQ(form.Label2->textFormat(), Qt::PlainText);
    form.hide();
}

// Feeds chunks straight to the handler, without a port, to show which ones change the text.
TEST_F(DialFixture, ModemAnswersChangeTheStatus)
{
    form.show();
    struct
    {
        const char* chunk;
        const char* status;
    } cases[] = {
        {"\r\nNO DIAL TONE\r\n", "No dial tone"},
        {"\r\nBUSY\r\n", "The line is busy"},
        {"NO DIAL TONE BUSY", "The line is busy"},
        {"busy", "Dialing in progress..."},
        {"no dial tone", "Dialing in progress..."},
        {"\r\nCONNECT 9600\r\n", "Dialing in progress..."},
    };
    for (const auto& c : cases) {
        // Restores the starting text before each row. Otherwise a chunk that should be ignored
        // would be compared with the result of the row before it.
        form.Status->setText("Dialing in progress...");
        form.DialerReceiveData(c.chunk, static_cast<quint16>(strlen(c.chunk)));
        EXPECT_EQ(form.Status->text(), c.status) << c.chunk;
    }
    form.hide();
}

// Sends the answers through the port, where the idle time between bytes decides what counts as one
// chunk.
TEST_F(DialFixture, RepliesThroughThePortAndSplitAnswers)
{
    ASSERT_TRUE(form.Dialer->OpenComm());
    form.show();
    modem.Answer("\r\nBU");
    // Waiting past the idle limit delivers "BU" as a chunk of its own. "SY" then comes in a second
    // one, and as chunks are not joined, neither is recognized.
    Spin(TComm32::ChunkIdleMs + 100); // the answer is cut in two chunks
    modem.Answer("SY\r\n");
    Spin(TComm32::ChunkIdleMs + 100);
    EXPECT_EQ(form.Status->text(), "Dialing in progress...");

    modem.Answer("\r\nbusy\r\n");
    // A fixed wait is needed here, because a text that should stay the same gives no event to wait
    // for.
    Spin(TComm32::ChunkIdleMs + 100);
    EXPECT_EQ(form.Status->text(), "Dialing in progress...");

    modem.Answer("\r\nNO DIAL TONE\r\n");
    ASSERT_TRUE(SpinUntil([&] { return form.Status->text() == "No dial tone"; }));
    modem.Answer("\r\nBUSY\r\n");
    ASSERT_TRUE(SpinUntil([&] { return form.Status->text() == "The line is busy"; }));
    form.reject();
}

// The click must send ATH before the port closes, then clear panel 1 and end the dialog as
// accepted.
TEST_F(DialFixture, OkHangsUpClosesThePortAndClearsTheStatusPanel)
{
    ASSERT_TRUE(form.Dialer->OpenComm());
    form.show();
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    EXPECT_EQ(modem.Read(4), QByteArray("ATH\r"));
    EXPECT_FALSE(form.Dialer->IsOpen());
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(status.Panel1(), "");
    EXPECT_TRUE(boxes.shown.empty());
}

// Round 0 uses the window's close box and round 1 the Esc key. Reopening the port in the second
// round also shows that the first one released it.
TEST_F(DialFixture, CloseBoxAndEscHangUpToo)
{
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(form.Dialer->OpenComm());
        form.show();
        if (round == 0)
            form.close();
        else
            QTest::keyClick(&form, Qt::Key_Escape);
        EXPECT_EQ(modem.Read(4), QByteArray("ATH\r")) << round;
        EXPECT_FALSE(form.Dialer->IsOpen()) << round;
        EXPECT_FALSE(form.isVisible()) << round;
    }
    EXPECT_TRUE(boxes.shown.empty());
}

// The setup leaves the port closed, so the hang-up cannot be written. That must give false and
// exactly one error message.
TEST_F(DialFixture, HangUpOnAClosedPortFailsButStillCloses)
{
    EXPECT_FALSE(form.HangUpModem());
    EXPECT_EQ(boxes.shown, std::vector<std::string>{"Error: Unable to hang up the modem"});
    EXPECT_FALSE(form.Dialer->IsOpen());
}

// The modem disappears while the dialog is open. The port has to close by itself once events are
// handled, and the dialog stays up with a new text.
TEST_F(DialFixture, LostModemShowsInTheDialog)
{
    ASSERT_TRUE(form.Dialer->OpenComm());
    form.show();
    modem.Hangup();
    ASSERT_TRUE(SpinUntil([&] { return !form.Dialer->IsOpen(); }));
    EXPECT_EQ(form.Status->text(), "Lost contact with the modem");
    form.hide();
}

// Follows one successful dial from start to end, checking the state during the pause, with the
// dialog open and after OK.
TEST_F(DialFixture, DialSendsTheExactCommandShowsTheDialogAndOkHangsUp)
{
    Select({0});
    settings.DialPrefix = "X4";
    settings.OutsideLine = "0,";
    std::vector<std::string> duringPause;
    QByteArray dialed, hungUp;
    WhenShown([&] {
        dialed = modem.Read(22);
        EXPECT_EQ(form.Label1->text(), "Ada Lovelace");
        modem.Answer("\r\nBUSY\r\n");
        EXPECT_TRUE(SpinUntil([&] { return form.Status->text() == "The line is busy"; }));
        // Has to be read while the dialog is open, since the line settings are of interest only
        // while the program holds the port.
        EXPECT_EQ(modem.OutputSpeed(), static_cast<unsigned>(B19200));
        EXPECT_EQ(status.Panel1(), "Dialing...");
        QTest::mouseClick(form.Button1, Qt::LeftButton);
    });
    // Records that in the pause the port is already open while the panel still shows the
    // initializing text. "Dialing..." appears only once the command is written.
    DialContext context = Context([&] {
        duringPause.push_back(status.Panel1());
        duringPause.push_back(form.Dialer->IsOpen() ? "open" : "closed");
    });
    DialCommand(context);
    EXPECT_EQ(dialed, QByteArray("ATL2X4DT0,(030) 123-45\r"));
    EXPECT_EQ(duringPause,
              (std::vector<std::string>{"Initializing communication port...", "open"}));
    EXPECT_EQ(modem.Read(4), QByteArray("ATH\r"));
    EXPECT_FALSE(form.Dialer->IsOpen());
    EXPECT_EQ(status.Panel1(), "");
    EXPECT_TRUE(boxes.shown.empty());
}

// A refused dial must leave no trace: no pause, open port, dialog, status update, message or byte
// sent.
TEST_F(DialFixture, DialDoesNothingUnlessEnabledWithExactlyOneSelected)
{
    struct
    {
        const char* what;
        bool enabled;
        std::vector<int> rows;
    } cases[] = {
        {"dialing off", false, {1}},
        {"nothing selected", true, {}},
        {"two selected", true, {0, 1}},
    };
    for (const auto& c : cases) {
        settings.DialEnabled = c.enabled;
        // Select takes an initializer list and the rows are a vector, so the selection is set by
        // hand.
        for (int i = 0; i < contacts.Count(); ++i)
            contacts.SetSelected(i, false);
        for (int i : c.rows)
            contacts.SetSelected(i, true);
        bool paused = false;
        DialContext context = Context([&] { paused = true; });
        DialCommand(context);
        EXPECT_FALSE(paused) << c.what;
        EXPECT_FALSE(form.Dialer->IsOpen()) << c.what;
        EXPECT_FALSE(form.isVisible()) << c.what;
        EXPECT_TRUE(status.updates.empty()) << c.what;
        EXPECT_TRUE(boxes.shown.empty()) << c.what;
    }
    // Covers all three rows at once, because bytes sent in any of them would still be waiting
    // here.
    EXPECT_EQ(modem.ReadFor(100), QByteArray());
}

// An empty number is no reason to refuse: the seven bytes ATL2DT and CR still go out.
TEST_F(DialFixture, ContactWithoutNumberDialsAnEmptyNumber)
{
    Select({2});
    QByteArray dialed;
    WhenShown([&] {
        dialed = modem.Read(7);
        form.reject();
    });
    DialContext context = Context();
    DialCommand(context);
    EXPECT_EQ(dialed, QByteArray("ATL2DT\r"));
}

// /dev/null can be opened but is no terminal, which gives a different message from a device that
// cannot be opened. Index -1 means COM0, for which the settings file has no entry.
TEST_F(DialFixture, OpenErrorsAreReportedWithoutDialog)
{
    Select({1});
    struct
    {
        const char* what;
        int portIndex;
        std::string portsFile;
        std::string report;
    } cases[] = {
        {"not a serial line", 0, modem.SettingsFileFor("/dev/null", "null.ini"),
         "Karvel: File handle is not a comm handle. ."},
        {"missing device", 0, modem.SettingsFileFor("/nonexistent/ttyQ", "gone.ini"),
         "Karvel: Error opening com port."},
        {"COM0", -1, modem.SettingsPath(), "Karvel: Error opening com port."},
    };
    for (const auto& c : cases) {
        boxes.shown.clear();
        settings.CommPortIndex = c.portIndex;
        form.Dialer->PortsFile = c.portsFile;
        bool paused = false;
        DialContext context = Context([&] { paused = true; });
        DialCommand(context);
        EXPECT_EQ(boxes.shown, std::vector<std::string>{c.report}) << c.what;
        EXPECT_FALSE(paused) << c.what;
        EXPECT_FALSE(form.isVisible()) << c.what;
        // The initializing text stays after a failed open, because the panel is cleared only when
        // a dial that got through ends.
        EXPECT_EQ(status.Panel1(), "Initializing communication port...") << c.what;
    }
}

// The pause handles events, so the user can start a second dial in it. The outer pause imitates
// that by calling DialCommand again with the same form.
TEST_F(DialFixture, SecondDialDuringThePauseFindsThePortOpen)
{
    Select({1});
    QByteArray dialed;
    WhenShown([&] {
        dialed = modem.Read(9);
        form.reject();
    });
    DialContext inner = Context();
    DialContext outer = Context([&] { DialCommand(inner); });
    DialCommand(outer);
    // The inner dial reports the open port and returns without closing it, as the outer one still
    // needs it.
    EXPECT_EQ(boxes.shown, std::vector<std::string>{"Karvel: Already have a comm file open."});
    EXPECT_EQ(dialed, QByteArray("ATL2DT555\r")); // the first dial went on
    EXPECT_FALSE(form.Dialer->IsOpen());
}

// Waiting until the dialer has noticed the loss makes the following write meet a closed port every
// time.
TEST_F(DialFixture, PortLostDuringThePauseFailsTheWriteAndClosesThePort)
{
    Select({1});
    DialContext context = Context([&] {
        modem.Hangup();
        SpinUntil([&] { return !form.Dialer->IsOpen(); });
    });
    DialCommand(context);
    EXPECT_EQ(boxes.shown,
              std::vector<std::string>{"Error: Unable to write to the communication port"});
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.Dialer->IsOpen());
    EXPECT_EQ(status.Panel1(), "Initializing communication port...");
}

// Abandoned turns true only inside the pause, so the command has to ask again after it, then close
// the port without writing or showing the dialog.
TEST_F(DialFixture, DialAbandonedDuringThePauseSendsNothing)
{
    Select({1});
    bool closed = false, shown = false;
    // Only matters if the dialog does show: it records that and closes the dialog, so the test
    // fails instead of hanging. Otherwise the watch goes away with the form, well before its
    // five-second limit.
    WhenShown([&] {
        shown = true;
        form.reject();
    });
    DialContext context = Context([&] { closed = true; });
    context.Abandoned = [&] { return closed; };
    DialCommand(context);
    EXPECT_FALSE(shown);
    EXPECT_FALSE(form.Dialer->IsOpen());
    EXPECT_EQ(boxes.shown, std::vector<std::string>{});
    EXPECT_EQ(modem.ReadFor(300), QByteArray());
}

// Uses the real boxes to check the text that the recorder only imitates.
TEST_F(DialFixture, ErrorReportShowsTheFullStop)
{
    Select({1});
    form.Dialer->PortsFile = modem.SettingsFileFor("/dev/null", "null.ini");
    QtMessageBoxes real;
    QString text, caption;
    // Queued beforehand because the box blocks DialCommand; the function runs in the box's own
    // event loop, copies the texts and accepts it. If no box comes up, the strings stay empty and
    // the comparisons fail.
    QTimer::singleShot(0, [&] {
        SpinUntil([&] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); });
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            text = box->text();
            caption = box->windowTitle();
            box->accept();
        }
    });
    DialContext context{contacts, settings, status, real, form, nullptr, [] {}};
    DialCommand(context);
    EXPECT_EQ(caption, "Karvel");
    EXPECT_EQ(text, "File handle is not a comm handle. .");
}

// Starting at 10.9 seconds, the second change comes at 12.0, after 1.1 seconds. A single change
// could come almost at once.
TEST(DialPause, LastsOverASecondAndKeepsTheWindowResponsive)
{
    bool handled = false;
    // This short timer can fire only if the pause keeps handling events.
    QTimer::singleShot(50, [&] { handled = true; });
    QElapsedTimer clock;
    clock.start();
    const qint64 startSecond = QDateTime::currentSecsSinceEpoch();
    PauseForModem();
    EXPECT_TRUE(handled);
    // Two changes of the clock's second: at least one whole second.
    EXPECT_GE(QDateTime::currentSecsSinceEpoch() - startSecond, 2);
    EXPECT_GE(clock.elapsed(), 1000);
}

} // namespace
} // namespace karvel
