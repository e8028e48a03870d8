#pragma once

#include <QElapsedTimer>
#include <QFileInfoList>
#include <QList>
#include <QNetworkReply>
#include <QPointer>
#include <QSslCertificate>
#include <QString>
#include <QThread>
#include <QUrl>

class QNetworkAccessManager;

// Sends report files to the maker's report service as one multipart
// form-data POST over verified HTTPS and turns its progress into figures and
// texts. A QThread that is never started: everything runs on the owner's
// thread, driven by the reply's signals. Each file is streamed from disk.
class ReportUploads : public QThread
{
    Q_OBJECT

public:
    // The same for every request: 32 ASCII letters and digits.
    static constexpr const char* boundary = "ZelvaroReportBoundary5128v163p18";

    // What one progress step reports.
    struct Figures
    {
        qint8 percent = 0;
        qint64 speed_bytes_per_s = 0;
        qint64 remaining_ms = 0;
    };

    explicit ReportUploads(QObject* parent = nullptr);
    ~ReportUploads() override;

    // The service address without query (default: the maker's) and the
    // trusted certificate authorities (empty: the system's).
    void setServiceUrl(const QUrl& url);
    QUrl serviceUrl() const { return service; }
    void setCaCertificates(const QList<QSslCertificate>& authorities);
    // The address with its query: product, version, package and build.
    QUrl requestUrl() const;

    // Percent, speed and remaining time of a step. A total of 0 or less
    // gives 0 percent, a speed of 0 (nothing measured yet) no remaining time.
    static Figures figures(qint64 bytes_sent, qint64 bytes_total, qint64 elapsed_ms);
    static QString timeToText(qint64 ms);
    static QString sizeToText(qint64 bytes);
    // The part's file name: the bare name, with quotes and line breaks replaced.
    static QString partFileName(const QString& path);

public slots:
    void send(QFileInfoList files);
    void abort();

signals:
    void uploadProcessingChanged(qint8 percent);
    void uploadTimesChanged(QString elapsed, QString remaining);
    void uploadTimesChanged(qint64 elapsed_ms, qint64 remaining_ms);
    void uploadBytesSecondChanged(qint64 bytes);
    void uploadBytesSecondChanged(QString bytesSecs);
    void uploadBytesChanged(qint64 bytesSent, qint64 bytesTotal, qint64 bytesSecs);
    void uploadBytesChanged(QString bytesSent, QString bytesTotal, QString bytesSecs);
    void uploadError(QNetworkReply::NetworkError error);
    void uploadErrorString(QString error);
    void uploadFinish();

private slots:
    void replyFinished();
    void uploadProgress(qint64 bytesSent, qint64 bytesTotal);

private:
    QNetworkAccessManager* manager = nullptr;
    QPointer<QNetworkReply> reply;
    QElapsedTimer timer;
    QUrl service;
    QList<QSslCertificate> authorities;
};
