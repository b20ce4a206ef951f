/*
 * Runs one synchronisation on a worker thread and brings its result back through the event loop of
 * the runner's thread. Start hands the opener, account and snapshot to the worker, which fills a
 * shared result while WatchedAddressBook notes certificate failures passing through the merge.
 * When the thread ends, a handler on the runner's side publishes that result and emits Finished.
 * TakeResult has to come after Finished and before the next Start, which drops an untaken result.
 */
#include "mainwindow/SyncRunner.h"

#include "sync/CardDavAccount.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <utility>

namespace karvel {
namespace {

// The fingerprint a certificate error carries; empty for any other error.
std::string UntrustedFingerprintOf(const AddressBookError& error)
{
    const auto* untrusted = dynamic_cast<const UntrustedCertificateError*>(&error);
    return untrusted ? untrusted->Fingerprint() : std::string();
}

// Passes every call on and notes the fingerprint of a certificate the
// system does not trust, which the merge reports only as an error text.
class WatchedAddressBook final : public AddressBook
{
public:
    WatchedAddressBook(AddressBook& book, std::string& untrusted)
        : book_(book), untrusted_(untrusted)
    {
    }
    AddressBookListing List(const std::string& syncToken) override
    {
        return Watch([&] { return book_.List(syncToken); });
    }
    std::vector<RemoteCard> Fetch(const std::vector<std::string>& hrefs) override
    {
        return Watch([&] { return book_.Fetch(hrefs); });
    }
    WriteResult Put(const std::string& href, const std::string& vcard, const std::string& ifMatch,
                    std::string& newEtag) override
    {
        return Watch([&] { return book_.Put(href, vcard, ifMatch, newEtag); });
    }
    WriteResult Delete(const std::string& href, const std::string& ifMatch) override
    {
        return Watch([&] { return book_.Delete(href, ifMatch); });
    }
    std::string HrefForNewCard(const std::string& uid) const override
    {
        return book_.HrefForNewCard(uid);
    }

private:
    // The exception is rethrown unchanged, so the merge handles it as if unwatched. A later error
    // of another kind overwrites the fingerprint with an empty string, so the last error decides.
    template <class F> auto Watch(F&& call) -> decltype(call())
    {
        try {
            return call();
        } catch (const AddressBookError& e) {
            untrusted_ = UntrustedFingerprintOf(e);
            throw;
        }
    }

    AddressBook& book_;
    std::string& untrusted_;
};

} // namespace

SyncRunner::SyncRunner(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<karvel::SyncCounts>("karvel::SyncCounts");
}

SyncRunner::~SyncRunner()
{
    // Disconnecting first keeps the finished handler from running on a runner being destroyed; the
    // wait lasts until the merge returns, as nothing here interrupts it.
    if (thread_) {
        thread_->disconnect(this);
        thread_->wait();
        delete thread_;
    }
}

bool SyncRunner::Start(AddressBookOpener opener, CardDavAccount account, SyncSnapshot snapshot)
{
    if (thread_)
        return false;
    // Shared by the worker and the finished handler, so it outlives whichever lambda goes first.
    // The worker alone writes it, and the runner reads it only after the thread has finished.
    auto result = std::make_shared<SyncRunResult>();
    result_.reset();
    thread_ =
        QThread::create([this, result, opener = std::move(opener), account = std::move(account),
                         snapshot = std::move(snapshot)]() mutable {
            try {
                const std::unique_ptr<AddressBook> opened = opener(account);
                if (!opened)
                    throw AddressBookError(0, "the address book could not be opened");
                WatchedAddressBook book(*opened, result->UntrustedCertificate);
                // Progress goes to the window's thread; a runner gone by then
                // takes none.
                result->Outcome = RunSync(book, snapshot, [this](const SyncCounts& counts) {
                    QMetaObject::invokeMethod(
                        this, [this, counts] { emit Progress(counts); }, Qt::QueuedConnection);
                });
                // A merge that fails without throwing still leaves its outcome, so its error and
                // status are copied to where callers look for either kind of failure.
                if (!result->Outcome->completed) {
                    result->Error = result->Outcome->error;
                    result->Status = result->Outcome->errorStatus;
                }
            } catch (const AddressBookError& e) {
                result->Error = e.what();
                result->Status = e.Status();
                result->UntrustedCertificate = UntrustedFingerprintOf(e);
            } catch (const std::exception& e) {
                result->Error = e.what();
            }
        });
    connect(thread_, &QThread::finished, this, [this, result] {
        // The thread pointer is cleared and the result stored before Finished goes out, so a slot
        // may call TakeResult and then Start at once.
        thread_->deleteLater();
        thread_ = nullptr;
        result_ = result;
        emit Finished();
    });
    thread_->start();
    return true;
}

void SyncRunner::WaitForEnd()
{
    if (!thread_)
        return;
    // The finished handler is delivered through this thread's event loop, so blocking on the
    // thread itself would never bring Finished.
    QEventLoop loop;
    connect(this, &SyncRunner::Finished, &loop, &QEventLoop::quit);
    loop.exec();
}

SyncRunResult SyncRunner::TakeResult()
{
    // Without a stored result the caller gets an empty one, whose Completed() is false.
    SyncRunResult taken = result_ ? std::move(*result_) : SyncRunResult{};
    result_.reset();
    return taken;
}

} // namespace karvel
