#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSslConfiguration>
#include <QString>
#include <QTcpServer>
#include <QUrl>

#include <memory>

class QSslSocket;

namespace test_https {

// How the server answers one path.
struct answer
{
    enum class mode { normal, hang, truncated, no_length };
    int status = 200;
    QByteArray body;
    mode how = mode::normal;
    QByteArray location; // sent as "Location" when not empty
};

// An HTTPS server on a free port of 127.0.0.1 for one test: QTcpServer hands
// each connection to a QSslSocket with the test certificate, which the default
// configuration trusts while the server lives (certificate checks stay on).
class server : public QTcpServer
{
    Q_OBJECT

public:
    server();
    ~server() override;

    QUrl url(const QString& path) const;
    void set(const QString& path, const answer& a) { answers[path] = a; }
    void set(const QString& path, const QByteArray& body)
    {
        answers[path] = answer{200, body, answer::mode::normal, {}};
    }
    // The request paths in the order they came.
    QStringList requests() const { return seen; }

protected:
    void incomingConnection(qintptr handle) override;

private:
    void serve(QSslSocket* socket);

    QMap<QString, answer> answers;
    QStringList seen;
    QSslConfiguration saved_default;
};

} // namespace test_https
