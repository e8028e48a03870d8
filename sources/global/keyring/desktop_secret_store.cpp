#include "global/keyring/desktop_secret_store.h"

#ifdef ZELVARO_HAVE_KEYCHAIN

#include <qt5keychain/keychain.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace {

const QString keyring_service = QStringLiteral("Zelvaro");
constexpr int keyring_timeout_ms = 15000;

// Runs a keyring job to its end; the keyring answers through the event loop.
// A job that does not answer in time is let go: it deletes itself when it
// finally ends.
bool runJob(std::unique_ptr<QKeychain::Job>& job, QString& error)
{
    if (QCoreApplication::instance() == nullptr) {
        error = QStringLiteral("the keyring is reachable only once the application object exists");
        return false;
    }
    job->setAutoDelete(false);
    QEventLoop loop;
    bool finished = false;
    // The loop is the connection's context, so the lambda and its references to locals are
    // disconnected on return, even when the job lives on.
    QObject::connect(job.get(), &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(keyring_timeout_ms, &loop, &QEventLoop::quit);
    job->start();
    // A quit() before exec() has no effect, so a job that finished inside start() must skip the
    // loop or it would wait out the full 15 seconds.
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!finished) {
        // The job now owns itself and the caller's pointer becomes null, which is why read() and
        // write() test job before asking for its error.
        job->setAutoDelete(true);
        job.release();
        error = QStringLiteral("the keyring did not answer");
        return false;
    }
    error = job->errorString();
    return job->error() == QKeychain::NoError;
}

class KeychainSecretStore final : public SecretStore
{
public:
    bool read(const QString& name, QString& value, QString& error) override
    {
        auto* read_job = new QKeychain::ReadPasswordJob(keyring_service);
        std::unique_ptr<QKeychain::Job> job(read_job);
        read_job->setKey(name);
        value.clear();
        if (runJob(job, error)) {
            value = read_job->textData();
            return true;
        }
        // No entry is an answer, not a failure.
        return job && job->error() == QKeychain::EntryNotFound;
    }

    bool write(const QString& name, const QString& value, QString& error) override
    {
        std::unique_ptr<QKeychain::Job> job;
        // Deleting an entry that does not exist counts as success, so clearing a secret twice is
        // harmless.
        if (value.isEmpty()) {
            auto* delete_job = new QKeychain::DeletePasswordJob(keyring_service);
            job.reset(delete_job);
            delete_job->setKey(name);
            return runJob(job, error) || (job && job->error() == QKeychain::EntryNotFound);
        }
        auto* write_job = new QKeychain::WritePasswordJob(keyring_service);
        job.reset(write_job);
        write_job->setKey(name);
        write_job->setTextData(value);
        return runJob(job, error);
    }
};

} // namespace

std::shared_ptr<SecretStore> makeDesktopSecretStore()
{
    return std::make_shared<KeychainSecretStore>();
}

#else

namespace {

class NoKeyringSecretStore final : public SecretStore
{
public:
    bool read(const QString&, QString& value, QString& error) override
    {
        value.clear();
        error = QStringLiteral("this build has no keyring support");
        return false;
    }
    bool write(const QString&, const QString&, QString& error) override
    {
        error = QStringLiteral("this build has no keyring support");
        return false;
    }
};

} // namespace

std::shared_ptr<SecretStore> makeDesktopSecretStore()
{
    return std::make_shared<NoKeyringSecretStore>();
}

#endif
