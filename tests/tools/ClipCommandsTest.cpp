// Mail Clip and Fax Clip: the clipboard, the program started, the failure.
#include "ToolsFixture.h"

#include "common/AnsiQt.h"
#include "mainwindow/Clips.h"

#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QThread>
#include <QToolButton>

namespace karvel::test {
namespace {

// The parameter text is split by the rules of QProcess::splitCommand.
TEST(SplitCommandLine, AgreesWithQt)
{
    // A pair of quotes without content yields no argument, and three quotes in a row stand for one
    // literal quote. The no-break space case is written as two literals because a hex escape takes
    // in every hex digit that follows, and b is one.
    const char* commands[] = {"a b",
                              "  a\t\tb ",
                              "\"a b\" c",
                              "x\"a b\"y",
                              "\"\"",
                              "x\"\"y",
                              "\"\"\"",
                              "\"\"\"\"",
                              "\"a \"\"\"b\"\"\" c\"",
                              "\"open",
                              "a\xA0"
                              "b",
                              "--to=$5 \"$1 $2\" '$3'"};
    for (const char* command : commands) {
        // Here the bytes are split first and decoded afterwards, while Qt gets text that is
        // already decoded, so the two agree only if splitting bytes finds the same separators.
        QStringList ours;
        for (const std::string& arg : SplitCommandLine(command))
            ours << ToQt(arg);
        EXPECT_EQ(ours, QProcess::splitCommand(ToQt(command))) << command;
    }
}

// Starts each test with two contacts, the first selected, and a known text on the clipboard. Tests
// then set the templates and programs, trigger a command, and look at the clipboard, the recorded
// launches and the message boxes.
class ClipCommandsTest : public ToolsTest
{
protected:
    void SetUp() override
    {
        ToolsTest::SetUp();
        AddContacts({MakeContact("Smith John", "Acme", "555", "666", "john@acme.org", "1 Road"),
                     MakeContact("Doe Jane", "Beta", "111", "222", "jane@beta.org", "2 Road")});
        form->Contacts.SetSelected(0, true);
        // The clipboard outlives a single test, so it is reset here; a test that still finds
        // "before" knows the command wrote nothing.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    }
    QString Clipboard() const { return QGuiApplication::clipboard()->text(); }
};

TEST_F(ClipCommandsTest, MailClipPutsTheExpansionOnTheClipboard)
{
    // Covers the odd placeholders too: in $$2 the first dollar vanishes and $2 becomes Acme, while
    // $7 names no field and leaves just its 7. The accented letters are single bytes here and must
    // reach the clipboard as real characters.
    settings.MailTemplate = "To: $1 <$5>\r\n\xE9t\xE9 $$2$7";
    settings.GivenNameFirst = true;
    Run([&] { form->CopyccMailformat1Click(); });
    EXPECT_EQ(Clipboard(), QString::fromUtf8("To: John Smith <john@acme.org>\r\nété Acme7"));
    // No program set: nothing is started and nothing reported.
    EXPECT_TRUE(launcher.started.empty());
    EXPECT_TRUE(launcher.opened.empty());
    EXPECT_TRUE(boxes.shown.empty());

    // An empty template still writes: the earlier expansion is replaced by empty text rather than
    // left in place.
    settings.MailTemplate.clear();
    Run([&] { form->CopyccMailformat1Click(); });
    EXPECT_EQ(Clipboard(), QString());
}

TEST_F(ClipCommandsTest, TheToolButtonRunsEvenWhenTheMenuItemWouldBeDisabled)
{
    form->Contacts.At(0).EMail.clear();
    form->Contacts.Changed(0);
    // The brackets make an empty value visible: "[]" differs both from an untouched clipboard and
    // from an empty one.
    settings.MailTemplate = "[$5]";
    // click() does nothing on a disabled button, so this also requires the button to stay enabled
    // for a contact without an e-mail address.
    form->ExplorerButton6->click();
    EXPECT_EQ(Clipboard(), "[]");
    settings.FaxTemplate = "($4)";
    form->ExplorerButton7->click();
    EXPECT_EQ(Clipboard(), "(666)");
}

TEST_F(ClipCommandsTest, NothingHappensUnlessExactlyOneIsSelected)
{
    settings.MailTemplate = settings.FaxTemplate = "$1";
    settings.MailProgram = settings.FaxProgram = "true $1";
    // The first pass leaves no contact selected and the second selects both, so the count is 0 and
    // then 2. Templates and programs are set, so a command that went ahead would show on the
    // clipboard or in the launcher.
    for (bool second : {false, true}) {
        form->Contacts.SetSelected(0, second);
        form->Contacts.SetSelected(1, second);
        Run([&] { form->CopyccMailformat1Click(); });
        Run([&] { form->CopyccFaxformat1Click(); });
        EXPECT_EQ(Clipboard(), "before");
    }
    EXPECT_TRUE(launcher.started.empty());
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(ClipCommandsTest, FaxClipUsesTheFaxSettingsAndAProgramOnThePath)
{
    settings.FaxTemplate = "$4";
    settings.FaxProgram = "true --to=$4 \"$1 / $2\"";
    // A decoy: had the fax command taken the mail program, the started path would end in /false.
    settings.MailProgram = "false";
    form->Contacts.SetSelected(0, false);
    form->Contacts.SetSelected(1, true);
    Run([&] { form->CopyccFaxformat1Click(); });
    EXPECT_EQ(Clipboard(), "222");
    ASSERT_EQ(launcher.started.size(), 1u);
    // The bare name has been resolved to a full path by now. Just its ending is compared, since
    // the directory of true differs between systems.
    EXPECT_TRUE(launcher.started[0].first.endsWith("/true"))
        << launcher.started[0].first.toStdString();
    // The quotes in the setting keep "$1 / $2" together, so the spaces in the name and around the
    // slash do not split it.
    EXPECT_EQ(launcher.started[0].second, (QStringList{"--to=222", "Doe Jane / Beta"}));
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(ClipCommandsTest, AnAddressGetsItsValuesPercentEncoded)
{
    form->Contacts.At(0).EMail = "john@acme.org?cc=evil@x.org&body=hello";
    // The question mark and equals sign of the setting itself keep their meaning; the same
    // characters coming from a value are encoded, so ?cc= turns into %3Fcc%3D and stays part of
    // the recipient.
    settings.MailProgram = "mailto:$5?subject=Order";
    Run([&] { form->CopyccMailformat1Click(); });
    EXPECT_TRUE(launcher.started.empty());
    ASSERT_EQ(launcher.opened.size(), 1u);
    const QUrl& url = launcher.opened[0];
    EXPECT_EQ(url.scheme(), "mailto");
    EXPECT_EQ(url.toEncoded(),
              "mailto:john@acme.org%3Fcc%3Devil@x.org%26body%3Dhello?subject=Order");
    // The query begins at the first unencoded question mark, so this shows that neither cc nor
    // body from the value became a header.
    EXPECT_EQ(url.query(), "subject=Order");
}

TEST_F(ClipCommandsTest, DocumentsAreOpenedByTheDesktopNeverRun)
{
    ASSERT_TRUE(QDir(folder.path()).mkdir("letters"));
    QFile letter(Path("letters/Acme.txt"));
    ASSERT_TRUE(letter.open(QIODevice::WriteOnly));
    letter.close();
    // Even an executable document is only opened when a value named it.
    ASSERT_TRUE(letter.setPermissions(letter.permissions() | QFileDevice::ExeOwner));
    // With $2 as Acme this names the file created above.
    settings.MailProgram = Path("letters/$2.txt").toStdString();
    Run([&] { form->CopyccMailformat1Click(); });
    EXPECT_TRUE(launcher.started.empty());
    ASSERT_EQ(launcher.opened.size(), 1u);
    EXPECT_EQ(launcher.opened[0], QUrl::fromLocalFile(Path("letters/Acme.txt")));

    // A value that would leave the folder is refused.
    form->Contacts.At(0).Company = "../../etc/passwd";
    Run([&] { form->CopyccMailformat1Click(); });
    // The count is still 1 from the first run, so the refused document was not opened.
    EXPECT_EQ(launcher.opened.size(), 1u);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0], "Error: Unable to run \"" + Path("letters/../../etc/passwd.txt") +
                                  "\". The Company \"../../etc/passwd\" would lead out of the "
                                  "document's folder.");
}

TEST_F(ClipCommandsTest, AProgramThatCannotBeStartedIsNamedInTheMessage)
{
    struct Case
    {
        const char* setting;
        const char* message;
    };
    const Case cases[] = {
        {"karvel-no-such-program-4711 $5", "Error: Unable to run \"karvel-no-such-program-4711\"."},
        // Without a space the whole setting is expanded, also in the message.
        {"karvel-no-such-$3", "Error: Unable to run \"karvel-no-such-555\"."},
        // A path with a space is cut at it.
        {"/opt/My Mailer/mail $5", "Error: Unable to run \"/opt/My\"."},
        // A leading space leaves an empty program.
        {" $1", "Error: Unable to run \"\"."},
    };
    settings.MailTemplate = "$5";
    for (const Case& k : cases) {
        // Emptied for each case, so that the count of one below belongs to this run alone.
        boxes.shown.clear();
        settings.MailProgram = k.setting;
        Run([&] { form->CopyccMailformat1Click(); });
        ASSERT_EQ(boxes.shown.size(), 1u) << k.setting;
        EXPECT_EQ(boxes.shown[0], k.message);
        // The clipboard already holds the expansion.
        EXPECT_EQ(Clipboard(), "john@acme.org");
    }
    EXPECT_TRUE(launcher.started.empty());
    EXPECT_TRUE(launcher.opened.empty());
}

// A program of the test's own writes the arguments it received to a file.
TEST_F(ClipCommandsTest, TheProgramReceivesEachValueAsOneLiteralArgument)
{
    const QString script = Path("rec");
    const QString record = Path("rec.json");
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The arguments go to a .part file that is then renamed, so once rec.json exists it is
        // complete and the waiting loop cannot read half of it.
        f.write("#!/usr/bin/python3\n"
                "import json, os, sys\n"
                "out = sys.argv[0] + '.json'\n"
                "with open(out + '.part', 'w', encoding='utf-8') as f:\n"
                "    json.dump(sys.argv[1:], f)\n"
                "os.replace(out + '.part', out)\n");
        // Closed before the run, because buffered text must reach the disk and Linux refuses to
        // execute a file that is open for writing.
        f.close();
        ASSERT_TRUE(f.setPermissions(f.permissions() | QFileDevice::ExeOwner));
    }
    // Holds quotes, spaces, shell operators and a non-ASCII byte. If a shell ever interpreted it,
    // files named pwned, pwned2 or x would appear in the current directory.
    const std::string hostile = "O'Neil \"Bob\" ; $(touch pwned) `touch pwned2` & | > x \xE9";
    form->Contacts.At(0).Name = hostile;
    // The script's path stands unquoted, so the test folder's path must not contain a space.
    settings.MailProgram = script.toStdString() + " $1 --to=$5 \"$2 $3\" $4$6";
    QtProgramLauncher desktop;
    // The form gets a pointer to a local object, so it must not launch anything after this test
    // body ends.
    form->Launcher = &desktop;
    const QString cwd = QDir::currentPath();
    // The started program inherits this directory, so stray files would land where the checks at
    // the end look for them.
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    Run([&] { form->CopyccMailformat1Click(); });
    // Restored before the next assertion that can leave the test early, so later tests do not
    // inherit the changed directory.
    QDir::setCurrent(cwd);
    EXPECT_TRUE(boxes.shown.empty());

