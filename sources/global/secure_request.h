#pragma once

#include <QList>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QUrl>

class QNetworkReply;

// Requests to the maker's services: HTTPS only, the peer's certificate and
// host name checked, no redirect followed (a 3xx answer is an answer, never a
// detour to another host or scheme), and a transfer that stalls ends.
namespace secure_request {

// A stalled transfer (no byte in either direction) ends after this long.
constexpr int stall_timeout_ms = 30000;

// With an empty list the system's certificate authorities are trusted;
// otherwise only the ones given (tests trust their own server this way).
QNetworkRequest make(const QUrl& url, const QList<QSslCertificate>& authorities);

// Only "https" addresses are ever requested.
bool isAllowed(const QUrl& url);

// The HTTP status of a finished reply, 0 when there is none.
int httpStatus(const QNetworkReply* reply);

} // namespace secure_request
