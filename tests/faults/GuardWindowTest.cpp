// The main window guarding its phone book: a second window on the same
// phone book, another program changing the file between the load and the
// save, the save on the exit path, and the temporaries that killed saves left.
#include "mainwindow/WindowFixture.h"

#include "store/Leftovers.h"

#include <QDir>
#include <QLockFile>
#include <QTest>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace karvel::test {
namespace {

class GuardWindowTest : public WindowTest
{
protected:
    // Another window of the program on the same folder, asking its own boxes.
    std::unique_ptr<TForm1> StartAnother(Settings& config, RecordingBoxes& answers)
    {
        TForm1Environment env;
        env.ProgramFolder = folder;
        env.SettingsPath = settingsPath;
        env.Boxes = &answers;
        auto other = std::make_unique<TForm1>(config, env);
        QApplication::processEvents();
        return other;
    }
    // A started window whose list (sorted by name) waits to be saved.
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
    // The files beside the phone book named KRV36.KRV.<date-time>.
    QStringList KeptVersions() const
    {
        QStringList kept;
        for (const QString& name : QDir(folder).entryList(QDir::Files))
            if (name.startsWith(QStringLiteral("KRV36.KRV.2")))
                kept << folder + QLatin1Char('/') + name;
        return kept;
    }
    static void SetModified(const std::string& path, time_t when)
    {
        const timespec times[2] = {{when, 0}, {when, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
};

TEST_F(GuardWindowTest, SecondWindowOnThePhonebookIsReadOnlyOrQuits)
{
    WritePhonebook({Person("Cy"), Person("Al")});
    Start();
    const std::string original = ReadFile(PhonebookPath());

    Settings secondConfig;
    RecordingBoxes secondBoxes;
    auto second = StartAnother(secondConfig, secondBoxes);
    ASSERT_EQ(secondBoxes.Count("Confirm"), 1);
    const QString question = secondBoxes.boxes[0].text;
    EXPECT_TRUE(
        question.contains(QStringLiteral("is open in another Karvel (process %1)").arg(::getpid())))
        << question.toStdString();
    EXPECT_TRUE(second->ReadOnly);
    EXPECT_EQ(second->windowTitle(), QStringLiteral("Karvel (read-only)"));
    EXPECT_EQ(second->Contacts.Count(), 2); // it may be looked at
    second->byName1->trigger();
    second->Save1Click();
    EXPECT_EQ(secondBoxes.Count("Information"), 1); // Save says why it does nothing
    EXPECT_TRUE(second->close());
    EXPECT_TRUE(ReadFile(PhonebookPath()) == original);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(settingsPath)));
    second.reset();

    // Quitting instead: nothing is read.
    Settings thirdConfig;
    RecordingBoxes thirdBoxes;
    thirdBoxes.confirmAnswer = false;
    auto third = StartAnother(thirdConfig, thirdBoxes);
    EXPECT_TRUE(third->StartupRefused);
    EXPECT_EQ(third->Contacts.Count(), 0);
    third.reset();

    // The first window still holds the lock: a window after its end does not ask.
    EXPECT_TRUE(CloseWindow());
    form.reset();
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/KRV36.KRV.lock")));
    Start();
    EXPECT_EQ(boxes.Count("Confirm"), 0);
    EXPECT_FALSE(form->ReadOnly);
}

TEST_F(GuardWindowTest, StaleLockOfAnEndedProcessIsTakenOver)
{
    WritePhonebook({Person("Al")});
    const QString lockPath = folder + QStringLiteral("/KRV36.KRV.lock");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        QLockFile lock(lockPath);
        const bool locked = lock.tryLock(0);
        ::_exit(locked ? 0 : 1); // ends without giving the lock back
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(QFile::exists(lockPath));
    TForm1& f = Start();
    EXPECT_EQ(boxes.Count("Confirm"), 0);
    EXPECT_FALSE(f.ReadOnly);
    EXPECT_EQ(f.Contacts.Count(), 1);
}

TEST_F(GuardWindowTest, FileChangedByAnotherProgramIsAskedAboutAndKept)
{
    TForm1& f = StartChanged();
    const std::string theirs = PhonebookBytes({Person("Zed")});
    WriteFile(PhonebookPath(), theirs);

    // Declined at the close: nothing is replaced, the window stays open.
    boxes.confirmAnswer = false;
    EXPECT_FALSE(CloseWindow());
    ASSERT_EQ(boxes.Count("Confirm"), 1);
    EXPECT_TRUE(boxes.boxes.back().text.contains(QStringLiteral("changed by another program")));
    EXPECT_TRUE(ReadFile(PhonebookPath()) == theirs);
    EXPECT_TRUE(KeptVersions().isEmpty());
    EXPECT_TRUE(f.Contacts.Modified);
    EXPECT_EQ(boxes.Count("ErrorReport"), 0);

    // Accepted on Save: their version is kept under the name the question gave.
    boxes.confirmAnswer = true;
    f.Save1Click();
    ASSERT_EQ(boxes.Count("Confirm"), 2);
    EXPECT_TRUE(ReadFile(PhonebookPath()) == Sorted());
    const QStringList kept = KeptVersions();
    ASSERT_EQ(kept.size(), 1);
    EXPECT_TRUE(boxes.boxes.back().text.contains(QDir::toNativeSeparators(kept[0])));
    EXPECT_TRUE(ReadFile(kept[0].toStdString()) == theirs);
    EXPECT_FALSE(f.Contacts.Modified);

    // What this window wrote itself, or a file only touched, asks nothing.
    EXPECT_TRUE(f.LoadedFingerprint().Digested); // what it wrote is known before the touch
    SetModified(PhonebookPath(), 1000000000);
    f.byCompany1->trigger();
    EXPECT_TRUE(CloseWindow());
    EXPECT_EQ(boxes.Count("Confirm"), 2);
    EXPECT_EQ(KeptVersions().size(), 1);
}

// The digest of the loaded file waits until the list has been painted; a
// window left alone takes it by itself, so a later touch of the file, which
// leaves its bytes, asks nothing at the close.
TEST_F(GuardWindowTest, ShownWindowDigestsTheLoadedFileByItself)
{
    TForm1& f = StartChanged();
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    QTest::qWait(1200); // longer than the digest ever waits
    SetModified(PhonebookPath(), 1000000000);
    EXPECT_TRUE(CloseWindow());
    EXPECT_EQ(boxes.Count("Confirm"), 0);
    EXPECT_TRUE(ReadFile(PhonebookPath()) == Sorted());
    EXPECT_TRUE(KeptVersions().isEmpty());
}

TEST_F(GuardWindowTest, FileThatAppearedAfterTheStartIsAnotherProgramsToo)
{
    TForm1& f = Start(); // no phone book yet
    f.Contacts.Add(Person("Al"));
    f.Contacts.Modified = true; // as the editor would
    const std::string theirs = PhonebookBytes({Person("Zed")});
    WriteFile(PhonebookPath(), theirs);
    EXPECT_TRUE(CloseWindow());
    EXPECT_EQ(boxes.Count("Confirm"), 1);
    EXPECT_TRUE(ReadFile(PhonebookPath()) == PhonebookBytes({Person("Al")}));
    ASSERT_EQ(KeptVersions().size(), 1);
    EXPECT_TRUE(ReadFile(KeptVersions()[0].toStdString()) == theirs);
}

TEST_F(GuardWindowTest, ExitPathWritesWhatACloseWouldWithoutAsking)
{
    TForm1& f = StartChanged();
    const std::string theirs = PhonebookBytes({Person("Zed")});
    WriteFile(PhonebookPath(), theirs);
    f.SaveOnExitPath();
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_TRUE(ReadFile(PhonebookPath()) == Sorted());
    ASSERT_EQ(KeptVersions().size(), 1);
    EXPECT_TRUE(ReadFile(KeptVersions()[0].toStdString()) == theirs);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(settingsPath)));
    EXPECT_FALSE(f.Contacts.Modified);

