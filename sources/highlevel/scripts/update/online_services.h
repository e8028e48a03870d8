#pragma once

#include <QNetworkRequest>
#include <QUrl>
#include <QtGlobal>

class QNetworkReply;

// Addresses and limits of the maker's online script services, shared by the
// script-list check, the downloads and the properties dialog.
namespace online_services {

// "https://<host>/export/zelvaro/script_list.xml".
QUrl scriptListUrl();
// Tests point the list at their own server; an empty URL restores the default.
void setScriptListUrl(const QUrl& url);

// A silent server must not keep a check or download waiting for ever.
constexpr int default_transfer_timeout_ms = 30000;
int transferTimeoutMs();
// Tests shorten it; 0 or less restores the default.
void setTransferTimeoutMs(int timeout_ms);

// A downloaded script is code the application runs: larger answers are refused.
constexpr qint64 max_script_bytes = 1024 * 1024;
// The script list names every script of the service in a few hundred bytes
// each: far larger answers are refused the same way.
constexpr qint64 max_list_bytes = 2 * 1024 * 1024;

// Aborts the reply as soon as it announces or has brought more than
// `limit` bytes, so that no more is held; replyFailure then names the limit.
void limitReply(QNetworkReply* reply, qint64 limit);
// The failure text of an answer larger than `limit` bytes.
QString oversizedFailure(qint64 limit);

// A GET request with the transfer timeout, refusing any redirect to a less
// safe scheme.
QNetworkRequest makeRequest(const QUrl& url);

// Why a finished reply cannot be used (empty when it can): a body beyond
// the reply's limit, a network error, a status other than 2xx, an empty
// body or a body shorter than announced.
QString replyFailure(QNetworkReply* reply, const QByteArray& body);

} // namespace online_services
