/*
 * Compares the installed scripts with an online list and gives each record a state. launch sends
 * the request, onReplyFinished stores the body and error and starts the thread, and run builds the
 * new list through onWrite and mergeOnline. The mutex guards the list and the flags; the body and
 * error need no lock because they are written before the thread starts. The list is published
 * before ready and stateChanged(false) are emitted. saveLastList writes the current list to a
 * cache file, and getNewlyAdded reads it back to leave out scripts already announced.
 */
#include "highlevel/scripts/update/handlerupdatedecoders.h"

#include "features/scripting/library.h"
#include "features/scripting/source.h"
#include "global/app_settings.h"
#include "global/network_requests.h"
#include "highlevel/scripts/update/download_digests.h"
#include "highlevel/scripts/update/online_services.h"

#include <QDebug>
#include <QDomDocument>
#include <QFile>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPair>
#include <QSet>
#include <QVector>
#include <QXmlStreamReader>

#include <algorithm>

namespace {

constexpr const char* cache_file_name = "/decodersListLast-v3.xml";

// The text of every text node below an element, joined.
// The text of an element; an element made of child elements (the notes of
// "release_notes") gives their cleaned texts joined by "; ", so the notes
// stay apart on one line.
QString elementText(const QDomElement& element)
{
    if (element.firstChildElement().isNull())
        return element.text();
    QStringList parts;
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        // Notes "Fix A", a blank one and "Fix B" give "Fix A; Fix B", because a note that is empty
        // after cleaning adds no separator.
        const QString part = HandlerUpdateDecoders::cleanText(child.text());
        if (!part.isEmpty())
            parts << part;
    }
    return parts.join(QStringLiteral("; "));
}

// An attribute value for the cache: '"', '&', '<' and characters outside
// Latin-1 as character references, so any name reads back; plain names keep
// their exact bytes.
QString cacheAttribute(const QString& value)
{
    QString out;
    out.reserve(value.size());
    // Working on whole code points keeps a surrogate pair together, so it becomes one reference
    // and not two invalid halves.
    const QVector<uint> codes = value.toUcs4();
    for (uint code : codes) {
        if (code == '"')
            out += QStringLiteral("&quot;");
        else if (code == '&')
            out += QStringLiteral("&amp;");
        else if (code == '<')
            out += QStringLiteral("&lt;");
        else if (code > 0xff)
            out += QStringLiteral("&#%1;").arg(code);
        else
            out += QChar(static_cast<ushort>(code));
    }
    return out;
}

// A script of the list and of the library are the same one when both the
// name and the author match.
using script_key = QPair<QString, QString>;

// Reads the first two dot-separated parts and ignores the rest: "1.2.7" gives 1 and 2. "3" has too
// few parts and "1.2b" is not a number, so both fail.
bool readMajorMinor(const QString& version, int& major, int& minor)
{
    const QStringList parts = version.split(QLatin1Char('.'));
    if (parts.size() < 2)
        return false;
    bool ok_major = false;
    bool ok_minor = false;
    major = parts.at(0).toInt(&ok_major, 10);
    minor = parts.at(1).toInt(&ok_minor, 10);
    return ok_major && ok_minor;
}

} // namespace

HandlerUpdateDecoders::HandlerUpdateDecoders(QObject* parent) : QThread(parent)
{
    // Lets records travel through queued connections, as between the worker and the owner's
    // thread.
    qRegisterMetaType<DecoderInfo>("DecoderInfo");
}

HandlerUpdateDecoders::~HandlerUpdateDecoders()
{
    // The stop is only a request that the body tests between steps, so the wait below lasts until
    // the next test. wait returns at once if the thread was never started.
    if (isRunning())
        requestStop();
    qDebug() << "Thread handler update decoder" << this << "deleted";
    // The body uses the handler's members: it must end before they go.
    wait();
}

// Reads the library anew and does not touch the shared list, so it needs no lock and also answers
// during a check.
QList<DecoderInfo> HandlerUpdateDecoders::getDesktopList() const
{
    QList<DecoderInfo> result;
    for (const script::descriptor& d : script::library::instance().get_scripts(true)) {
        DecoderInfo info;
        info.name = d.name;
        info.version = d.version;
        info.author = d.author_name;
        info.path = d.file_name;
        info.state = DecoderInfo::NotChecked;
        result.append(info);
    }
    return result;
}

