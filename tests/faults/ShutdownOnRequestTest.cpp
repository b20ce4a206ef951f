// Ending the program from outside: a termination signal closes the window
// the normal way once it can be closed, and the end of the desktop session
// saves as a normal close would.
#include "mainwindow/ShutdownOnRequest.h"
#include "mainwindow/WindowFixture.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <csignal>

namespace karvel::test {
namespace {

class ShutdownOnRequestTest : public WindowTest
{
protected:
    // A started window with a change that the close must save.
    TForm1& StartChanged()
    {
        WritePhonebook({Person("Cy"), Person("Al"), Person("Bob")});
        TForm1& f = Start();
        f.byName1->trigger();
        EXPECT_TRUE(f.Contacts.Modified);
        return f;
    }
    std::string Sorted() const
    {
        return PhonebookBytes({Person("Al"), Person("Bob"), Person("Cy")});
    }
    // Runs the event loop until `done` or a few seconds have passed.
    static bool SpinUntil(const std::function<bool()>& done)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < 5000)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    }
};

TEST_F(ShutdownOnRequestTest, TerminationSignalClosesTheWindowAndSavesTheChanges)
{
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(sig);
        ShutdownOnRequest shutdown;
        TForm1& f = StartChanged();
        shutdown.Attach(f);
        ::raise(sig); // caught: the test process goes on
        ASSERT_TRUE(SpinUntil([&] { return f.WasClosed(); }));
        EXPECT_TRUE(ReadFile(PhonebookPath()) == Sorted());
        EXPECT_TRUE(QFile::exists(QString::fromStdString(settingsPath)));
        form.reset();
        QFile::remove(QString::fromStdString(settingsPath));
    }
}

TEST_F(ShutdownOnRequestTest, SignalCaughtBeforeTheWindowExistsIsActedOnOnceAttached)
{
    ShutdownOnRequest shutdown; // as at program start, before the start-up load
    ::raise(SIGTERM);
    TForm1& f = StartChanged();
    EXPECT_FALSE(f.WasClosed());
    shutdown.Attach(f);
    ASSERT_TRUE(SpinUntil([&] { return f.WasClosed(); }));
    EXPECT_TRUE(ReadFile(PhonebookPath()) == Sorted());
}

TEST_F(ShutdownOnRequestTest, CloseWaitsForALongOperationToEnd)
{
    ShutdownOnRequest shutdown;
    TForm1& f = StartChanged();
    shutdown.Attach(f);
    {
        TForm1::LongOperation busy(f);
        shutdown.CloseRequested();
        shutdown.CloseRequested(); // asking again changes nothing
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 200)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_FALSE(f.WasClosed());
        EXPECT_TRUE(shutdown.ClosePending());
    }
    ASSERT_TRUE(SpinUntil([&] { return f.WasClosed(); }));
    EXPECT_FALSE(shutdown.ClosePending());
    EXPECT_TRUE(ReadFile(PhonebookPath()) == Sorted());
    EXPECT_EQ(boxes.Count("ErrorReport"), 0);
}

TEST_F(ShutdownOnRequestTest, ModalDialogInFrontIsClosedFirst)
{
    ShutdownOnRequest shutdown;
    TForm1& f = StartChanged();
    shutdown.Attach(f);
    QDialog dialog(&f);
    bool closedByRequest = false;
    QTimer::singleShot(0, &dialog, [&] { shutdown.CloseRequested(); });
    QTimer::singleShot(3000, &dialog, [&] { dialog.done(2); }); // a stop for a failing test
    closedByRequest = dialog.exec() == QDialog::Rejected;
    EXPECT_TRUE(closedByRequest);
    ASSERT_TRUE(SpinUntil([&] { return f.WasClosed(); }));
    EXPECT_TRUE(ReadFile(PhonebookPath()) == Sorted());
}

TEST_F(ShutdownOnRequestTest, FailedCloseKeepsTheWindowAndIsNotRepeated)
{
    ShutdownOnRequest shutdown;
    TForm1& f = StartChanged();
    shutdown.Attach(f);
    ASSERT_TRUE(QFile::remove(folder + "/KRV36.KRV"));
    ASSERT_TRUE(QDir().mkdir(folder + "/KRV36.KRV")); // the save cannot replace a folder
    shutdown.CloseRequested();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 200)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(f.WasClosed());
    EXPECT_FALSE(shutdown.ClosePending());
    EXPECT_EQ(boxes.Count("ErrorReport"), 1); // one report, not one every turn
    EXPECT_EQ(f.Contacts.Count(), 3);
    EXPECT_TRUE(f.Contacts.Modified);
    ASSERT_TRUE(QDir().rmdir(folder + "/KRV36.KRV"));
}

TEST_F(ShutdownOnRequestTest, SessionEndSavesAndLeavesTheWindowOpen)
{
    ShutdownOnRequest shutdown;
    TForm1& f = StartChanged();
    shutdown.Attach(f);
    EXPECT_TRUE(shutdown.SaveForSession());
    EXPECT_FALSE(f.WasClosed());
    EXPECT_TRUE(ReadFile(PhonebookPath()) == Sorted());
    EXPECT_TRUE(QFile::exists(QString::fromStdString(settingsPath)));
    EXPECT_FALSE(f.Contacts.Modified); // the file holds the list now

    // A failed save is reported and keeps the change marked.
    f.byCompany1->trigger();
    ASSERT_TRUE(QFile::remove(folder + "/KRV36.KRV"));
    ASSERT_TRUE(QDir().mkdir(folder + "/KRV36.KRV"));
    EXPECT_FALSE(shutdown.SaveForSession());
    EXPECT_EQ(boxes.Count("ErrorReport"), 1);
    EXPECT_TRUE(f.Contacts.Modified);
    ASSERT_TRUE(QDir().rmdir(folder + "/KRV36.KRV"));
}

} // namespace
} // namespace karvel::test
