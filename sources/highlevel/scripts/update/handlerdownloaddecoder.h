#pragma once

#include "global/decoder_info.h"

#include <QList>
#include <QPointer>
#include <QThread>

#include <mutex>

class QNetworkReply;

// Downloads the script files named by DecoderInfo records into the user's
// script library, one request after another: NewOnline records as new
// files, NeedUpdate records over their installed file. Runs entirely on the
// owner's thread (its own thread is never started). A file is replaced only
// by a complete, checked answer, written through a save file, and only once
// a backup of it is kept beside it; the digest of what was written is kept
// (download_digests).
class HandlerDownloadDecoder : public QThread
{
    Q_OBJECT

public:
    explicit HandlerDownloadDecoder(QObject* parent = nullptr);
    ~HandlerDownloadDecoder() override;

    void setInProgress(bool in_progress);
    bool getInProgress() const;
    int getQueueCount() const;

public slots:
    void launchDownload(QList<DecoderInfo> list);
    void launchDownload(DecoderInfo info);

signals:
    void progressStateChange(bool in_progress);
    void dowloadProgress(qint64 bytesReceived, qint64 bytesTotal);
    void downloadFinish(DecoderInfo before, DecoderInfo after);
    void updateFinish(DecoderInfo before, DecoderInfo after);
    void allFinish();

private slots:
    void answerUpdate();
    void answerDownload();

private:
    void firstRequest();
    void nextRequest();
    void request(const DecoderInfo& info, const char* what);
    // Ends the run after a failed or refused transfer: no finish signal.
    void stopRun(const QString& why);
    // The checked body of the finished reply, or false (the run is stopped).
    bool takeBody(QByteArray& body);
    // Writes the whole body or nothing; false when the file was not written.
    static bool writeScript(const QString& path, const QByteArray& body);

    mutable std::mutex mutex;
    bool inProgress = false;
    int position = 0;
    QList<DecoderInfo> queue;

    QPointer<QNetworkReply> reply;
    bool oversized = false;
};
