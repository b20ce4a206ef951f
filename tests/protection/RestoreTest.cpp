// The prompt on restore from the minimised state: the contents are hidden
// before the prompt, one prompt at a time, a wrong entry ends the program.
#include "StartupFixture.h"

#include "settings/Password.h"

#include <QAbstractItemView>

namespace karvel {
namespace {

using test::IsBlank;
using test::ReadFile;
using test::StartupTest;
using test::WhenModal;

// Minimises and restores the running window and checks what is covered, what is asked and what
// follows from the answer. Each test starts the program, minimises it, sets up the answer with
// WhenModal and then calls showNormal(), which brings up the prompt if protection is on. A right
// entry uncovers the contents with everything in memory kept; a wrong one closes the window and
// writes the changes. The settings made here always ask for protection of the minimised window, so
// the Enabled value alone decides whether a prompt comes.
std::string Protected(bool passwordEnabled)
{
    return std::string("[Password]\nEnabled=") + (passwordEnabled ? "1" : "0") +
           "\nMinimize=1\nCode=" + MakePasswordCode("PW") + "\n";
}

// Counts the openings of a dialog.
struct ShowCounter : QObject
{
    int shows = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        // Spontaneous show events come from the window system, for example when a window is
        // restored there; only openings by the program itself are counted.
        if (e->type() == QEvent::Show && !e->spontaneous())
            ++shows;
        // False passes the event on, so the dialog behaves as if it were not watched.
        return false;
    }
};

TEST_F(StartupTest, RestoreAsksBeforeTheContentsShowAndOnlyOnce)
{
    WritePhonebook(test::Numbered(4));
    WriteSettings(Protected(true));
    TForm1& form = Start("pw");
    ASSERT_TRUE(form.isVisible());
    // Makes the later checks meaningful: the uncovered window does not look blank, so a blank one
    // is really covered.
    ASSERT_FALSE(IsBlank(form));
    Contact extra;
    extra.Name = "Kept in memory";
    // This contact exists in memory only. After the restore there must be 4 + 1 = 5; reading the
    // file again would bring back 4.
    form.Contacts.Add(extra);
    form.Contacts.Modified = true;
    ShowCounter prompts;
    // Installed after Start(), so the start-up prompt is not counted.
    form.PasswordForm->installEventFilter(&prompts);

    form.showMinimized();
    QApplication::processEvents();
    EXPECT_TRUE(form.ContentsCovered());
    EXPECT_TRUE(IsBlank(form)); // hidden while away already

    // Both are recorded while the prompt is open, since a right entry uncovers the window before
    // showNormal() is checked.
    bool blankAtPrompt = false, coveredAtPrompt = false;
    bool seen = false;
    WhenModal<TPasswordForm>(
        [&](TPasswordForm& p) {
            blankAtPrompt = IsBlank(form);
            coveredAtPrompt = form.ContentsCovered();
            // A second restore request while the prompt is open asks nothing more.
            form.setWindowState(Qt::WindowMinimized);
            form.setWindowState(Qt::WindowNoState);
            QApplication::processEvents(); // the window system's answers too
            EXPECT_EQ(QApplication::activeModalWidget(), &p);
            EXPECT_EQ(prompts.shows, 1);
            QTest::keyClicks(p.Edit1(), "Pw");
            p.Button1()->click();
        },
        &seen);
    form.showNormal();
    QApplication::processEvents();
    EXPECT_TRUE(seen);
    EXPECT_TRUE(blankAtPrompt);
    EXPECT_TRUE(coveredAtPrompt);
    // Counted again after the prompt has closed: the second request must not have been kept back
    // to ask later.
    EXPECT_EQ(prompts.shows, 1);
    EXPECT_FALSE(form.ContentsCovered());
    EXPECT_FALSE(IsBlank(form));
    EXPECT_TRUE(form.ListView1->isEnabled());
    EXPECT_EQ(form.Contacts.Count(), 5); // not reloaded
    EXPECT_FALSE(form.WasClosed());
}

TEST_F(StartupTest, RestoreGivesTheFocusBackWhereItWas)
{
    WritePhonebook(test::Numbered(4));
    WriteSettings(Protected(true) +
                  "[Window]\nStatus=1\nArrangement=3\nToolbar=1\nStatusbar=1\nQuickfindbar=1\n");
    TForm1& form = Start("pw");
    QWidget* list = form.ListView1->CurrentView();
    // The cast gives both elements the same pointer type, which the braced list needs. The quick
    // succession also shows that a second minimise and restore works like the first.
    for (QWidget* focus : {static_cast<QWidget*>(form.Edit3), list}) {
        form.activateWindow();
        // A widget has the keyboard focus only while its window is active, so hasFocus() below
        // would fail without this wait.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        focus->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(focus->hasFocus());
        form.showMinimized();
        QApplication::processEvents();
        bool seen = false;
        WhenModal<TPasswordForm>(
            [](TPasswordForm& p) {
                QTest::keyClicks(p.Edit1(), "pw");
                p.Button1()->click();
            },
            &seen);
        form.showNormal();
        // The focus returns only when the window system has made the window active again, which
        // may take some event rounds; hence a wait of up to two seconds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == focus; }, 2000))
            << "focus in "
            << (QApplication::focusWidget() ? qPrintable(QApplication::focusWidget()->objectName())
                                            : "nothing");
        EXPECT_TRUE(seen);
    }
    // The list takes its keys: Down moves from the first contact to the next.
    ASSERT_EQ(form.Contacts.Focused(), 0);
    QTest::keyClick(list, Qt::Key_Down);
    // Called before the reads below, so that changes still pending in the list have reached
    // Contacts.
    form.FlushListChanges();
    EXPECT_EQ(form.Contacts.Focused(), 1);
    EXPECT_TRUE(form.Contacts.IsSelected(1));
}

TEST_F(StartupTest, WrongEntryOnRestoreEndsTheProgramWritingTheChanges)
{
    WritePhonebook(test::Numbered(4));
    WriteSettings(Protected(true));
    TForm1& form = Start("pw");
    Contact extra;
    extra.Name = "Added before minimising";
    form.Contacts.Add(extra);
    // Set by hand because the contact was added directly and not through the window; it marks the
    // list as having something to write.
    form.Contacts.Modified = true;
    form.showMinimized();
    QApplication::processEvents();
    bool seen = false;
    WhenModal<TPasswordForm>(
        [](TPasswordForm& p) {
            QTest::keyClicks(p.Edit1(), "nope");
            p.Button1()->click();
        },
        &seen);
    form.showNormal();
    QApplication::processEvents();
    EXPECT_TRUE(seen);
    EXPECT_TRUE(form.WasClosed());
    // Four contacts from the file and one added make five records, and the file holds nothing
    // besides them.
    EXPECT_EQ(ReadFile(phonebookPath).size(), 5u * RecordSize);
}

TEST_F(StartupTest, RestoreAsksNothingWithPasswordProtectionOff)
{
    WritePhonebook(test::Numbered(2));
    // Minimize=1 stays in the settings, but without Enabled it must have no effect.
    WriteSettings(Protected(false));
    TForm1& form = Start(); // no start-up prompt either
    ASSERT_TRUE(form.isVisible());
    form.showMinimized();
    QApplication::processEvents();
    EXPECT_FALSE(form.ContentsCovered());
    bool seen = false;
    // No prompt is expected. Should one come, it is closed at once, so the test fails on seen and
    // does not hang.
    QPointer<QTimer> answer = WhenModal<TPasswordForm>([](TPasswordForm& p) { p.close(); }, &seen);
    form.showNormal();
    // The timer fires every 5 ms, so 50 ms give it several chances to find a prompt.
    QTest::qWait(50);
    // The timer would otherwise go on for up to four seconds, writing to seen after it is gone or
    // answering a later test's prompt. If it has already deleted itself, the QPointer is null and
    // nothing happens.
    delete answer;
    EXPECT_FALSE(seen);
    EXPECT_FALSE(IsBlank(form));
    EXPECT_FALSE(form.WasClosed());
}

TEST_F(StartupTest, ProtectionSwitchedOnInOptionsGuardsTheNextRestore)
{
    WritePhonebook(test::Numbered(2));
    TForm1& form = Start();
    // Changed in the running program, without a restart: the settings have to be looked at when
    // the window is minimised, not just at the start.
    form.Config.PasswordEnabled = true; // as OK in the Options dialog leaves it
    form.Config.ProtectMinimized = true;
    form.Config.PasswordCode = MakePasswordCode("NEW");
    form.showMinimized();
    QApplication::processEvents();
    EXPECT_TRUE(form.ContentsCovered());
    bool seen = false;
    WhenModal<TPasswordForm>(
        [](TPasswordForm& p) {
            QTest::keyClicks(p.Edit1(), "new");
            p.Button1()->click();
        },
        &seen);
    form.showNormal();
    // Checked without processing events first: the prompt has to be answered by the time
    // showNormal() returns.
    EXPECT_TRUE(seen);
    EXPECT_FALSE(form.ContentsCovered());
}

} // namespace
} // namespace karvel
