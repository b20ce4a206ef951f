#pragma once
// The network half of one synchronisation, on a thread of its own: opens the
// account's address book, runs the merge on a snapshot of the phone book and
// hands the outcome back to the window's thread. The window stays responsive
// meanwhile; progress and the end arrive as signals on its thread.
#include "settings/SyncConnection.h"
#include "sync/AddressBook.h"
#include "sync/SyncEngine.h"

#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QThread;

namespace karvel {

// Opens the account's address book; runs on the sync's thread and may
// throw AddressBookError.
using AddressBookOpener = std::function<std::unique_ptr<AddressBook>(const CardDavAccount&)>;

// How one run ended.
struct SyncRunResult
{
    // The merge's outcome; absent when the address book could not even be
    // opened. An outcome that did not complete carries the error itself.
    std::optional<SyncOutcome> Outcome;
    std::string Error; // when there is no outcome, or it did not complete
    int Status = 0;    // the server's HTTP status, 0 when no answer came
    // The SHA-256 fingerprint of a certificate the system does not trust
    // that stopped the run; empty otherwise.
    std::string UntrustedCertificate;

    bool Completed() const { return Outcome && Outcome->completed; }
};

class SyncRunner : public QObject
{
    Q_OBJECT
public:
    explicit SyncRunner(QObject* parent = nullptr);
    // Waits for a run still going: its thread may not outlive the runner.
    ~SyncRunner() override;

    // Starts a run; false (and nothing started) while one is going.
    bool Start(AddressBookOpener opener, CardDavAccount account, SyncSnapshot snapshot);
    bool Running() const { return thread_ != nullptr; }
    // Blocks until the run has ended and Finished has been sent, keeping the
    // window painted (events are processed meanwhile).
    void WaitForEnd();
    // The last run's result, once Finished was sent; taken only once.
    SyncRunResult TakeResult();

signals:
    void Progress(const karvel::SyncCounts& counts);
    void Finished();

private:
    QThread* thread_ = nullptr;
    std::shared_ptr<SyncRunResult> result_;
};

} // namespace karvel
