// The start-up prompt of the real program: it comes before the phone book
// is read and before the window shows; a right entry opens and loads, a
// wrong one ends the program through the normal shutdown.
#include "StartupFixture.h"

#include "mainwindow/ContactListModel.h"
#include "settings/Password.h"
#include "settings/TOptionsForm.h"

#include <QCheckBox>
#include <QStatusBar>
#include <csignal>
#include <sys/resource.h>

namespace karvel {
namespace {

using test::ReadFile;
using test::StartupTest;

// Runs the whole program against a prepared settings file and phone book, and checks the window,
// the contacts and the files afterwards. Both files and the hooks (atPrompt, onStatus) must be in
// place before Start(), because the prompt is answered and the phone book loaded within that call.
// A refused start is followed by Run(), which has to return 0. Tests that look at what an opened
// program saved call Stop() first and then read the settings file.
std::string PasswordSection(const std::string& code, bool minimize = false)
{
    return "[Password]\nEnabled=1\nMinimize=" + std::string(minimize ? "1" : "0") +
           "\nCode=" + code + "\n";
}

// While the prompt is open nothing of the phone book is there to see.
void NothingShownYet(TForm1& form)
{
    EXPECT_FALSE(form.isVisible());
    // Still true only as long as the window has never been shown, so this also catches a window
    // that was shown and hidden again before the prompt.
    EXPECT_TRUE(form.FirstShow);
    EXPECT_EQ(form.Contacts.Count(), 0);
}

TEST_F(StartupTest, EmptyPasswordIsAcceptedWithAnEmptyEntry)
{
    WritePhonebook(test::Numbered(3));
    // Protection is on with an empty code, which stands for the empty password: the prompt still
    // has to appear and be answered.
    WriteSettings(PasswordSection(""));
    atPrompt = NothingShownYet;
    TForm1& form = Start(QString());
    EXPECT_TRUE(prompted);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.Contacts.Count(), 3);
}

TEST_F(StartupTest, RightEntryWith300ContactsLoadsThemWithContactZeroFocused)
{
    WritePhonebook(test::Numbered(300));
    WriteSettings("[Window]\nTop=10\nLeft=10\nWidth=500\nHeight=400\nArrangement=3\nStatus=1\n" +
                  PasswordSection(MakePasswordCode("OPEN UP")));
    atPrompt = NothingShownYet;
    bool shownWhileLoading = true;
    // Starts at a value that is not expected below, so the check for 2 also proves that the
    // loading message was seen.
    int styleWhileLoading = -1;
    onStatus = [&](int panel, const std::string& text) {
        if (panel == 1 && text == "Loading phonebook") {
            // Start() has not returned at this point, so the window has to be fetched from the
            // fixture.
            TForm1* form = WindowBeingBuilt();
            shownWhileLoading = form->isVisible();
            styleWhileLoading = form->ViewStyle();
        }
    };
    TForm1& form = Start("Open up");
    EXPECT_TRUE(prompted);
    EXPECT_TRUE(shownWhileLoading);
    EXPECT_EQ(styleWhileLoading, 2); // loaded in the list style
    // Panel 0 carries the object count and panel 1 the messages; only the counts are picked out of
    // the recorded texts.
    std::vector<std::string> counts;
    for (const auto& [panel, text] : trace)
        if (panel == 0)
            counts.push_back(text);
    ASSERT_FALSE(counts.empty());
    // The count is shown while the contacts come in, beginning at 1 and not just once at the end
    // with 300.
    EXPECT_EQ(counts.front(), "1 object(s)");
    EXPECT_NE(std::find(counts.begin(), counts.end(), "300 object(s)"), counts.end());
    EXPECT_EQ(form.Contacts.Count(), 300);
    // The list style is for loading only; afterwards the view is back at the 3 set as Arrangement
    // in the settings.
    EXPECT_EQ(form.ViewStyle(), 3);
    EXPECT_EQ(form.Contacts.Focused(), 0);
    // Focus and selection are separate: contact 0 has the focus but nothing is selected.
    EXPECT_EQ(form.Contacts.SelectedCount(), 0);
    EXPECT_EQ(form.StatusText(1), "");
    EXPECT_TRUE(form.ListView1->isVisible());
    EXPECT_FALSE(form.FirstShow);
}

TEST_F(StartupTest, WrongEntryEndsTheRunWritingOnlyTheSettings)
{
    // The first pass gives a wrong entry, the second types the right one but closes the prompt, so
    // there the closing alone causes the refusal.
    for (bool closePrompt : {false, true}) {
        SCOPED_TRACE(closePrompt ? "prompt closed" : "wrong entry");
        WritePhonebook(test::Numbered(5));
        const std::string before = ReadFile(phonebookPath);
        WriteSettings(
            "[Window]\nTop=10\nLeft=10\nWidth=500\nHeight=400\nArrangement=3\nStatus=1\n" +
            PasswordSection(MakePasswordCode("RIGHT")));
        atPrompt = NothingShownYet;
        TForm1& form = Start(closePrompt ? "right" : "wrong", closePrompt);
        EXPECT_TRUE(prompted);
        EXPECT_TRUE(form.StartupRefused);
        EXPECT_TRUE(form.WasClosed());
        EXPECT_FALSE(form.isVisible());
        EXPECT_TRUE(form.FirstShow);  // never shown
        EXPECT_EQ(program->Run(), 0); // returns at once, no message loop
        EXPECT_EQ(ReadFile(phonebookPath), before);
        const std::string written = Settings();
        // NeedRefresh is not in the text prepared above, so finding it proves that the program
        // wrote the file itself.
        EXPECT_NE(written.find("NeedRefresh=0"), std::string::npos); // the shutdown wrote it
        EXPECT_NE(written.find("Arrangement=3"), std::string::npos);
        // Ends this program before the next pass starts another; form must not be used after this.
        program.reset();
    }
}

TEST_F(StartupTest, WrongEntryEndsTheRunEvenWhenTheSettingsCannotBeWritten)
{
    WritePhonebook(test::Numbered(5));
    const std::string before = ReadFile(phonebookPath);
    const std::string settings = PasswordSection(MakePasswordCode("RIGHT"));
    WriteSettings(settings);
    // Every write past a few bytes fails, as on a full disk.
    struct rlimit saved
    {
    };
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ kills the process when a write goes over the limit. Ignored, it lets the
    // write fail with an error the program can report.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit tight = saved;
    // Only the soft limit is lowered; with the hard limit untouched, the saved value can be put
    // back without special rights.
    tight.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    TForm1& form = Start("wrong");
    // The limit holds for the whole process, so it is lifted before any check or later test writes
    // something.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_TRUE(prompted);
    ASSERT_EQ(boxes.Shown.size(), 1); // the failed write is reported
    EXPECT_TRUE(boxes.Shown[0].contains("Unable to write to KRV36.INI"));
    // The window may not have closed, but it never shows: the run ends.
    EXPECT_TRUE(form.StartupRefused);
    EXPECT_EQ(program->Run(), 0);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.Contacts.Count(), 0);
    EXPECT_EQ(ReadFile(phonebookPath), before);
    // The failed write must leave the former settings complete, neither cut short nor empty.
    EXPECT_EQ(Settings(), settings);
}