    QElapsedTimer clock;
    clock.start();
    // The program runs on its own after the command returns, so its record is polled for up to
    // five seconds; on a timeout the open below fails with a message.
    while (!QFile::exists(record) && clock.elapsed() < 5000)
        QThread::msleep(10);
    QFile f(record);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "the program did not run";
    const QJsonArray args = QJsonDocument::fromJson(f.readAll()).array();
    QStringList received;
    for (const auto& a : args)
        received << a.toString();
    // Four arguments arrive: $4$6 joins 666 and 1 Road into "6661 Road", and the space that came
    // from the value does not split it.
    EXPECT_EQ(received,
              (QStringList{ToQt(hostile), "--to=john@acme.org", "Acme 555", "6661 Road"}));
    EXPECT_FALSE(QFile::exists(Path("pwned")));
    EXPECT_FALSE(QFile::exists(Path("pwned2")));
    EXPECT_FALSE(QFile::exists(Path("x")));
}

// A mailer that takes its message as key=value pairs: a value that would add a
// key never reaches it, and the user is told which value and why. The
// program of the test's own notes each run's arguments as one line.
TEST_F(ClipCommandsTest, AValueCannotAddAKeyToTheProgramsKeyValueArgument)
{
    const QString script = Path("mailer");
    const QString record = Path("mailer.log");
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Opened for appending, so each run adds a line and the number of lines tells how many
        // runs took place.
        f.write("#!/usr/bin/python3\n"
                "import json, sys\n"
                "with open(sys.argv[0] + '.log', 'a', encoding='utf-8') as f:\n"
                "    f.write(json.dumps(sys.argv[1:]) + '\\n')\n");
        f.close();
        ASSERT_TRUE(f.setPermissions(f.permissions() | QFileDevice::ExeOwner));
    }
    QtProgramLauncher desktop;
    form->Launcher = &desktop;
    settings.MailProgram = script.toStdString() + " -compose to=$5,subject=$1";

