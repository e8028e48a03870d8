/*
 * Prepares requests with certificate checks, manual redirects and a stall limit; make() does not
 * test the address, which is what isAllowed() is for.
 */
#include "global/secure_request.h"

#include <QNetworkReply>
#include <QSslConfiguration>
#include <QSslSocket>

namespace secure_request {

QNetworkRequest make(const QUrl& url, const QList<QSslCertificate>& authorities)
{
    QNetworkRequest request(url);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    if (!authorities.isEmpty())
        tls.setCaCertificates(authorities);
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    tls.setProtocol(QSsl::SecureProtocols);
    request.setSslConfiguration(tls);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(stall_timeout_ms);
    return request;
}

bool isAllowed(const QUrl& url)
{
    // QUrl stores the scheme in lower case, so "HTTPS" passes too.
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

int httpStatus(const QNetworkReply* reply)
{
    // A missing attribute is an invalid QVariant, which toInt() turns into 0.
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

} // namespace secure_request
