// Synchronising the phone book with an address book on a server: the Tools
// command, the syncs at start-up and at close, the progress in the status
// line, applying the outcome and the summary, and the side file that keeps
// the contacts' identity on the server between runs.
#include "mainwindow/TForm1.h"

#include "common/AnsiQt.h"
#include "mainwindow/SyncRunner.h"
#include "settings/SyncConnection.h"
#include "store/PhonebookFolder.h"
#include "sync/CredentialStore.h"
#include "sync/SideFile.h"
#include "sync/SyncEngine.h"
#include "ui_TForm1.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QStringList>
#include <stdexcept>
#include <utility>

namespace karvel {

struct TForm1::SyncParts
{
    SyncState State;
    SyncRunner* Runner = nullptr;
    // The run was started by the settings (start-up, close), not the menu:
    // only conflicts and errors ask for the user's attention.
    bool Automatic = false;
    // The user has said that the contacts of an emptied address book go.
    bool DeleteForEmptiedServer = false;
};

namespace {

const QString ProgressTitle = QStringLiteral("Synchronizing phone book...");

QString Utf8(const std::string& text)
{
    return QString::fromStdString(text);
}

QString ProgressText(const SyncCounts& c)
{
    return ProgressTitle + QStringLiteral(" %1 uploaded, %2 taken, %3 deleted, %4 conflict(s)")
                               .arg(c.uploaded)
                               .arg(c.taken)
                               .arg(c.deletedHere + c.deletedThere)
                               .arg(c.conflicts);
}

QString SummaryText(const SyncCounts& c, const std::vector<std::string>& conflictNames)
{
    QString text = QStringLiteral("The phone book is synchronized with the address book.\n\n"
                                  "Uploaded: %1\nTaken from the server: %2\nDeleted here: %3\n"
                                  "Deleted on the server: %4\nConflicts: %5")
                       .arg(c.uploaded)
                       .arg(c.taken)
                       .arg(c.deletedHere)
                       .arg(c.deletedThere)
                       .arg(c.conflicts);
    if (!conflictNames.empty()) {
        QStringList names;
        for (const std::string& name : conflictNames)
            names << ToQt(name);
        text += QStringLiteral("\n\nThese contacts were changed both here and on the server. The "
                               "server's version was taken; this phone book's version is kept "
                               "as:\n") +
                names.join(QLatin1Char('\n'));
    }
    return text;
}

} // namespace

void TForm1::SetupSync()
{
    Synchronize1 = ui_->Synchronize1;
    Sync = std::make_shared<SyncParts>();
    Sync->Runner = new SyncRunner(this);
    connect(Synchronize1, &QAction::triggered, this,
            [this] { RunCommand([&] { Synchronize1Click(); }); });
    connect(Sync->Runner, &SyncRunner::Progress, this, [this](const SyncCounts& counts) {
        UpdateStatusLine(1, FromQt(ProgressText(counts)));
    });
    connect(Sync->Runner, &SyncRunner::Finished, this,
            [this] { RunCommand([&] { FinishSync(); }); });
}

bool TForm1::Synchronizing() const
{
    return Sync && Sync->Runner->Running();
}

bool TForm1::RefusedWhileSynchronizing()
{
    if (!Synchronizing())
        return false;
    Boxes.Information(this, QStringLiteral("The phone book is being synchronized. Try again when "
                                           "the synchronization has finished."));
    return true;
}

void TForm1::Synchronize1Click()
{
    StartSync(false);
}

void TForm1::SyncAtStartup()
{
    if (Config.SyncAutomatically && SyncConfigured(Config) && !ReadOnly && !StartupRefused &&
        !closed_)
        RunCommand([this] { StartSync(true); });
}

void TForm1::SyncAtClose()
{
    if (ReadOnly || StartupRefused)
        return;
    if (!Synchronizing() && Config.SyncAutomatically && SyncConfigured(Config))
        RunCommand([this] { StartSync(true); });
    if (!Synchronizing())
        return;
    // The close waits with the window painted but taking no input; what the
    // run brings in is applied and saved before the window goes.
    // A run that ends by asking about the server's certificate may start
    // the next one.
    LongOperationCursor cursor(*this);
    ++refuseInput_;
    while (Synchronizing())
        Sync->Runner->WaitForEnd();
    --refuseInput_;
}

void TForm1::StartSync(bool automatic)
{
    if (CommandRefused())
        return;
    if (ReadOnly) {
        Boxes.Information(this, QStringLiteral("The phone book is open read-only in this window: "
                                               "another Karvel synchronizes it."));
        return;
    }
    if (RefusedWhileSynchronizing())
        return;
    if (!SyncConfigured(Config)) {
        Boxes.Information(this, QStringLiteral("No address book is set up. Enter it on the "
                                               "Synchronize page of Tools > Options."));
        return;
    }
    CardDavAccount account;
    account.url = Config.SyncUrl;
    account.user = Config.SyncUser;
    account.trustedCertificateSha256 = Config.SyncTrustedCertificate;
    std::optional<std::string> password;
    try {
        if (!Passwords)
            throw std::runtime_error("No keyring is available to keep the password.");
        password = Passwords->ReadPassword(account.url, account.user);
    } catch (const std::exception& e) {
        Boxes.Error(this, Utf8(e.what())); // the keeper's own sentence

        return;
    }
    if (!password) {
        Boxes.Error(this, QStringLiteral("No password is stored for %1 at %2. Enter it on the "
                                         "Synchronize page of Tools > Options.")
                              .arg(Utf8(account.user), Utf8(account.url)));
        return;
    }
    account.password = std::move(*password);
    if (!OpenAddressBook) {
        Boxes.Error(this, QStringLiteral("This program cannot reach address books."));
        return;
    }
    Sync->Automatic = automatic;
    // The records belong to the address book as the settings name it.
    Sync->State.UseAddressBook(Config.SyncUrl);
    SyncSnapshot snapshot = TakeSyncSnapshot(Contacts, Sync->State, Config.CategoryNames);
    snapshot.deleteForEmptiedServer = std::exchange(Sync->DeleteForEmptiedServer, false);
    Sync->Runner->Start(OpenAddressBook, std::move(account), std::move(snapshot));
    UpdateStatusLine(1, FromQt(ProgressTitle));
}

void TForm1::FinishSync()
{
    SyncRunResult result = Sync->Runner->TakeResult();
    UpdateStatusLine(1, "");
    const bool phonebookOnDisk = QFileInfo::exists(PhonebookPath);
    // What the summary tells, kept before the outcome is handed over.
    const SyncCounts counts = result.Outcome ? result.Outcome->counts : SyncCounts{};
    const std::vector<std::string> conflictNames =
        result.Outcome ? result.Outcome->conflictNames : std::vector<std::string>{};
    const int emptiedServerContacts = result.Outcome ? result.Outcome->emptiedServerContacts : 0;
    if (result.Outcome) {
        // What the run did on the server is remembered even when it stopped
        // half way; the contacts change only when it completed.
        LongOperation busy(*this);
        ApplySyncOutcome(Contacts, Sync->State, std::move(*result.Outcome));
    }
    if (!result.Completed()) {
        // The side file keeps the writes that were done; with edits not yet
        // saved it waits for the phone book's next save.
        // The run's own error is still to be shown, whatever this one does.
        if (!Contacts.Modified && phonebookOnDisk) {
            try {
                WriteSyncSideFile();
            } catch (const std::exception& e) {
                ReportError(e);
            }
        }
        if (emptiedServerContacts > 0) {
            AskAboutEmptiedServer(emptiedServerContacts);
            return;
        }
        if (!result.UntrustedCertificate.empty()) {
            const QString question =
                QStringLiteral("The server's certificate is not trusted by this system. Its "
                               "SHA-256 fingerprint is:\n\n%1\n\nTrust this certificate for "
                               "this server and synchronize? Compare the fingerprint with the "
                               "one the server's administrator gives before you choose Yes.")
                    .arg(Utf8(result.UntrustedCertificate));
            if (Boxes.Confirm(this, question)) {
                Config.SyncTrustedCertificate = result.UntrustedCertificate;
                StartSync(Sync->Automatic);
            }
            return;
        }
        Boxes.Error(this, QStringLiteral("The phone book could not be synchronized: %1.\n\n"
                                         "Nothing in the phone book was changed.")
                              .arg(Utf8(result.Error)));
        return;
    }
    {
        LongOperation busy(*this);
        if (Contacts.Modified || (!phonebookOnDisk && Contacts.Count() > 0)) {
            MakePhonebookFolder(ToLocalPath(PhonebookFolder));
            if (SavePhonebookGuarded(true, *this))
                Contacts.Modified = false;
        } else if (phonebookOnDisk) {
            WriteSyncSideFile(); // the phone book on disk is the list as it is
        }
    }
    if (Sync->Automatic && counts.conflicts == 0) {
        UpdateStatusLine(1, FromQt(QStringLiteral("Synchronized: %1 uploaded, %2 taken, %3 deleted")
                                       .arg(counts.uploaded)
                                       .arg(counts.taken)
                                       .arg(counts.deletedHere + counts.deletedThere)));
        return;
    }
    Boxes.Information(this, SummaryText(counts, conflictNames));
}

// A server that lost its storage looks like one whose every card was deleted
// on purpose; the user decides, and the safe answer is the default.
void TForm1::AskAboutEmptiedServer(int contacts)
{
    if (Sync->Automatic) {
        Boxes.Error(this, QStringLiteral("The address book on the server is empty, although %1 "
                                         "contact(s) here came from it. Choose Tools > "
                                         "Synchronize to decide what becomes of them.\n\n"
                                         "Nothing in the phone book was changed.")
                              .arg(contacts));
        return;
    }
    if (Boxes.Confirm(this, QStringLiteral("The address book on the server is empty, although "
                                           "%1 contact(s) here came from it. Keep them and "
                                           "upload them to the server again?\n\nChoose No "
                                           "to delete them here as well.")
                                .arg(contacts))) {
        // Forgotten records make every contact here a new one for the server.
        Sync->State.records.clear();
        Sync->State.syncToken.clear();
    } else {
        Sync->DeleteForEmptiedServer = true;
    }
    StartSync(false);
}

void TForm1::ReadSyncSideFile()
{
    Sync->State = SyncState{};
    if (!SyncConfigured(Config))
        return;
    SideFileLoad load;
    try {
        load = ReadSideFile(phonebookFile_, Contacts, LoadedFingerprint());
    } catch (const std::exception& e) {
        // The phone book is loaded all the same; the sync starts afresh.
        CursorPause pause;
        Boxes.Error(this, QStringLiteral("%1 could not be read: %2. The next synchronization "
                                         "starts afresh.")
                              .arg(ToQt(SideFilePath(phonebookFile_)), ToQt(e.what())));
        return;
    }
    Sync->State = std::move(load.state);
    if (!load.problem.empty()) {
        CursorPause pause;
        const QString kept =
            load.setAside ? QStringLiteral(" It has been kept as %1.").arg(ToQt(load.setAsidePath))
                          : QString();
        Boxes.Information(this,
                          QStringLiteral("%1 could not be used (%2).%3 The next "
                                         "synchronization starts afresh.")
                              .arg(ToQt(SideFilePath(phonebookFile_)), ToQt(load.problem), kept));
    }
}

void TForm1::WriteSyncSideFile()
{
    if (ReadOnly || !Sync || !SyncConfigured(Config) || Sync->State.Empty())
        return;
    try {
        WriteSideFile(phonebookFile_, Contacts, Sync->State, StatFingerprint(phonebookFile_));
    } catch (const std::exception& e) {
        // The phone book itself is saved by now; the error says which file
        // was not.
        throw std::runtime_error("The synchronization file " + SideFilePath(phonebookFile_) +
                                 " was not written: " + e.what());
    }
}

} // namespace karvel