    form->Contacts.At(0).EMail = "john@acme.org,bcc=spy@evil.org";
    Run([&] { form->CopyccMailformat1Click(); });
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0], "Error: Unable to run \"" + script +
                                  "\". The E-mail \"john@acme.org,bcc=spy@evil.org\" would add "
                                  "the key \"bcc\" to the list of keys and values "
                                  "\"to=$5,subject=$1\".");
    form->Contacts.At(0).EMail = "john@acme.org";
    // The comma before John is harmless because no equals sign follows that word; the one before
    // attachment would start a new key.
    form->Contacts.At(0).Name = "Smith, John,attachment='/etc/passwd'";
    Run([&] { form->CopyccMailformat1Click(); });
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_TRUE(boxes.shown[1].contains("The Name \"Smith, John,attachment='/etc/passwd'\" would "
                                        "add the key \"attachment\""))
        << boxes.shown[1].toStdString();

    // A value with commas of its own is no key and goes through whole.
    form->Contacts.At(0).Name = "Smith, John";
    Run([&] { form->CopyccMailformat1Click(); });
    // The boxes are not cleared between the runs, so a count still at 2 means this third run
    // reported nothing.
    EXPECT_EQ(boxes.shown.size(), 2u);
    QElapsedTimer clock;
    clock.start();
    while (!QFile::exists(record) && clock.elapsed() < 5000)
        QThread::msleep(10);
    QThread::msleep(50); // a refused run, had there been one, would be in the log too
    QFile f(record);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "the program did not run";
    // Trimming drops the final newline, which would otherwise add an empty entry and make one run
    // look like two.
    const QList<QByteArray> runs = f.readAll().trimmed().split('\n');
    ASSERT_EQ(runs.size(), 1);
    QStringList received;
    for (const auto& a : QJsonDocument::fromJson(runs[0]).array())
        received << a.toString();
    EXPECT_EQ(received, (QStringList{"-compose", "to=john@acme.org,subject=Smith, John"}));
}

} // namespace
} // namespace karvel::test
