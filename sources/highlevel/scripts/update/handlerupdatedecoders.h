#pragma once

#include "global/decoder_info.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QThread>

#include <mutex>

class QNetworkAccessManager;
class QNetworkReply;

// Fetches the maker's online script list, compares it with the user's script
// library and keeps the result; also keeps the cache of the scripts already
// announced. The request and the reading of the reply run on the owner's
// thread; parsing and comparing run on the handler's own thread.
class HandlerUpdateDecoders : public QThread
{
    Q_OBJECT

public:
    explicit HandlerUpdateDecoders(QObject* parent = nullptr);
    // Asks a running body to stop and waits for it.
    ~HandlerUpdateDecoders() override;

    // The installed scripts, every record NotChecked; usable during a check.
    QList<DecoderInfo> getDesktopList() const;
    // The getters below return an empty list while a check runs.
    QList<DecoderInfo> getList() const;
    QList<DecoderInfo> getLocalList() const;
    QList<DecoderInfo> getNeededUp() const;
    QList<DecoderInfo> getNewList() const;
    // The NewOnline records the script list cache does not hold yet; the
    // first call without a cache writes it.
    QList<DecoderInfo> getNewlyAdded();

    bool getConnectionLast() const;
    bool getErrorEnabled() const;
    bool getInProgress() const;
    void requestStop();
    bool getStopRequested() const;

    // Whether the installed version is not older than the online one; two
    // equal strings are the same version. Versions need "major.minor".
    static bool installedNotOlder(const QString& installed, const QString& online);
    // Line breaks removed anywhere, blanks at both ends; tabs stay.
    static QString cleanText(QString text);
    // The bytes of the script list cache for a list (Latin-1).
    static QByteArray cacheBytes(const QList<DecoderInfo>& list);
    // "<settings folder>/decodersListLast-v3.xml".
    static QString cacheFilePath();

public slots:
    void launch(bool errorEnabled);
    void launch() { launch(false); }
    void saveLastList();

signals:
    void ready();
    void stateChanged(bool active);
    void msgError(QString text, QString InformativeText, QString DetailedText);

protected:
    void run() override;

private slots:
    void onWrite();
    void onDebugResult();

private:
    void onReplyFinished();
    // Merges the online list into the working list, matching records on
    // (name, author) through a hash; false when stopped.
    bool mergeOnline(const QString& text, QList<DecoderInfo>& working) const;

    mutable std::mutex mutex;
    bool inProgress = false;
    bool errorEnabled = false;
    bool connectionLast = false;
    bool stopRequested = false;
    QList<DecoderInfo> list;

    // Owner's thread only (the body reads the copies below, not the reply).
    QPointer<QNetworkAccessManager> manager;
    QPointer<QNetworkReply> reply;
    // Taken from the finished reply on the owner's thread for the body.
    QByteArray replyBody;
    QString replyError;
};
