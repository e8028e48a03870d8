/*
 * Posts files as one multipart form and reports progress and outcome through signals. send()
 * builds the body and starts the request; the reply's signals then lead to uploadProgress() and,
 * at the end, to replyFinished(), which announces either success or an error. The member reply is
 * set only while a request is under way, and abort() and the destructor rely on that.
 */
#include "highlevel/reports/upload/report_uploads.h"

#include "global/app_settings.h"
#include "global/app_version.h"
#include "global/maker_addresses.h"
#include "global/network_requests.h"
#include "global/secure_request.h"

#include <QDebug>
#include <QFile>
#include <QHttpMultiPart>
#include <QMimeDatabase>
#include <QNetworkAccessManager>
#include <QTimer>

ReportUploads::ReportUploads(QObject* parent) : QThread(parent), service(maker_addresses::reportUpload())
{
    // Lets the error type travel through queued connections.
    qRegisterMetaType<QNetworkReply::NetworkError>("QNetworkReply::NetworkError");
}

// Never started: no thread to join. A request still running is cut off
// before this object's members go; its manager, a child, deletes it.
ReportUploads::~ReportUploads()
{
    if (reply) {
        // abort() makes the reply send finished at once; without the disconnect, replyFinished()
        // would run and emit signals from a half-destroyed object.
        reply->disconnect(this);
        reply->abort();
    }
}

void ReportUploads::setServiceUrl(const QUrl& url)
{
    service = url;
}

void ReportUploads::setCaCertificates(const QList<QSslCertificate>& list)
{
    authorities = list;
}

// A query or fragment in the service address is dropped before the application's own query is
// added. The first arg() fills %1 and %2, and each later one fills the lowest number left.
QUrl ReportUploads::requestUrl() const
{
    const QString query = QStringLiteral("?an=%1&avn=%2&pc=%3&rc=%4")
                              .arg(AppVersion::name(), AppVersion::version())
                              .arg(AppVersion::package())
                              .arg(AppVersion::build());
    return QUrl(service.toString(QUrl::RemoveQuery | QUrl::RemoveFragment) + query, QUrl::TolerantMode);
}

// Only the last part of the path is sent, so the user's folder names stay out. A quote or line
// break would end the quoted header value early: a"b.txt becomes a_b.txt.
QString ReportUploads::partFileName(const QString& path)
{
    QString name = QFileInfo(path).fileName();
    for (QChar& c : name) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char('_');
    }
    return name;
}

// Handles one request at a time: reply, manager and timer are overwritten here, so call it again
// only after the last request has ended. Files that are missing or cannot be opened are left out.
void ReportUploads::send(QFileInfoList files)
{
    auto* body = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    body->setBoundary(QByteArray(boundary));
    QMimeDatabase mimes;
    for (const QFileInfo& entry : files) {
        if (!entry.exists())
            continue;
        // The part reads its file while the request goes out: workspace
        // files may be far larger than memory should hold.
        auto* file = new QFile(entry.filePath(), body);
        if (!file->open(QIODevice::ReadOnly)) {
            delete file;
            continue;
        }
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentTypeHeader, mimes.mimeTypeForFile(entry).name());
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("multipart/form-data; name=\"%1\"; filename=\"%2\"")
                           .arg(QStringLiteral("infile[]"), partFileName(entry.filePath())));
        // The part does not own the device, which must stay open until the request ends; as a
        // child of body it does.
        part.setBodyDevice(file);
        body->append(part);
    }

    const QUrl url = requestUrl();
    if (!secure_request::isAllowed(url)) {
        delete body;
        const QString text = tr("Only HTTPS addresses are used: %1").arg(url.toString());
        // Sent from the event loop, after send() has returned, so callers meet this refusal just
        // as they meet a network error. With this as context, nothing is sent if the object is
        // gone by then.
        QTimer::singleShot(0, this, [this, text] {
            emit uploadError(QNetworkReply::ProtocolUnknownError);
            emit uploadErrorString(text);
        });
        return;
    }
    QNetworkRequest request = secure_request::make(url, authorities);
    request.setRawHeader("Content-Disposition", "multipart/form-data; name=\"action\"");
    timer.restart();
    manager = new QNetworkAccessManager(this);
    // The proxy has to be set before post(), which starts the request.
    if (const AppSettings* settings = AppSettings::global())
        settings->applyProxy(manager);
    reply = manager->post(request, body);
    network_requests::watch(reply);
    // Ties the body and its open files to the reply, so deleting the reply frees them all.
    body->setParent(reply);
    connect(reply, &QNetworkReply::finished, this, &ReportUploads::replyFinished);
    connect(reply, &QNetworkReply::uploadProgress, this, &ReportUploads::uploadProgress);
}

void ReportUploads::abort()
{
    if (reply)
        reply->abort();
}

