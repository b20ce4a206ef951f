// Faults the main window meets with its files: something in the phone
// book's place at start-up, folders the user may not write, a disk that
// fills during the shutdown save. Each gives its run-time text in the error
// report, and the window stays open and usable with every contact it holds.
#include "mainwindow/WindowFixture.h"

#include <QDir>
#include <QFile>
#include <csignal>
#include <optional>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace karvel::test {
namespace {

constexpr uid_t Nobody = 65534;

// File access of this thread as the unprivileged account "nobody", so that
// permission bits apply although the tests run as root. Only the file system
// identity changes; the window's code runs on this thread.
// An ordinary user meets the permission bits as it is.
class FileAccessAsNobody
{
public:
    FileAccessAsNobody()
    {
        if (!asRoot_)
            return;
        ::setfsgid(Nobody);
        ::setfsuid(Nobody);
    }
    ~FileAccessAsNobody()
    {
        if (!asRoot_)
            return;
        ::setfsuid(0);
        ::setfsgid(0);
    }
    FileAccessAsNobody(const FileAccessAsNobody&) = delete;
    FileAccessAsNobody& operator=(const FileAccessAsNobody&) = delete;

private:
    const bool asRoot_ = ::geteuid() == 0;
};

// Every write past the limit fails as a full disk would.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, previous_);
    }

private:
    rlimit old_{};
    void (*previous_)(int) = SIG_DFL;
};

class WindowFaults : public WindowTest
{
protected:
    // Hands the whole test folder to "nobody", as a user's own files are.
    void GiveFoldersToNobody()
    {
        if (::geteuid() != 0)
            return; // the folders are already the user's own
        const std::string root = dir.path().toStdString();
        ASSERT_EQ(::chown(root.c_str(), Nobody, Nobody), 0);
        for (const QString& sub : {QStringLiteral("program"), QStringLiteral("config")}) {
            const QString path = dir.path() + QLatin1Char('/') + sub;
            ASSERT_EQ(::chown(path.toLocal8Bit().constData(), Nobody, Nobody), 0);
            for (const QString& name : QDir(path).entryList(QDir::Files))
                ASSERT_EQ(::chown((path + QLatin1Char('/') + name).toLocal8Bit().constData(),
                                  Nobody, Nobody),
                          0);
        }
    }

    // The window is usable: no operation hangs, the normal cursor is back,
    // the list is shown and the commands run.
    void ExpectUsable(TForm1& f)
    {
        EXPECT_FALSE(f.Busy());
        EXPECT_FALSE(f.CommandRefused());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_TRUE(f.isVisible());
        EXPECT_TRUE(f.ListView1->isVisibleTo(&f));
        const int before = f.Contacts.Count();
        const bool modified = f.Contacts.Modified;
        f.Contacts.Add(Person("Added"));
        f.FlushListChanges();
        EXPECT_EQ(f.Model->rowCount(), before + 1);
        f.Contacts.Delete(before);
        f.FlushListChanges();
        f.Contacts.Modified = modified;
    }
};

