/*
 * Fetches an XML feed over HTTPS, finds the entry for one OS tag and turns it into an
 * AppUpdateInfo. launch() marks the check as busy and sends the request; the reply's finished
 * signal leads to onWrite(), which has parseFeed() judge the body and passes the outcome to
 * finish(). An address that is not allowed skips the network and reaches finish() through a timer.
 * finish() stores the answer before it emits anything, so a slot on ready() can already read
 * result().
 */
#include "update/handler_update_app.h"

#include "global/app_settings.h"
#include "global/app_version.h"
#include "global/maker_addresses.h"
#include "global/network_requests.h"
#include "global/secure_request.h"

#include <QDebug>
#include <QDomDocument>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

namespace {

// The working values of the feed walk.
struct FeedWalk
{
    QString version;
    // Zero means absent or unreadable, for the package as well: the walk does not count an entry
    // as complete while either number is zero.
    qint32 build = 0;
    qint32 package = 0;
    QString url;
    QString sha256;
};

// Text that is not entirely a decimal number, such as "12a", gives 0, the same value as a missing
// element.
int feedNumber(const QDomElement& element)
{
    bool ok = false;
    const int value = element.text().toInt(&ok, 10);
    return ok ? value : 0;
}

// The children of a node as far as they are elements: a comment or other
// node between them ends the visit.
template <typename Visit>
void visitElements(const QDomNode& parent, Visit visit)
{
    for (QDomNode node = parent.firstChild(); !node.isNull() && node.isElement(); node = node.nextSibling()) {
        // The visitor returns false to stop early, which parseFeed() uses once an entry is
        // complete.
        if (!visit(node.toElement()))
            return;
    }
}

bool isSha256(const QString& text)
{
    // A SHA-256 digest has 32 bytes, written as two hex digits each.
    if (text.size() != 64)
        return false;
    for (const QChar c : text) {
        if (!c.isDigit() && !(c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f')))
            return false;
    }
    return true;
}

} // namespace

HandlerUpdateApp::HandlerUpdateApp(QObject* parent)
    : QThread(parent), osTag(AppVersion::osTag()), feed(maker_addresses::updateFeed())
{
    qRegisterMetaType<AppUpdateInfo>("AppUpdateInfo");
}

// Never started, so there is no thread to join; a check still running is cut
// off without an answer, and its manager, a child, deletes it.
HandlerUpdateApp::~HandlerUpdateApp()
{
    if (reply) {
        // abort() emits finished at once; still connected, it would run onWrite() and emit signals
        // from an object that is being destroyed.
        reply->disconnect(this);
        reply->abort();
    }
}

AppUpdateInfo HandlerUpdateApp::result() const
{
    QMutexLocker lock(&mutex);
    return last;
}

bool HandlerUpdateApp::isInteractive() const
{
    QMutexLocker lock(&mutex);
    return interactive;
}

bool HandlerUpdateApp::isBusy() const
{
    QMutexLocker lock(&mutex);
    return busy;
}

void HandlerUpdateApp::setInteractive(bool on)
{
    // Also affects a check already running: finish() reads the flag at the end, so a silent check
    // switched here still reports its error.
    QMutexLocker lock(&mutex);
    interactive = on;
}

void HandlerUpdateApp::setFeedUrl(const QUrl& url)
{
    feed = url;
}

QUrl HandlerUpdateApp::feedUrl() const
{
    return feed;
}

void HandlerUpdateApp::setCaCertificates(const QList<QSslCertificate>& list)
{
    authorities = list;
}

QString HandlerUpdateApp::cleanText(const QString& text)
{
    QString out = text;
    out.remove(QLatin1Char('\n'));
    out.remove(QLatin1Char('\r'));
    out.remove(QLatin1Char(' '));
    return out;
}

// Walks the entries in document order and stops at the first one for os_tag that has version,
// build, package and address. The digest is not needed to complete an entry; without it the update
// can still be offered, but not as an installer download.
AppUpdateInfo HandlerUpdateApp::parseFeed(const QByteArray& body, const QString& os_tag, QString* error)
{
    // The text ends at its first NUL byte; a broken document has no elements.
    const int nul = body.indexOf('\0');
    QDomDocument document;
    document.setContent(QString::fromUtf8(nul < 0 ? body : body.left(nul)));

    FeedWalk walk;
    bool found = false;
    for (QDomElement top = document.documentElement(); !top.isNull() && !found;
         top = top.nextSiblingElement()) {
        if (top.tagName() != QLatin1String("zelvaro"))
            continue;
        visitElements(top, [&](const QDomElement& child) {
            if (child.tagName() == QLatin1String("os")) {
                QString code;
                visitElements(child, [&](const QDomElement& field) {
                    const QString tag = field.tagName();
                    if (tag == QLatin1String("os_code"))
                        code = cleanText(field.text());
                    else if (tag == QLatin1String("version"))
                        walk.version = cleanText(field.text());
                    else if (tag == QLatin1String("build"))
                        walk.build = feedNumber(field);
                    else if (tag == QLatin1String("package"))
                        walk.package = feedNumber(field);
                    else if (tag == QLatin1String("minor_url"))
                        walk.url = cleanText(field.text());
                    else if (tag == QLatin1String("sha256"))
                        walk.sha256 = cleanText(field.text()).toLower();
                    // Every field is read before the tag is compared, because os_code may stand
                    // after the others.
                    return true;
                });
                // An entry for another system wipes what the walk had.
                if (code != os_tag)
                    walk = FeedWalk();
            }
            // Tested after each child of the top element. Returning false ends the visit, and
            // found ends the outer loop.
            if (!walk.version.isEmpty() && walk.build != 0 && walk.package != 0 && !walk.url.isEmpty()) {
                found = true;
                return false;
            }
            return true;
        });
    }

    AppUpdateInfo info;
    if (walk.version.isEmpty()) {
        if (error != nullptr)
            *error = QStringLiteral(
                         "An error occured.\nThe request is not valid.\n\nError code: Tag \"%1\" not found")
                         .arg(os_tag);
        return info;
    }
    // An entry with a version but no address yields the default answer and leaves the error text
    // unset, unlike a missing version.
    if (walk.url.isEmpty())
        return info;
    info.version = walk.version;
    info.build = walk.build;
    info.url = walk.url;
    // Only a larger build is an update: with 120 installed, a feed build of 121 is offered, while
    // 120 and 119 count as up to date. The package number then decides between the two kinds of
    // update.
    if (static_cast<quint32>(walk.build) > static_cast<quint32>(AppVersion::build())) {
        info.state = walk.package == AppVersion::package() ? AppUpdateInfo::same_package
                                                           : AppUpdateInfo::other_package;
    } else {
        info.state = AppUpdateInfo::up_to_date;
    }
    // An installer is fetched and run only when it can be verified: over
    // HTTPS and against the digest of its feed entry. Without either the
    // update is offered as one for the product page.
    if (isSha256(walk.sha256))
        info.sha256 = walk.sha256;
    if (info.state == AppUpdateInfo::same_package &&
        (info.sha256.isEmpty() || !secure_request::isAllowed(QUrl(info.url))))
        info.state = AppUpdateInfo::other_package;
    return info;
}

void HandlerUpdateApp::launch(bool interactive_check)
{
    {
        QMutexLocker lock(&mutex);
        if (busy)
            return;
    }
    // Emitted with the mutex released: a directly connected slot may call isBusy() or result(),
    // which lock the same non-recursive mutex.
    emit stateChanged(true);
    {
        QMutexLocker lock(&mutex);
        busy = true;
        interactive = interactive_check;
    }
    if (!secure_request::isAllowed(feed)) {
        // Answered on the next turn of the event loop, as a reply would be.
        const QString text = QStringLiteral("An error occured.\nCheck your internet connection or try again "
                                            "later\n\nError code: %1")
                                 .arg(tr("Only HTTPS addresses are used: %1").arg(feed.toString()));
        // With this as the context object, the pending call is dropped if the handler is destroyed
        // first.
        QTimer::singleShot(0, this, [this, text] { finish(AppUpdateInfo(), text); });
        return;
    }
    // Each check gets its own manager, which onWrite() deletes together with the reply. The proxy
    // has to be applied before get() sends the request.
    manager = new QNetworkAccessManager(this);
    if (const AppSettings* settings = AppSettings::global())
        settings->applyProxy(manager);
    request = secure_request::make(feed, authorities);
    oversized = false;
    reply = manager->get(request);
    network_requests::watch(reply);
    connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        // The announced total is tested too, so a large answer can be stopped before its body has
        // arrived; an unknown total is -1 and passes. abort() emits finished, so onWrite() still
        // ends the check.
        if (received > max_feed_bytes || total > max_feed_bytes) {
            oversized = true;
            if (reply)
                reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, &HandlerUpdateApp::onWrite);
}

void HandlerUpdateApp::onWrite()
{
    auto* finished = qobject_cast<QNetworkReply*>(sender());
    // Called directly rather than by a signal, the slot has no sender and falls back to the
    // current reply.
    if (finished == nullptr)
        finished = reply;
    if (finished == nullptr)
        return;
    QString error;
    AppUpdateInfo info;
    // One byte more than the limit is requested to tell a full body from one that is too long:
    // 262144 bytes pass, 262145 are refused.
    const QByteArray body = oversized ? QByteArray() : finished->read(max_feed_bytes + 1);
    // Size comes before the network error, since an aborted reply carries an error as well and
    // would hide the real reason.
    if (oversized || body.size() > max_feed_bytes) {
        error = QStringLiteral(
                    "An error occured.\nCheck your internet connection or try again later\n\nError code: %1")
                    .arg(QStringLiteral("the answer is larger than %1 bytes").arg(max_feed_bytes));
    } else if (finished->error() != QNetworkReply::NoError) {
        error = QStringLiteral(
                    "An error occured.\nCheck your internet connection or try again later\n\nError code: %1")
                    .arg(finished->errorString());
    } else {
        info = parseFeed(body, osTag, &error);
    }
    // Deleted later, because this slot runs inside a signal of that same reply.
    finished->deleteLater();
    if (manager)
        manager->deleteLater();
    finish(info, error);
}

// Ends a check, whether it failed or not. The state is changed under the lock and the signals
// follow outside it, so their slots can query the handler or launch the next check.
void HandlerUpdateApp::finish(const AppUpdateInfo& info, const QString& error)
{
    bool show = false;
    {
        QMutexLocker lock(&mutex);
        busy = false;
        last = info;
        show = interactive;
    }
    if (!error.isEmpty()) {
        // One line: the log starts a text of several lines on a line of its
        // own, below an empty warning line.
        qWarning().noquote() << error.simplified();
        if (show)
            emit msgError(tr("Zelvaro update"), tr("An error occured while trying to check software update"),
                          error);
    }
    emit ready();
    emit stateChanged(false);
}
