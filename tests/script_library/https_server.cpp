/*
 * Answers HTTPS requests with prepared replies, one request per connection. The constructor adds
 * the test certificate to the default SSL configuration and starts listening, incomingConnection()
 * starts encryption for each client, and serve() gathers bytes until the request head is complete,
 * records the path and sends the stored answer.
 */
#include "https_server.h"

#include "test_certificate.h"

#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>

namespace test_https {

// The default is saved before it is changed, so the destructor can restore it. Servers that
// overlap must be destroyed in reverse order.
server::server() : saved_default(QSslConfiguration::defaultConfiguration())
{
    QSslConfiguration trusting = saved_default;
    trusting.addCaCertificate(QSslCertificate(QByteArray(test_tls::certificate_pem)));
    QSslConfiguration::setDefaultConfiguration(trusting);
    // Port 0 lets the system pick a free port, which url() reads back through serverPort().
    listen(QHostAddress::LocalHost, 0);
}

server::~server()
{
    close();
    QSslConfiguration::setDefaultConfiguration(saved_default);
}

QUrl server::url(const QString& path) const
{
    return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(serverPort()).arg(path));
}

void server::incomingConnection(qintptr handle)
{
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(handle)) {
        delete socket;
        return;
    }
    socket->setLocalCertificate(QSslCertificate(QByteArray(test_tls::certificate_pem)));
    socket->setPrivateKey(QSslKey(QByteArray(test_tls::key_pem), QSsl::Rsa));
    socket->setPeerVerifyMode(QSslSocket::VerifyNone);
    connect(socket, &QSslSocket::readyRead, this, [this, socket] { serve(socket); });
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    socket->startServerEncryption();
}

void server::serve(QSslSocket* socket)
{
    // A request head can arrive in pieces, so the part read so far is kept on the socket until the
    // blank line comes.
    QByteArray pending = socket->property("pending").toByteArray() + socket->readAll();
    const int end = pending.indexOf("\r\n\r\n");
    if (end < 0) {
        socket->setProperty("pending", pending);
        return;
    }
    socket->setProperty("pending", QByteArray());
    const QList<QByteArray> first = pending.left(pending.indexOf("\r\n")).split(' ');
    const QString path = first.size() > 1 ? QString::fromLatin1(first.at(1)) : QString();
    seen << path;
    const answer a = answers.value(path, answer{404, "not here", answer::mode::normal, {}});
    // The path is recorded already; the connection stays open without a reply until the client
    // gives up.
    if (a.how == answer::mode::hang)
        return;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(a.status) + " X\r\nConnection: close\r\n";
    if (!a.location.isEmpty())
        head += "Location: " + a.location + "\r\n";
    if (a.how != answer::mode::no_length) {
        // Announces more than is sent: a body of 17 bytes claims 44. The added 10 keeps this true
        // for an empty body.
        const int announced = a.how == answer::mode::truncated ? a.body.size() * 2 + 10 : a.body.size();
        head += "Content-Length: " + QByteArray::number(announced) + "\r\n";
    }
    socket->write(head + "\r\n" + a.body);
    // Closes only after the written bytes have gone out.
    socket->disconnectFromHost();
}

} // namespace test_https
