/*
 * Makes the asynchronous jobs of QtKeychain behave like plain calls. Each method builds its job on
 * the stack and hands it to Run, which sets the options and the key, starts the job, waits in a
 * local event loop and turns failures into exceptions. After Run returns, the job still holds its
 * result and error for the method to read.
 */
#include "sync/KeyringCredentialStore.h"

#include <QEventLoop>
#include <qt6keychain/keychain.h>
#include <stdexcept>

namespace karvel {

namespace {

// Runs a job to its end and throws for any failure but the ones `allowed`.
void Run(QKeychain::Job& job, const std::string& server, const std::string& user,
         QKeychain::Error allowed = QKeychain::NoError)
{
    // The job lives on the caller's stack, so the library must not delete it once it has finished.
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    job.setKey(QString::fromStdString(KeyringCredentialStore::KeyOf(server, user)));
    QEventLoop loop;
    bool finished = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    // The handler is connected before the start, and finished records a job that ends within start
    // itself. Calling quit on a loop not yet running has no effect, so exec would then wait
    // forever.
    job.start();
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (job.error() == QKeychain::NoError || job.error() == allowed)
        return;
    std::string why;
    switch (job.error()) {
    case QKeychain::NoBackendAvailable:
        why = "no keyring is running on this desktop";
        break;
    case QKeychain::AccessDeniedByUser:
    case QKeychain::AccessDenied:
        why = "the keyring refused access";
        break;
    default:
        why = job.errorString().toStdString();
    }
    throw std::runtime_error("The password for " + user + " at " + server +
                             " could not be kept in the keyring: " + why + ".");
}

} // namespace

std::string KeyringCredentialStore::KeyOf(const std::string& server, const std::string& user)
{
    // Reading, writing and forgetting must build the same key; changing its form would leave
    // passwords already kept out of reach.
    return user + "@" + server;
}

std::optional<std::string> KeyringCredentialStore::ReadPassword(const std::string& server,
                                                                const std::string& user)
{
    QKeychain::ReadPasswordJob job(QString::fromLatin1(Service()));
    // A missing entry is an expected outcome, so Run lets it pass and it becomes nullopt; other
    // failures throw.
    Run(job, server, user, QKeychain::EntryNotFound);
    if (job.error() == QKeychain::EntryNotFound)
        return std::nullopt;
    return job.textData().toStdString();
}

void KeyringCredentialStore::WritePassword(const std::string& server, const std::string& user,
                                           const std::string& password)
{
    QKeychain::WritePasswordJob job(QString::fromLatin1(Service()));
    job.setTextData(QString::fromStdString(password));
    Run(job, server, user);
}

void KeyringCredentialStore::ForgetPassword(const std::string& server, const std::string& user)
{
    QKeychain::DeletePasswordJob job(QString::fromLatin1(Service()));
    // Forgetting a password that was never kept counts as done, so this may be called twice.
    Run(job, server, user, QKeychain::EntryNotFound);
}

} // namespace karvel
