/*
 * Fetches queued scripts one at a time and writes them into the library folder. launchDownload
 * fills the queue, request sends one entry, and the finished reply goes to answerUpdate or
 * answerDownload, which write the file and call nextRequest. A refused or failed transfer ends the
 * whole run through stopRun, while a failed backup or write skips only that entry. The mutex
 * guards inProgress, position and queue, and is released before signals are emitted. The reply and
 * its oversized flag belong to the single request under way.
 */
#include "highlevel/scripts/update/handlerdownloaddecoder.h"

#include "features/scripting/source.h"
#include "global/app_settings.h"
#include "global/network_requests.h"
#include "global/owner_only_files.h"
#include "highlevel/scripts/update/download_digests.h"
#include "highlevel/scripts/update/download_target.h"
#include "highlevel/scripts/update/online_services.h"

#include <QDebug>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>

namespace {

// Owner read-write, everybody else read.
constexpr QFileDevice::Permissions script_permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                        QFileDevice::ReadUser | QFileDevice::WriteUser |
                                                        QFileDevice::ReadGroup | QFileDevice::ReadOther;

} // namespace

// The record type is registered so that the finish signals can also carry it through queued
// connections.
HandlerDownloadDecoder::HandlerDownloadDecoder(QObject* parent) : QThread(parent)
{
    qRegisterMetaType<DecoderInfo>("DecoderInfo");
}

HandlerDownloadDecoder::~HandlerDownloadDecoder() = default;

void HandlerDownloadDecoder::setInProgress(bool in_progress)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        inProgress = in_progress;
    }
    // Emitted after the lock is released: std::mutex is not recursive, and a directly connected
    // slot may call getInProgress.
    emit progressStateChange(in_progress);
}

bool HandlerDownloadDecoder::getInProgress() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return inProgress;
}

// Counts the entries accepted for the run, finished ones included: nothing leaves the queue until
// the next launch replaces it.
int HandlerDownloadDecoder::getQueueCount() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return queue.size();
}

void HandlerDownloadDecoder::launchDownload(QList<DecoderInfo> list)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        // A launch during a run is dropped, not added, so the queue and position in use stay
        // untouched.
        if (inProgress)
            return;
        queue.clear();
        for (const DecoderInfo& info : list) {
            if (info.state == DecoderInfo::NewOnline || info.state == DecoderInfo::NeedUpdate)
                queue.append(info);
        }
    }
    // Must stay outside the block above, since setInProgress takes the same mutex. If no record
    // had a fitting state, firstRequest ends the run at once: the progress signal goes true, then
    // false, and allFinish is not sent.
    setInProgress(true);
    firstRequest();
}

void HandlerDownloadDecoder::launchDownload(DecoderInfo info)
{
    qDebug() << "launchDownload" << info.name << info.url;
    launchDownload(QList<DecoderInfo>{info});
}

void HandlerDownloadDecoder::firstRequest()
{
    DecoderInfo info;
    bool empty = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        position = 0;
        empty = queue.isEmpty();
        if (!empty)
            info = queue.first();
    }
    if (empty) {
        setInProgress(false);
        return;
    }
    request(info, "firstRequest");
}

void HandlerDownloadDecoder::nextRequest()
{
    DecoderInfo info;
    bool done = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++position;
        // With two entries, position goes from 0 to 1 and requests the second, then to 2, which
        // equals the size and ends the run.
        if (position >= queue.size())
            done = true;
        else
            info = queue.at(position);
    }
    if (done) {
        // The flag is cleared before allFinish, so a slot of that signal can launch the next run.
        setInProgress(false);
        emit allFinish();
        return;
    }
    request(info, "nextRequest");
}

void HandlerDownloadDecoder::request(const DecoderInfo& info, const char* what)
{
    qDebug() << what << info.name;
    // Both checks come before any traffic, and a refusal drops the rest of the queue as well as
    // this entry.
    const QUrl url(info.url);
    // Scripts are code: they come only over a checked secure connection.
    if (url.scheme() != QLatin1String("https") || !url.isValid()) {
        stopRun(QStringLiteral("refused address %1").arg(info.url));
        return;
    }
    // Only a plain name inside the library folder may be written.
    const bool refused_name = info.state == DecoderInfo::NeedUpdate
                                  ? download_target::updatePath(script::library_folder(), info.path).isEmpty()
                                  : !download_target::isSafeName(download_target::baseName(info.url));
    if (refused_name) {
        stopRun(QStringLiteral("refused file name for %1").arg(info.url));
        return;
    }
    auto* manager = new QNetworkAccessManager(this);
    if (AppSettings* settings = AppSettings::global())
        settings->applyProxy(manager);
    // Cleared for each request, or the mark of an earlier aborted reply would condemn this one.
    oversized = false;
    reply = manager->get(online_services::makeRequest(url));
    network_requests::watch(reply.data());
    // The manager goes with its reply.
    connect(reply.data(), &QObject::destroyed, manager, &QObject::deleteLater);
    connect(reply.data(), &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        // The total is -1 when the server does not announce a size, so the bytes received are
        // tested as well.
        if (received > online_services::max_script_bytes || total > online_services::max_script_bytes) {
            // Set before abort, because abort makes the reply emit finished and takeBody then
            // reads this flag to name the real cause.
            oversized = true;
            if (reply)
                reply->abort();
            return;
        }
        emit dowloadProgress(received, total);
    });
    if (info.state == DecoderInfo::NeedUpdate)
        connect(reply.data(), &QNetworkReply::finished, this, &HandlerDownloadDecoder::answerUpdate);
    else
        connect(reply.data(), &QNetworkReply::finished, this, &HandlerDownloadDecoder::answerDownload);
}

