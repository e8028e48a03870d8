#pragma once

#include <QCryptographicHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QSaveFile;

// Downloads an installer over HTTPS into a target file. The body is written
// as it arrives into a QSaveFile beside the target and hashed on the way; the
// target is replaced only when the answer was a complete status 200 whose
// SHA-256 equals the expected one. Any other end leaves the target as it was.
class InstallerDownload : public QObject
{
    Q_OBJECT

public:
    enum class Failure {
        network, // the transfer failed: no answer, TLS refused, cut off, aborted
        refused, // an answer that is not the installer: status not 200, digest wrong, not HTTPS
        storage, // the target cannot be written
    };
    Q_ENUM(Failure)

    explicit InstallerDownload(QObject* parent = nullptr);
    ~InstallerDownload() override;

    // Trusted certificate authorities (empty: the system's).
    void setCaCertificates(const QList<QSslCertificate>& authorities);

    // The executable's path with "_" appended: where an update waits for the restart.
    static QString pendingInstallerPath(const QString& executable_path);

    // Starts the download; one at a time (false while one runs or when the
    // address is not HTTPS or no digest is given: then failed() follows).
    bool start(const QUrl& url, const QString& sha256_hex, const QString& target_path);
    void abort();
    bool isRunning() const { return !reply.isNull(); }

signals:
    void progress(qint64 received, qint64 total);
    // Exactly one of these ends every started download.
    void stored(QString path);
    void failed(InstallerDownload::Failure kind, QString reason);

private:
    void onReadyRead();
    void take(QNetworkReply* from);
    void onFinished();
    void fail(Failure kind, const QString& reason);

    QNetworkAccessManager* manager;
    QPointer<QNetworkReply> reply;
    std::unique_ptr<QSaveFile> file;
    QCryptographicHash hash{QCryptographicHash::Sha256};
    QByteArray expected;
    QString target;
    QString writeError;
    QList<QSslCertificate> authorities;
};
