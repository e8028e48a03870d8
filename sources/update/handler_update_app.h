#pragma once

#include "update/app_update_info.h"

#include <QList>
#include <QMutex>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslCertificate>
#include <QString>
#include <QThread>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

// Asks the maker's version feed whether a newer build exists for this
// operating system and keeps the answer as an AppUpdateInfo. A QThread that is
// never started: every step runs on the owner's thread, driven by the reply's
// signals. The mutex guards the two flags and the result.
class HandlerUpdateApp : public QThread
{
    Q_OBJECT

public:
    // The feed names a few builds in a few hundred bytes: a larger answer is
    // cut off as it arrives and the check fails.
    static constexpr qint64 max_feed_bytes = 256 * 1024;

    explicit HandlerUpdateApp(QObject* parent = nullptr);
    ~HandlerUpdateApp() override;

    AppUpdateInfo result() const;
    bool isInteractive() const;
    bool isBusy() const;
    void setInteractive(bool interactive);

    // Where the feed is asked and which certificate authorities are trusted
    // (empty: the system's). Only HTTPS addresses are asked.
    void setFeedUrl(const QUrl& url);
    QUrl feedUrl() const;
    void setCaCertificates(const QList<QSslCertificate>& authorities);

    // The answer a feed document gives for an OS tag; error receives the
    // tag-not-found text when the feed has no usable entry for it.
    static AppUpdateInfo parseFeed(const QByteArray& body, const QString& os_tag, QString* error);
    // Line feeds, carriage returns and blanks removed wherever they stand.
    static QString cleanText(const QString& text);

public slots:
    // Starts one check; does nothing while one runs. An interactive check
    // reports its errors through msgError, a silent one only logs them.
    void launch(bool interactive);
    void launch() { launch(false); }
    void onWrite();

signals:
    void stateChanged(bool active);
    void ready();
    // Emitted for an interactive check that failed, before ready().
    void msgError(QString text, QString informativeText, QString detailedText);

private:
    void finish(const AppUpdateInfo& info, const QString& error);

    mutable QMutex mutex;
    bool busy = false;
    bool interactive = false;
    AppUpdateInfo last;
    const QString osTag;
    QPointer<QNetworkAccessManager> manager;
    QNetworkRequest request;
    QPointer<QNetworkReply> reply;
    bool oversized = false;
    QUrl feed;
    QList<QSslCertificate> authorities;
};