QList<DecoderInfo> HandlerUpdateDecoders::getList() const
{
    std::lock_guard<std::mutex> lock(mutex);
    // An empty result may therefore mean that a check is running; callers that must tell the
    // difference ask getInProgress.
    return inProgress ? QList<DecoderInfo>() : list;
}

QList<DecoderInfo> HandlerUpdateDecoders::getLocalList() const
{
    QList<DecoderInfo> result;
    std::lock_guard<std::mutex> lock(mutex);
    if (inProgress)
        return result;
    for (const DecoderInfo& info : list) {
        // These are the states an installed script can have; NewOnline records, which have no
        // local file, are left out.
        if (info.state == DecoderInfo::NotOnline || info.state == DecoderInfo::NeedUpdate ||
            info.state == DecoderInfo::UpToDate || info.state == DecoderInfo::NotChecked)
            result.append(info);
    }
    return result;
}

QList<DecoderInfo> HandlerUpdateDecoders::getNeededUp() const
{
    QList<DecoderInfo> result;
    std::lock_guard<std::mutex> lock(mutex);
    if (inProgress)
        return result;
    for (const DecoderInfo& info : list) {
        if (info.state == DecoderInfo::NeedUpdate)
            result.append(info);
    }
    return result;
}

QList<DecoderInfo> HandlerUpdateDecoders::getNewList() const
{
    QList<DecoderInfo> result;
    std::lock_guard<std::mutex> lock(mutex);
    if (inProgress)
        return result;
    for (const DecoderInfo& info : list) {
        if (info.state == DecoderInfo::NewOnline)
            result.append(info);
    }
    return result;
}

// Gives the NewOnline records whose name and author are not in the cache file. This may create the
// file and may emit msgError, so it is more than a plain getter.
QList<DecoderInfo> HandlerUpdateDecoders::getNewlyAdded()
{
    // Asked through the getter, not under a lock held here, because getNewList takes the same
    // non-recursive mutex.
    if (getInProgress())
        return QList<DecoderInfo>();
    QList<DecoderInfo> result = getNewList();
    const QString path = cacheFilePath();
    // Without a cache the current list becomes the starting point, so the first check announces
    // nothing as new once the file is written.
    if (!QFile::exists(path))
        saveLastList();
    QFile file(path);
    // If the cache cannot be read, every new script counts as not yet announced.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return result;
    QSet<script_key> announced;
    QXmlStreamReader reader(&file);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == QLatin1String("decoder")) {
            announced.insert(script_key(reader.attributes().value(QLatin1String("name")).toString(),
                                        reader.attributes().value(QLatin1String("auth")).toString()));
        }
    }
    // Entries read before a parse error still count, so a damaged cache hides the scripts it could
    // name and shows the others.
    result.erase(std::remove_if(result.begin(), result.end(),
                                [&announced](const DecoderInfo& info) {
                                    return announced.contains(script_key(info.name, info.author));
                                }),
                 result.end());
    if (reader.hasError())
        emit msgError(tr("version.xml - Parse error"), tr("An error occured: %1").arg(reader.errorString()),
                      QString());
    return result;
}

bool HandlerUpdateDecoders::getConnectionLast() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return connectionLast;
}

bool HandlerUpdateDecoders::getErrorEnabled() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return errorEnabled;
}

bool HandlerUpdateDecoders::getInProgress() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return inProgress;
}

// Only sets a flag; onWrite and mergeOnline look at it and return early.
void HandlerUpdateDecoders::requestStop()
{
    std::lock_guard<std::mutex> lock(mutex);
    stopRequested = true;
}

bool HandlerUpdateDecoders::getStopRequested() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return stopRequested;
}

bool HandlerUpdateDecoders::installedNotOlder(const QString& installed, const QString& online)
{
    // Equal text settles it first, so versions that are not numbers, such as "beta" on both sides,
    // still match.
    if (installed == online)
        return true;
    int installed_major = 0;
    int installed_minor = 0;
    int online_major = 0;
    int online_minor = 0;
    // A version that cannot be read counts as older, so the script is offered as an update.
    if (!readMajorMinor(installed, installed_major, installed_minor) ||
        !readMajorMinor(online, online_major, online_minor))
        return false;
    // Parts are compared as numbers: "2.10" is not older than "2.9", since 2 equals 2 and 10 is at
    // least 9. Only two parts count, so "1.5.3" is not older than "1.5.9".
    return installed_major > online_major ||
           (installed_major == online_major && installed_minor >= online_minor);
}

