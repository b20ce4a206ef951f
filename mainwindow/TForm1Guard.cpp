// Keeping the phone book safe from what happens around the program: the
// lock that keeps a second Karvel from saving over the first, the check
// before a save that no other program's version gets lost, the temporaries
// of an interrupted save, and the save on the exit path when the display
// goes away.
#include "mainwindow/TForm1.h"

#include "common/AnsiQt.h"
#include "mainwindow/DetailsTable.h"
#include "mainwindow/IconGridView.h"
#include "mainwindow/ListView.h"
#include "settings/Settings.h"
#include "store/KeptVersion.h"
#include "store/Leftovers.h"
#include "store/PhonebookFile.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <cstdio>
#include <future>
#include <unistd.h>

namespace karvel {
namespace {

// Seconds after which a lock file that cannot be read is taken for stale.
constexpr int UnreadableLockAge = 10;

QString FileName(const std::string& path)
{
    return QDir::toNativeSeparators(QString::fromLocal8Bit(path.c_str()));
}

} // namespace

bool TForm1::TakePhonebookLock()
{
    // An installed program's data folder is made at the first save: until
    // then there is no lock to take, and a phone book that another copy
    // saves in the meantime is asked about before this one saves.
    const QString lockPath = PhonebookPath + QStringLiteral(".lock");
    auto lock = std::make_unique<QLockFile>(lockPath);
    // A lock is stale only once the process that took it is gone, however
    // long that copy has been running.
    lock->setStaleLockTime(0);
    const auto hold = [&] {
        lock_ = std::move(lock);
        RemoveLeftovers();
        return true;
    };
    if (lock->tryLock(0))
        return hold();
    if (lock->error() != QLockFile::LockFailedError) {
        // A folder that takes no lock file (read-only, full): no copy can
        // save there either, so nothing is at stake. The save reports why.
        return true;
    }
    qint64 pid = 0;
    QString host, application;
    if (!lock->getLockInfo(&pid, &host, &application)) {
        // Gone in the meantime (the other copy ended), or a lock file that
        // names no process: cut short by a crash or a full disk, it is stale
        // once it is older than a starting copy needs to write it.
        const QFileInfo info(lockPath);
        const bool stale =
            info.exists() &&
            info.lastModified().secsTo(QDateTime::currentDateTime()) > UnreadableLockAge &&
            lock->removeStaleLockFile();
        if ((!info.exists() || stale) && lock->tryLock(0))
            return hold();
    }
    QString holder = pid > 0 ? QStringLiteral("process %1").arg(pid)
                             : QStringLiteral("a process that is starting");
    char localHost[256] = {};
    ::gethostname(localHost, sizeof localHost - 1);
    if (!host.isEmpty() && host != QString::fromLocal8Bit(localHost))
        holder += QStringLiteral(" on ") + host;
    const QString question = QStringLiteral("The phone book %1 is open in another Karvel (%2).\n\n"
                                            "Open it read-only here? Choose No to quit.")
                                 .arg(QDir::toNativeSeparators(PhonebookPath), holder);
    CursorPause pause;
    if (!Boxes.Confirm(this, question))
        return false;
    ReadOnly = true;
    setWindowTitle(QStringLiteral("Karvel (read-only)"));
    return true;
}

void TForm1::RemoveLeftovers()
{
    const LeftoverCleanup book = CleanPhonebookLeftovers(phonebookFile_);
    CleanSettingsLeftovers(SettingsPath);
    if (book.Kept.empty())
        return;
    QString names;
    for (const std::string& kept : book.Kept)
        names += QStringLiteral("\n") + FileName(kept);
    CursorPause pause;
    Boxes.Information(this, QStringLiteral("An interrupted save left a complete phone book newer "
                                           "than %1. It has been kept as:%2")
                                .arg(QDir::toNativeSeparators(PhonebookPath), names));
}

void TForm1::TakeLoadedFingerprint(bool beforeLoad)
{
    if (beforeLoad)
        loaded_.TakeAfterPaint(phonebookFile_, {ListView1->IconView()->viewport(),
                                                ListView1->DetailsView()->viewport()});
    else
        loaded_.Take(phonebookFile_);
}

FileFingerprint TForm1::LoadedFingerprint()
{
    return loaded_.Get();
}

bool TForm1::SavePhonebookGuarded(bool mayAsk, ::karvel::StatusLine& status)
{
    // The file's state tells whether it was written since; only then are its
    // bytes read to see whether they are others.
    const FileFingerprint before = LoadedFingerprint();
    FileFingerprint now = StatFingerprint(phonebookFile_);
    if (before.Taken && now.Exists && now.Size == before.Size && !SameState(before, now))
        now = TakeFingerprint(phonebookFile_);
    if (ChangedSince(before, now)) {
        // Another program wrote the file since it was read here: its version
        // is kept beside it before this one replaces it.
        const std::string kept = KeptVersionPath(phonebookFile_, now.Modified.tv_sec);
        if (mayAsk) {
            const QString question =
                QStringLiteral("The phone book %1 has been changed by another program since it "
                               "was read.\n\nReplace it with the contacts of this window? The "
                               "other version is kept as %2.")
                    .arg(QDir::toNativeSeparators(PhonebookPath), FileName(kept));
            CursorPause pause;
            if (!Boxes.Confirm(this, question))
                return false;
        }
        CopyToKeptVersion(phonebookFile_, kept);
    }
    SavePhonebook(Contacts, phonebookFile_, status);
    TakeLoadedFingerprint(); // what is on disk now is this window's
    WriteSyncSideFile();
    return true;
}

void TForm1::SaveOnExitPath() noexcept
{
    // Nothing to do after a normal close, a refused start or in a read-only
    // window; and while the phone book loads the list is not yet whole, and
    // the file still holds every contact.
    if (closed_ || StartupRefused || ReadOnly || loading_)
        return;
    // No window can show progress or a question any more: the core alone
    // writes, and an error goes to the standard error output.
    NoStatusLine quiet;
    try {
        TakeWindowRecord();
        SaveSettingsFile(SettingsPath, Config, Window);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Karvel: the settings were not saved: %s.\n", e.what());
    }
    if (!Contacts.Modified)
        return;
    try {
        SavePhonebookGuarded(false, quiet);
        Contacts.Modified = false;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Karvel: the phone book was not saved: %s.\n", e.what());
    }
}

} // namespace karvel