    // After a normal close, and in a read-only window, it writes nothing.
    f.byCompany1->trigger();
    Settings otherConfig;
    RecordingBoxes otherBoxes;
    auto readOnly = StartAnother(otherConfig, otherBoxes);
    ASSERT_TRUE(readOnly->ReadOnly);
    readOnly->byCompany1->trigger();
    const std::string written = ReadFile(PhonebookPath());
    QFile::remove(QString::fromStdString(settingsPath));
    readOnly->SaveOnExitPath();
    EXPECT_TRUE(ReadFile(PhonebookPath()) == written);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(settingsPath)));
    readOnly.reset();
    EXPECT_TRUE(CloseWindow());
    const std::string closed = ReadFile(PhonebookPath());
    QFile::remove(QString::fromStdString(settingsPath));
    f.SaveOnExitPath();
    EXPECT_TRUE(ReadFile(PhonebookPath()) == closed);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(settingsPath)));
}

TEST_F(GuardWindowTest, StartUpClearsTheTemporariesOfKilledSaves)
{
    WritePhonebook({Person("Al")});
    SetModified(PhonebookPath(), 1000000000);
    const std::string config = dir.path().toStdString() + "/config";
    const std::string book = folder.toStdString();
    const std::string newer = PhonebookBytes({Person("Al"), Person("Bob")});
    struct Leftover
    {
        std::string path;
        std::string bytes;
        time_t modified; // 0: now
        bool stays;
    } leftovers[] = {
        {book + "/KRV36.KRV.Ab12Cd", std::string(100, 'x'), 0, false},         // cut short
        {book + "/KRV36.KRV.Ef34Gh", std::string(), 0, false},                 // empty
        {book + "/KRV36.KRV.Ij56Kl", newer, 900000000, false},                 // older
        {book + "/KRV36.KRV.Mn78Op", newer, 0, false},                         // kept, renamed
        {book + "/KRV36.KRV.Qr90St", std::string(10, 'y'), 0, true},           // held open
        {book + "/KRV36.KRV.backup", newer, 900000000, true},                  // a person's copy
        {book + "/KRV36.KRV.lock", std::string(), 900000000, true},            // a lock cut short
        {config + "/KRV36.INI.Uv12Wx", std::string("[Password]\n"), 0, false}, // settings
    };
    for (const Leftover& l : leftovers) {
        WriteFile(l.path, l.bytes);
        if (l.modified)
            SetModified(l.path, l.modified);
    }
    const int held = ::open(leftovers[4].path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    Start();
    ::close(held);
    for (const Leftover& l : leftovers)
        EXPECT_EQ(QFile::exists(QString::fromStdString(l.path)), l.stays) << l.path;
    const QStringList kept = KeptVersions();
    ASSERT_EQ(kept.size(), 1);
    EXPECT_TRUE(ReadFile(kept[0].toStdString()) == newer);
    ASSERT_EQ(boxes.Count("Information"), 1);
    EXPECT_TRUE(boxes.boxes[0].text.contains(QDir::toNativeSeparators(kept[0])));
    EXPECT_EQ(form->Contacts.Count(), 1) << "the phone book itself is read as it is";
}

} // namespace
} // namespace karvel::test