// Leaves the queue and position as they are; files written earlier in the run stay, and allFinish
// is not sent.
void HandlerDownloadDecoder::stopRun(const QString& why)
{
    qWarning() << this << "Script transfer stopped:" << why;
    setInProgress(false);
}

bool HandlerDownloadDecoder::takeBody(QByteArray& body)
{
    QNetworkReply* finished = reply.data();
    if (!finished)
        return false;
    // Deletion waits for the event loop, so the reply can still be read below; clearing the
    // pointer marks the request as taken.
    finished->deleteLater();
    reply.clear();
    // Tested first, since an aborted reply would otherwise be reported as a plain network failure.
    if (oversized) {
        stopRun(online_services::oversizedFailure(online_services::max_script_bytes));
        return false;
    }
    body = finished->readAll();
    QString failure = online_services::replyFailure(finished, body);
    // Covers a body over the limit that the progress handler did not stop.
    if (failure.isEmpty() && body.size() > online_services::max_script_bytes)
        failure = online_services::oversizedFailure(online_services::max_script_bytes);
    if (!failure.isEmpty()) {
        stopRun(failure);
        return false;
    }
    return true;
}

// QSaveFile writes to a temporary file and puts it in place only on commit, so a short write or
// failed commit leaves an existing script as it was.
bool HandlerDownloadDecoder::writeScript(const QString& path, const QByteArray& body)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(body) != body.size()) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit())
        return false;
    QFile::setPermissions(path, script_permissions);
    return true;
}

// The order matters: the body is checked first, then the old file is copied, and only then is it
// replaced and the new digest recorded.
void HandlerDownloadDecoder::answerUpdate()
{
    QByteArray body;
    if (!takeBody(body)) {
        qDebug() << this << "Error to updating:";
        return;
    }
    DecoderInfo before;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Past the end of the queue, value gives a default record instead of failing.
        before = queue.value(position);
    }
    const QString path = download_target::updatePath(script::library_folder(), before.path);
    if (path.isEmpty()) {
        stopRun(QStringLiteral("refused file name %1").arg(before.path));
        return;
    }
    // The replaced file may be the user's own work: it stays beside the new one.
    if (QFileInfo::exists(path)) {
        const QString backup = download_target::backupPath(path);
        // Without a backup the script is left alone, and the run goes on with the next entry.
        if (!owner_only::copyFile(path, backup)) {
            qWarning() << "Cannot keep a backup of the script" << path << "in" << backup << "- not updated";
            nextRequest();
            return;
        }
        qInfo() << "The script" << path << "replaced by its update is kept as" << backup;
    }
    if (writeScript(path, body)) {
        // Recorded only after a successful write, so the digest describes the file that is really
        // there.
        download_digests::remember(QFileInfo(path).fileName(), body);
        DecoderInfo after = before;
        after.version = before.onlineVersion;
        after.state = DecoderInfo::UpToDate;
        after.changedByUser = false;
        // The untouched record goes along with the new one, so a receiver can find its own entry
        // by comparing with it.
        emit updateFinish(before, after);
    } else {
        qWarning() << "Cannot write the script" << path;
    }
    nextRequest();
}

void HandlerDownloadDecoder::answerDownload()
{
    QByteArray body;
    if (!takeBody(body)) {
        qDebug() << this << "Error to downloading:";
        return;
    }
    DecoderInfo before;
    {
        std::lock_guard<std::mutex> lock(mutex);
        before = queue.value(position);
    }
    const QString base = download_target::baseName(before.url);
    if (!download_target::isSafeName(base)) {
        stopRun(QStringLiteral("refused file name %1").arg(base));
        return;
    }
    // A new script does not replace an installed one: if "abc.js" exists, it becomes "abc(0).js".
    const QString path = download_target::freePath(script::library_folder(), base);
    if (writeScript(path, body)) {
        download_digests::remember(QFileInfo(path).fileName(), body);
        DecoderInfo after = before;
        after.version = before.onlineVersion;
        // The name actually used, counter included, is what a later update needs to find this
        // file.
        after.path = QFileInfo(path).fileName();
        after.state = DecoderInfo::UpToDate;
        emit downloadFinish(before, after);
    } else {
        qWarning() << "Cannot write the script" << path;
    }
    nextRequest();
}