// With 500,000 of 2,000,000 bytes sent in 2000 ms: 25 percent, 250,000 bytes per second, and
// 1,500,000 / 250,000 = 6 seconds, so 6000 ms remaining. The whole-number division drops part
// seconds. A total of 0 or less, as Qt gives when the size is unknown, leaves percent and
// remaining time at their defaults.
ReportUploads::Figures ReportUploads::figures(qint64 sent, qint64 total, qint64 elapsed_ms)
{
    Figures out;
    if (sent >= 1) {
        if (total > 0)
            out.percent = static_cast<qint8>(qBound<qint64>(0, sent * 100 / total, 100));
        if (elapsed_ms > 0)
            out.speed_bytes_per_s = static_cast<qint64>(
                static_cast<float>(sent) / static_cast<float>(static_cast<double>(elapsed_ms) * 0.001));
    }
    // The speed check also prevents a division by zero.
    if (total - sent >= 1 && out.speed_bytes_per_s > 0)
        out.remaining_ms = ((total - sent) / out.speed_bytes_per_s) * 1000;
    return out;
}

// Each figure goes out as a number and as text, both from the same calculation, so they agree.
void ReportUploads::uploadProgress(qint64 sent, qint64 total)
{
    const qint64 elapsed = timer.isValid() ? timer.elapsed() : 0;
    const Figures f = figures(sent, total, elapsed);
    emit uploadProcessingChanged(f.percent);
    emit uploadTimesChanged(elapsed, f.remaining_ms);
    emit uploadTimesChanged(timeToText(elapsed), timeToText(f.remaining_ms));
    emit uploadBytesSecondChanged(f.speed_bytes_per_s);
    emit uploadBytesSecondChanged(sizeToText(f.speed_bytes_per_s));
    emit uploadBytesChanged(sent, total, f.speed_bytes_per_s);
    emit uploadBytesChanged(sizeToText(sent), sizeToText(total), sizeToText(f.speed_bytes_per_s));
}

void ReportUploads::replyFinished()
{
    QNetworkReply* done = reply;
    // Cleared before any signal: slots run inside this call and may call abort(), which must then
    // find no request.
    reply = nullptr;
    if (done == nullptr)
        return;
    // The reply is still sending its signal, so its deletion waits for the event loop.
    done->deleteLater();
    if (done->error() != QNetworkReply::NoError) {
        emit uploadError(done->error());
        emit uploadErrorString(done->errorString());
        return;
    }
    // Redirects are not followed: only a 2xx answer means the service took
    // the report.
    const int status = secure_request::httpStatus(done);
    if (status < 200 || status > 299) {
        emit uploadError(QNetworkReply::UnknownContentError);
        emit uploadErrorString(tr("The server answered with status %1").arg(status));
        return;
    }
    // The answer is only logged, up to its first NUL byte; its content does not change the
    // outcome.
    const QByteArray answer = done->readAll();
    const int nul = answer.indexOf('\0');
    qDebug().noquote() << QString::fromUtf8(nul < 0 ? answer : answer.left(nul));
    emit uploadFinish();
}

// Built from the seconds upward, with larger units put in front when they are not 0. 3,725,000 ms
// gives "1 hour 2 minutes 5 seconds"; 0 or less gives "0 second".
QString ReportUploads::timeToText(qint64 ms)
{
    qint64 seconds = 0;
    qint64 minutes = 0;
    qint64 hours = 0;
    if (ms >= 1) {
        seconds = (ms / 1000) % 60;
        minutes = (ms / 60000) % 60;
        hours = (ms / 3600000) % 24;
    }
    QString text = (seconds > 1 ? tr("%1 seconds") : tr("%1 second")).arg(seconds);
    if (minutes != 0)
        text.prepend((minutes == 1 ? tr("%1 minute").arg(1) : tr("%1 minutes").arg(minutes)) +
                     QLatin1Char(' '));
    if (hours != 0)
        text.prepend((hours == 1 ? tr("%1 hour").arg(1) : tr("%1 hours").arg(hours)) + QLatin1Char(' '));
    return text;
}

// Units are decimal, in steps of 1000: 999 gives "999 B", 1500 gives "1.5 KB" and 2,500,000 gives
// "2.500 MB".
QString ReportUploads::sizeToText(qint64 bytes)
{
    const double value = static_cast<double>(bytes);
    if (value < 1000.0)
        return QStringLiteral("%1 B").arg(bytes);
    if (value < 1000000.0)
        return QStringLiteral("%1 KB").arg(value / 1000.0, 0, 'f', 1);
    if (value < 1000000000.0)
        return QStringLiteral("%1 MB").arg(value / 1000000.0, 0, 'f', 3);
    return QStringLiteral("%1 GB").arg(value / 1000000000.0, 0, 'f', 3);
}