QString HandlerUpdateDecoders::cleanText(QString text)
{
    // Line breaks are removed without leaving a blank, so "a", a line break and "b" give "ab".
    // After that only blanks are trimmed from the ends; tabs stay.
    text.remove(QLatin1Char('\n'));
    text.remove(QLatin1Char('\r'));
    while (text.startsWith(QLatin1Char(' ')))
        text.remove(0, 1);
    while (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    return text;
}

QByteArray HandlerUpdateDecoders::cacheBytes(const QList<DecoderInfo>& records)
{
    QByteArray bytes("<?xml version='1.0' encoding='ISO-8859-1'?>\n<zelvaro>\n");
    for (const DecoderInfo& info : records) {
        const QString line =
            QStringLiteral("<decoder name=\"%1\" ver=\"%2\" auth=\"%3\" url=\"%4\" img=\"\" />\n")
                .arg(cacheAttribute(info.name), cacheAttribute(info.version), cacheAttribute(info.author),
                     cacheAttribute(info.url));
        // Nothing is lost here, because cacheAttribute has already turned characters above 0xff
        // into references. This matches the encoding named in the header line.
        bytes += line.toLatin1();
    }
    bytes += "</zelvaro>";
    return bytes;
}

QString HandlerUpdateDecoders::cacheFilePath()
{
    AppSettings* settings = AppSettings::global();
    const QString folder = settings ? settings->dataFolder() : AppSettings::defaultDataFolder();
    return folder + QLatin1String(cache_file_name);
}

void HandlerUpdateDecoders::launch(bool error_enabled)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        // A second launch during a check is ignored, and the errorEnabled choice of the first
        // stays in force.
        if (inProgress)
            return;
    }
    // Emitted without the lock so that slots may call the getters. The flag is set only
    // afterwards, so a directly connected slot still reads inProgress as false.
    emit stateChanged(true);
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Stays false until the worker finds that the reply had no error.
        connectionLast = false;
        inProgress = true;
        errorEnabled = error_enabled;
    }
    manager = new QNetworkAccessManager(this);
    if (AppSettings* settings = AppSettings::global())
        settings->applyProxy(manager);
    reply = manager->get(online_services::makeRequest(online_services::scriptListUrl()));
    network_requests::watch(reply.data());
    // A list larger than any real one is cut off as it arrives, not held.
    online_services::limitReply(reply.data(), online_services::max_list_bytes);
    connect(reply.data(), &QNetworkReply::finished, this, &HandlerUpdateDecoders::onReplyFinished);
}

void HandlerUpdateDecoders::onReplyFinished()
{
    // The reply belongs to this thread: everything the body needs is read here.
    QNetworkReply* finished = reply.data();
    if (!finished)
        return;
    // Reading one byte past the limit makes a list that is too long differ from one that just
    // fits, and still bounds the memory used.
    replyBody = finished->read(online_services::max_list_bytes + 1);
    replyError = online_services::replyFailure(finished, replyBody);
    // A failed reply leaves no body behind; the worker decides by the error text alone.
    if (!replyError.isEmpty())
        replyBody.clear();
    finished->deleteLater();
    if (manager)
        manager->deleteLater();
    // Comes last: starting the thread hands the stored body and error over to run.
    start();
}

