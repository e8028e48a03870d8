/*
 * Runs real HTTP requests against a server on the loopback address and checks how network_requests
 * counts those that end without an answer. Each block starts a request, hands the reply to
 * watch(), serves events until a known point is reached, and then ends the reply in its own way.
 * The tests compare the counter with a value read beforehand, because it is reached through free
 * functions and carries over from one block to the next.
 */
#include "global/network_requests.h"

#include "common/wait_serving_events.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <memory>

namespace {

// A local server that takes every connection and answers only when told.
class quiet_server
{
public:
    quiet_server()
    {
        // One newConnection signal may stand for several waiting connections, so the loop empties
        // the queue. The socket is the context object of the inner connection, which therefore
        // ends with it.
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    socket->readAll();
                    ++requests_;
                    // The request is counted even when no answer is sent. That lets a test wait
                    // until a request has arrived and is still open.
                    if (answer_)
                        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
                });
            }
        });
        listening_ = server_.listen(QHostAddress::LocalHost);
    }

    bool listening() const { return listening_; }
    void answer() { answer_ = true; }
    int requests() const { return requests_; }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/feed").arg(server_.serverPort())); }

private:
    QTcpServer server_;
    bool listening_ = false;
    bool answer_ = false;
    int requests_ = 0;
};

// A request that gets its answer leaves nothing behind; one aborted, or
// dropped with its manager, before its answer is counted: its host-name
// lookup may not have ended.
TEST(NetworkRequests, OnlyRequestsEndedUnansweredAreCounted)
{
    quiet_server server;
    ASSERT_TRUE(server.listening());

    {
        QNetworkAccessManager manager;
        server.answer();
        const unsigned before = network_requests::unansweredRequests();
        QNetworkReply* reply = manager.get(QNetworkRequest(server.url()));
        network_requests::watch(reply);
        ASSERT_TRUE(test_wait::until_serving_events([&] { return reply->isFinished(); }));
        EXPECT_EQ(reply->error(), QNetworkReply::NoError);
        delete reply;
        EXPECT_EQ(network_requests::unansweredRequests(), before);
    }

    quiet_server silent;
    ASSERT_TRUE(silent.listening());
    {
        QNetworkAccessManager manager;
        const unsigned before = network_requests::unansweredRequests();
        QNetworkReply* reply = manager.get(QNetworkRequest(silent.url()));
        network_requests::watch(reply);
        // Waiting for the server's count makes sure that abort() hits a request already sent and
        // still unanswered.
        ASSERT_TRUE(test_wait::until_serving_events([&] { return silent.requests() == 1; }));
        reply->abort();
        delete reply;
        EXPECT_EQ(network_requests::unansweredRequests(), before + 1);
        EXPECT_TRUE(network_requests::lookupMayStillRun());
    }
    {
        auto manager = std::make_unique<QNetworkAccessManager>();
        const unsigned before = network_requests::unansweredRequests();
        QPointer<QNetworkReply> reply = manager->get(QNetworkRequest(silent.url()));
        network_requests::watch(reply);
        // The same silent server has already counted the aborted request, so this one brings the
        // count to 2.
        ASSERT_TRUE(test_wait::until_serving_events([&] { return silent.requests() == 2; }));
        manager.reset();
        // The QPointer turns null once the reply is destroyed, which shows that it went with its
        // manager.
        ASSERT_TRUE(test_wait::until_serving_events([&] { return reply.isNull(); }));
        EXPECT_EQ(network_requests::unansweredRequests(), before + 1);
    }
}

} // namespace
