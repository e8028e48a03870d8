/*
 * Streams one installer into a QSaveFile, hashes it on the way and lets it replace the target once
 * status, digest and writes have passed. start() opens the file and sends the request,
 * onReadyRead() hands each chunk to take(), and onFinished() judges the whole. A set reply marks a
 * running transfer. Both reply and file are cleared before the closing signal, so its slot can
 * start another download.
 */
#include "update/installer_download.h"

#include "global/app_settings.h"
#include "global/network_requests.h"
#include "global/secure_request.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>
#include <QTimer>

InstallerDownload::InstallerDownload(QObject* parent)
    : QObject(parent), manager(new QNetworkAccessManager(this))
{
    qRegisterMetaType<InstallerDownload::Failure>("InstallerDownload::Failure");
}

InstallerDownload::~InstallerDownload()
{
    // A transfer still running ends without touching the target.
    if (reply) {
        // abort() emits finished at once, and onFinished() would then emit failed() from an object
        // being destroyed.
        reply->disconnect(this);
        reply->abort();
    }
    if (file)
        file->cancelWriting();
}

void InstallerDownload::setCaCertificates(const QList<QSslCertificate>& list)
{
    authorities = list;
}

QString InstallerDownload::pendingInstallerPath(const QString& executable_path)
{
    return executable_path + QLatin1Char('_');
}

bool InstallerDownload::start(const QUrl& url, const QString& sha256_hex, const QString& target_path)
{
    // This refusal emits no failed(), which would look like the end of the running download.
    if (reply)
        return false;
    // fromHex() skips invalid characters, so the decoded length is what counts: 64 hex digits give
    // the 32 bytes required below.
    const QByteArray digest = QByteArray::fromHex(sha256_hex.toLatin1());
    if (!secure_request::isAllowed(url) || digest.size() != 32 || target_path.isEmpty()) {
        const QString reason = !secure_request::isAllowed(url)
                                   ? tr("Only HTTPS addresses are used: %1").arg(url.toString())
                                   : tr("The installer cannot be verified: no digest was published for it.");
        // Delayed to the next turn of the event loop, so the caller sees false before failed()
        // arrives.
        QTimer::singleShot(0, this, [this, reason] { emit failed(Failure::refused, reason); });
        return false;
    }
    expected = digest;
    target = target_path;
    writeError.clear();
    hash.reset();
    file = std::make_unique<QSaveFile>(target);
    if (!file->open(QIODevice::WriteOnly)) {
        const QString reason = file->errorString();
        file.reset();
        QTimer::singleShot(0, this, [this, reason] { emit failed(Failure::storage, reason); });
        return false;
    }
    // Each request takes the user's proxy settings as they are now.
    if (const AppSettings* settings = AppSettings::global())
        settings->applyProxy(manager);
    qDebug() << "Installer download from" << url.toString();
    reply = manager->get(secure_request::make(url, authorities));
    network_requests::watch(reply);
    connect(reply, &QNetworkReply::readyRead, this, &InstallerDownload::onReadyRead);
    connect(reply, &QNetworkReply::downloadProgress, this, &InstallerDownload::progress);
    connect(reply, &QNetworkReply::finished, this, &InstallerDownload::onFinished);
    return true;
}

void InstallerDownload::abort()
{
    if (reply)
        reply->abort();
}

void InstallerDownload::onReadyRead()
{
    if (reply)
        take(reply);
}

void InstallerDownload::take(QNetworkReply* from)
{
    // Only the body of a 200 answer is an installer; anything else is not
    // written at all.
    const QByteArray chunk = from->readAll();
    if (secure_request::httpStatus(from) != 200 || !file)
        return;
    hash.addData(chunk);
    // The first write error is kept and stops further writing, while hashing goes on; onFinished()
    // can thus still tell a wrong digest from a storage failure.
    if (writeError.isEmpty() && file->write(chunk) != chunk.size())
        writeError = file->errorString().isEmpty() ? tr("Short write") : file->errorString();
}

void InstallerDownload::onFinished()
{
    QNetworkReply* done = reply;
    // Cleared first, so isRunning() is already false in the slots of stored() and failed().
    reply = nullptr;
    done->deleteLater();
    if (done->error() != QNetworkReply::NoError) {
        fail(Failure::network, done->errorString());
        return;
    }
    const int status = secure_request::httpStatus(done);
    if (status != 200) {
        fail(Failure::refused,
             tr("The server answered with status %1 instead of the installer.").arg(status));
        return;
    }
    // Picks up what arrived after the last readyRead; it has to come before the digest is
    // computed.
    take(done);
    if (hash.result() != expected) {
        fail(Failure::refused, tr("The downloaded installer does not match its published SHA-256 digest."));
        return;
    }
    if (!writeError.isEmpty()) {
        fail(Failure::storage, writeError);
        return;
    }
    // Up to here the data sits in a temporary file; commit() moves it over the target.
    if (!file->commit()) {
        const QString reason = file->errorString();
        file.reset();
        emit failed(Failure::storage, reason);
        return;
    }
    file.reset();
    emit stored(target);
}

void InstallerDownload::fail(Failure kind, const QString& reason)
{
    if (file) {
        // Discards the temporary file, leaving the target as it was.
        file->cancelWriting();
        file.reset();
    }
    qWarning().noquote() << "Installer download failed:" << reason;
    emit failed(kind, reason);
}