TEST_F(WindowFaults, SomethingInThePhonebooksPlaceAtStartUp)
{
    struct Case
    {
        const char* what;
        std::function<void(const std::string& path)> make;
        bool asNobody;
    } cases[] = {
        {"a folder", [](const std::string& p) { ::mkdir(p.c_str(), 0755); }, false},
        {"a device", [](const std::string& p) { (void)::symlink("/dev/zero", p.c_str()); }, false},
        // Opening a pipe must not wait for a writer that never comes.
        {"a pipe", [](const std::string& p) { ::mkfifo(p.c_str(), 0644); }, false},
        {"a file the user may not read",
         [](const std::string& p) {
             WriteFile(p, PhonebookBytes(NumberedContacts(3)));
             ::chmod(p.c_str(), 0200);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(folder).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder));
        boxes.boxes.clear();
        // A settings file of an earlier run: the phone book is current.
        WriteSettings("[Update]\nNeedRefresh=0\n");
        const std::string path = PhonebookPath();
        c.make(path);
        struct stat before
        {
        };
        ::lstat(path.c_str(), &before);
        if (c.asNobody)
            GiveFoldersToNobody();
        {
            std::optional<FileAccessAsNobody> nobody;
            if (c.asNobody)
                nobody.emplace();
            TForm1& f = Start();
            ASSERT_EQ(boxes.boxes.size(), 1u);
            EXPECT_EQ(boxes.boxes[0].kind, "ErrorReport");
            EXPECT_EQ(boxes.boxes[0].text.toStdString(), "File access denied");
            EXPECT_EQ(f.Contacts.Count(), 0);
            EXPECT_FALSE(f.Contacts.Modified);
            ExpectUsable(f);
            // Nothing changed, so the close writes the settings only and
            // leaves the thing in the phone book's place alone.
            EXPECT_TRUE(CloseWindow());
        }
        struct stat after
        {
        };
        ASSERT_EQ(::lstat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        form.reset();
    }
}

TEST_F(WindowFaults, FoldersTheUserMayNotWriteKeepTheWindowOpen)
{
    struct Case
    {
        const char* readOnly; // the folder made read-only
        std::string error;
        bool settingsWritten;
    } cases[] = {
        {"config", "Unable to write to KRV36.INI", false},
        {"program", "File access denied", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.readOnly);
        boxes.boxes.clear();
        QFile::remove(QString::fromStdString(settingsPath));
        WritePhonebook({Person("Bob"), Person("Al"), Person("Cy")});
        const std::string original = ReadFile(PhonebookPath());
        GiveFoldersToNobody();
        const std::string readOnly = (dir.path() + QLatin1Char('/') + c.readOnly).toStdString();
        ASSERT_EQ(::chmod(readOnly.c_str(), 0555), 0);
        {
            FileAccessAsNobody nobody;
            TForm1& f = Start();
            ASSERT_EQ(boxes.Count("ErrorReport"), 0);
            f.byName1->trigger(); // a change, so the close saves
            ASSERT_TRUE(f.Contacts.Modified);

            EXPECT_FALSE(CloseWindow());
            EXPECT_FALSE(f.WasClosed());
            ASSERT_EQ(boxes.Count("ErrorReport"), 1);
            EXPECT_EQ(boxes.boxes.back().text.toStdString(), c.error);
            EXPECT_EQ(f.Contacts.Count(), 3);
            EXPECT_EQ(f.Contacts.At(0).Name, "Al");
            EXPECT_TRUE(f.Contacts.Modified);
            ExpectUsable(f);
        }
        EXPECT_EQ(QFile::exists(QString::fromStdString(settingsPath)), c.settingsWritten);
        EXPECT_TRUE(ReadFile(PhonebookPath()) == original);

        // Once the folder may be written again, the next close succeeds.
        ASSERT_EQ(::chmod(readOnly.c_str(), 0755), 0);
        {
            FileAccessAsNobody nobody;
            EXPECT_TRUE(CloseWindow());
        }
        EXPECT_TRUE(ReadFile(PhonebookPath()) ==
                    PhonebookBytes({Person("Al"), Person("Bob"), Person("Cy")}));
        form.reset();
    }
}

TEST_F(WindowFaults, DiskFullDuringTheShutdownSaveKeepsEverything)
{
    const std::vector<Contact> contacts = NumberedContacts(200); // 73,600 bytes
    WritePhonebook(contacts);
    const std::string original = ReadFile(PhonebookPath());
    TForm1& f = Start();
    f.byCompany1->trigger();
    ASSERT_TRUE(f.Contacts.Modified);
    std::vector<Contact> sorted;
    for (int i = 0; i < f.Contacts.Count(); ++i)
        sorted.push_back(f.Contacts.At(i));
    {
        // Room for the settings file but not for the phone book.
        FileSizeLimit limit(16 * 1024);
        EXPECT_FALSE(CloseWindow());
    }
    EXPECT_FALSE(f.WasClosed());
    ASSERT_EQ(boxes.Count("ErrorReport"), 1);
    EXPECT_EQ(boxes.boxes.back().text.toStdString(), "Disk full");
    EXPECT_TRUE(ReadFile(PhonebookPath()) == original);
    EXPECT_TRUE(f.Contacts.Modified);
    ASSERT_EQ(f.Contacts.Count(), 200);
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(f.Contacts.At(i), sorted[static_cast<std::size_t>(i)]) << i;
    // No unfinished file is left beside the phone book, only the lock of the run.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files),
              (QStringList{QStringLiteral("KRV36.KRV"), QStringLiteral("KRV36.KRV.lock")}));
    ExpectUsable(f);

    EXPECT_TRUE(CloseWindow());
    EXPECT_TRUE(ReadFile(PhonebookPath()) == PhonebookBytes(sorted));
}

} // namespace
} // namespace karvel::test
