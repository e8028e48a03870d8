/*
 * Gives a client under test a local HTTPS server that serves canned answers by path and records
 * what it was asked. makeIdentity() produces a certificate and key pair, and a server presents its
 * pair on the connections it accepts. Bytes arriving on a connection gather in a buffer that
 * serve() parses again from the start at each arrival, until a whole request is there to record
 * and answer. The sockets work through the event loop of the server's thread, so that loop must
 * run for a client to get its answer.
 */
#pragma once

// A real HTTPS peer for the network tests: a QTcpServer on 127.0.0.1, port 0,
// whose connections become QSslSocket servers with a self-signed certificate
// made at test time by the openssl command line. The client under test trusts
// it only through the certificate list the test hands it.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

namespace tls_test {

struct identity
{
    QSslCertificate certificate;
    QSslKey key;
    bool isValid() const { return !certificate.isNull() && !key.isNull(); }
};

// A new self-signed certificate for "127.0.0.1" (name and address).
inline identity makeIdentity(const QString& common_name)
{
    // The files vanish with this folder on return, so both are read into memory before that.
    QTemporaryDir dir;
    const QString key_path = dir.filePath(QStringLiteral("key.pem"));
    const QString cert_path = dir.filePath(QStringLiteral("cert.pem"));
    QProcess openssl;
    openssl.start(
        QStringLiteral("openssl"),
        {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
         QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
         QStringLiteral("-keyout"), key_path, QStringLiteral("-out"), cert_path, QStringLiteral("-days"),
         QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=%1").arg(common_name),
         QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
    // Returned as it is on a failure, so callers learn of one only through isValid().
    identity made;
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
        return made;
    QFile cert(cert_path);
    QFile key(key_path);
    if (!cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly))
        return made;
    made.certificate = QSslCertificate(cert.readAll());
    made.key = QSslKey(key.readAll(), QSsl::Ec);
    return made;
}

// The certificate the clients are given, and one they are not.
inline const identity& trusted()
{
    static const identity made = makeIdentity(QStringLiteral("127.0.0.1"));
    return made;
}

// Same name and address as trusted() but another key, so a client that refuses it does so over
// trust, not over a host mismatch.
inline const identity& stranger()
{
    static const identity made = makeIdentity(QStringLiteral("127.0.0.1"));
    return made;
}

struct request
{
    QByteArray method;
    QByteArray target;                    // path and query as sent
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
};

struct answer
{
    // normal replies and closes, hang records the request but never replies, drop aborts the
    // connection once the headers are in.
    enum class mode { normal, hang, drop };
    int status = 200;
    QByteArray body;
    mode how = mode::normal;
    QByteArray location;
};

class server : public QTcpServer
{
public:
    // Port 0 lets the system pick a free port, which url() then reads back.
    explicit server(const identity& id = trusted()) : me(id) { listen(QHostAddress::LocalHost, 0); }
    ~server() override { close(); }

    QUrl url(const QString& path) const
    {
        return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(serverPort()).arg(path));
    }
    // The path is matched exactly and without a query; setting it again replaces the earlier
    // answer.
    void set(const QString& path, const answer& a) { answers[path.toLatin1()] = a; }
    void set(const QString& path, const QByteArray& body)
    {
        set(path, answer{200, body, answer::mode::normal, {}});
    }
    // Every complete request, in the order they came.
    const QList<request>& requests() const { return seen; }
    // Requests whose headers came (complete or not).
    int started() const { return begun; }

protected:
    void incomingConnection(qintptr handle) override
    {
        auto* socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(handle)) {
            delete socket;
            return;
        }
        socket->setLocalCertificate(me.certificate);
        socket->setPrivateKey(me.key);
        socket->setPeerVerifyMode(QSslSocket::VerifyNone);
        // Both belong to this one connection: the lambda shares their ownership, so they outlive
        // this call.
        auto pending = std::make_shared<QByteArray>();
        auto headed = std::make_shared<bool>(false);
        connect(socket, &QSslSocket::readyRead, this, [this, socket, pending, headed] {
            pending->append(socket->readAll());
            serve(socket, *pending, *headed);
        });
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        socket->startServerEncryption();
    }

private:
    void serve(QSslSocket* socket, QByteArray& pending, bool& headed)
    {
        const int end = pending.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        request r;
        const QList<QByteArray> lines = pending.left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        r.method = first.value(0);
        r.target = first.value(1);
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines.at(i).indexOf(':');
            if (colon > 0)
                r.headers[lines.at(i).left(colon).trimmed().toLower()] = lines.at(i).mid(colon + 1).trimmed();
        }
        // The query is cut off for the lookup: "/a?x=1" finds the answer set for "/a".
        const QByteArray path =
            r.target.left(r.target.indexOf('?') < 0 ? r.target.size() : r.target.indexOf('?'));
        const answer a = answers.value(path, answer{404, "not here", answer::mode::normal, {}});
        // A body arriving in pieces brings serve() here repeatedly; the flag counts the connection
        // once. A dropped request therefore shows in started() but not in requests().
        if (!headed) {
            headed = true;
            ++begun;
            if (a.how == answer::mode::drop) {
                socket->abort();
                socket->deleteLater();
                return;
            }
        }
        // With the blank line found at 40 and a length of 5, the body starts at 44 and 49 bytes
        // must be there.
        const int length = r.headers.value("content-length", "0").toInt();
        if (pending.size() - end - 4 < length)
            return;
        r.body = pending.mid(end + 4, length);
        pending.clear();
        seen << r;
        if (a.how == answer::mode::hang)
            return;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(a.status) + " X\r\nConnection: close\r\n";
        if (!a.location.isEmpty())
            head += "Location: " + a.location + "\r\n";
        head += "Content-Length: " + QByteArray::number(a.body.size()) + "\r\n\r\n";
        socket->write(head + a.body);
        // Closes only after the written bytes have gone out, unlike abort().
        socket->disconnectFromHost();
    }

    identity me;
    QMap<QByteArray, answer> answers;
    QList<request> seen;
    int begun = 0;
};

} // namespace tls_test