TEST_F(StartupTest, LegacyPlainCodeIsAcceptedAndWrittenBackAsADigest)
{
    WritePhonebook(test::Numbered(2));
    // The password itself stands where a digest normally does.
    WriteSettings(PasswordSection("SECRET"));
    Start("secret");
    EXPECT_TRUE(prompted);
    EXPECT_EQ(program->Form1->Contacts.Count(), 2);
    ASSERT_TRUE(Stop());
    const std::string written = Settings();
    EXPECT_NE(written.find("Code=$argon2id$"), std::string::npos);
    EXPECT_EQ(written.find("SECRET"), std::string::npos);

    // This run reads the digest the first one wrote, so it shows that the conversion kept the same
    // password.
    Start("Secret");
    EXPECT_TRUE(prompted);
    EXPECT_FALSE(program->Form1->StartupRefused);
    EXPECT_EQ(program->Form1->Contacts.Count(), 2);
}

TEST_F(StartupTest, PasswordTypedInLowerCaseInOptionsOpensWithAnyMixOfCase)
{
    WritePhonebook(test::Numbered(2));
    TForm1& form = Start(); // no password yet: no prompt
    ASSERT_TRUE(form.isVisible());
    // Set up before Options1Click(), which opens the dialog and comes back only after it is
    // closed.
    test::WhenModal<TOptionsForm>([](TOptionsForm& o) {
        o.CheckBox(1)->click(); // the entries take keys once protection is on
        QTest::keyClicks(o.Edit(1), "tiger lily");
        QTest::keyClicks(o.Edit(2), "tiger lily");
        o.Button1()->click();
    });
    form.Options1Click();
    EXPECT_TRUE(form.Config.PasswordEnabled);
    ASSERT_TRUE(Stop());
    const std::string written = Settings();
    // The fields turn typing into capitals, so the file is searched for both spellings.
    EXPECT_EQ(written.find("TIGER"), std::string::npos);
    EXPECT_EQ(written.find("tiger"), std::string::npos);
    EXPECT_NE(written.find("Code=$argon2id$"), std::string::npos);

    Start("TiGeR LiLy");
    EXPECT_TRUE(prompted);
    EXPECT_FALSE(program->Form1->StartupRefused);
    EXPECT_EQ(program->Form1->Contacts.Count(), 2);
}

TEST_F(StartupTest, RightEntryWithoutAPhonebookOpensAnEmptyList)
{
    // No phone book is written here; its absence must neither stop the start nor bring up a
    // message box.
    WriteSettings(PasswordSection(MakePasswordCode("X")));
    TForm1& form = Start("x");
    EXPECT_TRUE(prompted);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.Contacts.Count(), 0);
    EXPECT_TRUE(boxes.Shown.isEmpty());
}

} // namespace
} // namespace karvel