void HandlerUpdateDecoders::saveLastList()
{
    // During a check getList is empty; writing that would wipe the cache and announce the known
    // scripts again.
    if (getInProgress())
        return;
    QFile file(cacheFilePath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    file.write(cacheBytes(getList()));
}

void HandlerUpdateDecoders::run()
{
    onWrite();
}

void HandlerUpdateDecoders::onWrite()
{
    QString error_text;
    // Taken before the error is looked at, so that after a failed request the list still holds the
    // installed scripts, as NotChecked.
    QList<DecoderInfo> working = getDesktopList();
    if (!replyError.isEmpty()) {
        error_text =
            tr("An error occured.\nCheck your internet connection or try again later\n\nError code: %1")
                .arg(replyError);
    } else {
        {
            std::lock_guard<std::mutex> lock(mutex);
            connectionLast = true;
        }
        int nul = replyBody.indexOf('\0');
        // The text ends at the first zero byte; without one, indexOf gives -1 and the whole body
        // is decoded.
        const QString text = QString::fromUtf8(nul < 0 ? replyBody : replyBody.left(nul));
        // A stop drops the working copy: nothing is published and no signal follows.
        if (getStopRequested())
            return;
        for (DecoderInfo& info : working) {
            if (getStopRequested())
                return;
            // The reply arrived, so a script counts as absent from the list until mergeOnline
            // finds it there.
            info.state = DecoderInfo::NotOnline;
        }
        if (!mergeOnline(text, working))
            return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The list and the flag change under one lock, so a getter sees either a running check or
        // the complete new result.
        list = working;
        inProgress = false;
    }
    if (!error_text.isEmpty()) {
        qWarning().noquote() << error_text.simplified();
        if (getErrorEnabled()) {
            emit msgError(tr("Protocols update"), tr("An error occured while checking for protocol updates"),
                          error_text);
            qDebug() << "An error occured while checking for protocol updates";
        }
    }
    // Sent after publishing, on failure too, so slots can read the list straight away.
    emit ready();
    emit stateChanged(false);
}

// Matches each online script with the working records by name and author, updating those it finds
// and appending the others. Returns false only when a stop was requested; a different root element
// returns true and leaves the installed scripts as NotOnline.
bool HandlerUpdateDecoders::mergeOnline(const QString& text, QList<DecoderInfo>& working) const
{
    QDomDocument document;
    document.setContent(text);
    const QDomElement root = document.documentElement();
    if (root.tagName() != QLatin1String("zelvaro"))
        return true;
    // Every record of the list, online ones added as they come, by key: a
    // later entry of the list meets an earlier one as it always did.
    QHash<script_key, QVector<int>> by_key;
    // Indexes are kept, not pointers, because appending to the list below may move its records.
    // One key can hold several, when two installed files share name and author.
    for (int i = 0; i < working.size(); ++i)
        by_key[script_key(working.at(i).name, working.at(i).author)].append(i);
    for (QDomElement script = root.firstChild().toElement(); !script.isNull();
         script = script.nextSibling().toElement()) {
        if (script.tagName() != QLatin1String("script"))
            continue;
        DecoderInfo online;
        online.author = script.attribute(QStringLiteral("auth"));
        online.url = script.attribute(QStringLiteral("url"));
        online.state = DecoderInfo::NewOnline;
        for (QDomElement child = script.firstChild().toElement(); !child.isNull();
             child = child.nextSibling().toElement()) {
            // If a tag is repeated within one script, its last occurrence wins.
            if (child.tagName() == QLatin1String("name"))
                online.name = cleanText(elementText(child));
            if (child.tagName() == QLatin1String("version"))
                online.onlineVersion = cleanText(elementText(child));
            if (child.tagName() == QLatin1String("release_notes"))
                online.releaseNotes = cleanText(elementText(child));
        }
        if (getStopRequested())
            return false;
        // A script of the user's own that shares a name with one of the
        // list is not that script: the author must match too.
        const script_key key(online.name, online.author);
        const auto same = by_key.constFind(key);
        if (same == by_key.constEnd()) {
            // The index is taken before the append, so it is the place the new record is about to
            // get.
            by_key[key].append(working.size());
            working.append(online);
            continue;
        }
        for (const int at : same.value()) {
            DecoderInfo& local = working[at];
            // Installed "1.4" against online "1.3" stays UpToDate and gets only the address;
            // against "1.5" it becomes NeedUpdate and also takes the online version and notes.
            if (installedNotOlder(local.version, online.onlineVersion)) {
                local.url = online.url;
                local.state = DecoderInfo::UpToDate;
            } else {
                local.url = online.url;
                local.onlineVersion = online.onlineVersion;
                local.releaseNotes = online.releaseNotes;
                local.state = DecoderInfo::NeedUpdate;
                // Reads the installed file from disk, so it is done only for scripts that have an
                // update to offer.
                local.changedByUser = !download_digests::unchanged(script::library_folder(), local.path);
            }
        }
    }
    return true;
}

void HandlerUpdateDecoders::onDebugResult()
{
    qDebug() << "Connection last = " << (getConnectionLast() ? "true" : "false");
    qDebug() << "getDesktopList().size() = " << getDesktopList().size();
    qDebug() << "getList().size() = " << getList().size();
    qDebug() << "getLocalList().size() = " << getLocalList().size();
    qDebug() << "getNewList().size() = " << getNewList().size();
    // This call can create the cache file, so even the debug output may settle which scripts count
    // as announced.
    qDebug() << "getNewlyAdded().size() = " << getNewlyAdded().size();
    qDebug() << "getNeededUp().size() = " << getNeededUp().size();
}
