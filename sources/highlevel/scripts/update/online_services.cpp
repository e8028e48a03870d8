/*
 * Keeps the address and timeout used for the online script services, and decides whether a
 * finished reply is usable. A request comes from makeRequest, limitReply then watches its reply,
 * and replyFailure judges the reply with the bytes read from it. The last two share their state
 * through two dynamic properties on the reply itself, so the limit and the "too large" mark live
 * exactly as long as the reply. The address sits behind a mutex and the timeout is atomic, so both
 * can be set from another thread.
 */
#include "highlevel/scripts/update/online_services.h"

#include <QCoreApplication>
#include <QNetworkReply>

#include <atomic>
#include <mutex>

namespace online_services {

namespace {

constexpr const char* default_list_url = "https://online.velomar.example/export/zelvaro/script_list.xml";

std::mutex list_url_mutex;
QUrl list_url_override;
std::atomic<int> transfer_timeout_ms{default_transfer_timeout_ms};

} // namespace

QUrl scriptListUrl()
{
    std::lock_guard<std::mutex> lock(list_url_mutex);
    if (list_url_override.isEmpty())
        return QUrl(QString::fromLatin1(default_list_url));
    return list_url_override;
}

void setScriptListUrl(const QUrl& url)
{
    std::lock_guard<std::mutex> lock(list_url_mutex);
    list_url_override = url;
}

int transferTimeoutMs()
{
    return transfer_timeout_ms.load();
}

void setTransferTimeoutMs(int timeout_ms)
{
    // Qt takes a transfer timeout of 0 as no timeout at all, so 0 and negative values become the
    // default: -5 stores 30000, 200 stores 200.
    transfer_timeout_ms = timeout_ms > 0 ? timeout_ms : default_transfer_timeout_ms;
}

QNetworkRequest makeRequest(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(transferTimeoutMs());
    return request;
}

namespace {
constexpr const char* limit_property = "zelvaro_byte_limit";
constexpr const char* oversized_property = "zelvaro_oversized";
} // namespace

void limitReply(QNetworkReply* reply, qint64 limit)
{
    reply->setProperty(limit_property, limit);
    QObject::connect(
        reply, &QNetworkReply::downloadProgress, reply, [reply, limit](qint64 received, qint64 total) {
            // An unknown total arrives as -1 and does not trip the limit; the received count still
            // does. The mark is set before abort(), which emits finished(), so a handler that
            // calls replyFailure from there already finds it.
            if ((received > limit || total > limit) && !reply->property(oversized_property).toBool()) {
                reply->setProperty(oversized_property, true);
                reply->abort();
            }
        });
}

QString replyFailure(QNetworkReply* reply, const QByteArray& body)
{
    const QVariant limit = reply->property(limit_property);
    // Tested before error(): an aborted reply also carries a network error, and its general
    // "cancelled" text would hide the real reason.
    if (limit.isValid() && (reply->property(oversized_property).toBool() || body.size() > limit.toLongLong()))
        return oversizedFailure(limit.toLongLong());
    if (reply->error() != QNetworkReply::NoError)
        return reply->errorString();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int code = status.toInt();
    // A reply without an HTTP status gives an invalid variant and code 0, and is refused; 200 to
    // 299 pass.
    if (!status.isValid() || code < 200 || code > 299) {
        return QCoreApplication::translate("online_services", "The server answered with status %1 %2")
            .arg(code)
            .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
    }
    if (body.isEmpty())
        return QCoreApplication::translate("online_services", "The server sent an empty answer");
    bool known = false;
    // Without a Content-Length header known stays false and the length goes unchecked. With 100
    // announced and 60 in the body, the text reads "60 of 100 bytes".
    const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    if (known && announced != body.size())
        return QCoreApplication::translate("online_services", "The answer was cut off (%1 of %2 bytes)")
            .arg(body.size())
            .arg(announced);
    return QString();
}

QString oversizedFailure(qint64 limit)
{
    return QStringLiteral("the answer is larger than %1 bytes").arg(limit);
}

} // namespace online_services
