#include "singleinstance/local_peer.h"

#include "common/wait_until.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

QString uniqueName()
{
    return QStringLiteral("zelvaro-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QByteArray serialised(const QStringList& list)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << list;
    return bytes;
}

// Runs the event loop until the condition holds or the time is up.
bool processEventsUntil(const std::function<bool()>& condition, int timeout_ms = test_wait::generous_ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < timeout_ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

class LocalPeerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QObject::connect(&server, &LocalPeer::anotherInstanceArguments,
                         [this](const QStringList& list) { received.push_back(list); });
        QObject::connect(&server, &LocalPeer::newInstance, [this] { ++connections; });
        ASSERT_TRUE(server.startListening(name));
    }

    const QString name = uniqueName();
    LocalPeer server;
    std::vector<QStringList> received;
    int connections = 0;
};

} // namespace

TEST_F(LocalPeerTest, HandsTheWholeListOver)
{
    const QStringList arguments{QStringLiteral("/usr/bin/zelvaro"),
                                QStringLiteral("/home/anna/capture é.orbel"), QString()};
    LocalPeer client;
    QString error;
    ASSERT_TRUE(client.sendInstanceArguments(name, arguments, &error)) << error.toStdString();
    ASSERT_TRUE(processEventsUntil([&] { return !received.empty(); }));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], arguments);
    EXPECT_EQ(connections, 1);

    // The next start is heard as well.
    ASSERT_TRUE(client.sendInstanceArguments(name, {QStringLiteral("/usr/bin/zelvaro")}));
    ASSERT_TRUE(processEventsUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received[1], QStringList{QStringLiteral("/usr/bin/zelvaro")});
}

TEST_F(LocalPeerTest, ListArrivingInPiecesIsEmittedOnceWhole)
{
    const QStringList arguments{QStringLiteral("/usr/bin/zelvaro"), QString(3000, QLatin1Char('x'))};
    const QByteArray message = serialised(arguments);
    QLocalSocket client;
    client.connectToServer(name);
    ASSERT_TRUE(client.waitForConnected(test_wait::generous_ms));

    client.write(message.left(10));
    client.flush();
    processEventsUntil([] { return false; }, 100);
    client.write(message.mid(10, 2000));
    client.flush();
    processEventsUntil([] { return false; }, 100);
    EXPECT_TRUE(received.empty());

    client.write(message.mid(2010));
    client.flush();
    ASSERT_TRUE(processEventsUntil([&] { return !received.empty(); }));
    processEventsUntil([] { return false; }, 50);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], arguments);
}

TEST_F(LocalPeerTest, CutMessageIsNotEmitted)
{
    const QByteArray message =
        serialised({QStringLiteral("/usr/bin/zelvaro"), QStringLiteral("/data/a.orbel")});
    {
        QLocalSocket client;
        client.connectToServer(name);
        ASSERT_TRUE(client.waitForConnected(test_wait::generous_ms));
        client.write(message.left(message.size() - 3));
        client.flush();
        client.disconnectFromServer();
    }
    ASSERT_TRUE(processEventsUntil([&] { return connections == 1; }));
    // A whole message sent afterwards is heard, and alone: the cut one,
    // sent and closed before, was dropped.
    LocalPeer next;
    ASSERT_TRUE(next.sendInstanceArguments(name, {QStringLiteral("/usr/bin/zelvaro")}));
    ASSERT_TRUE(processEventsUntil([&] { return !received.empty(); }));
    EXPECT_EQ(received, std::vector<QStringList>{QStringList{QStringLiteral("/usr/bin/zelvaro")}});
    EXPECT_EQ(connections, 2);
}

TEST_F(LocalPeerTest, OnlyItsOwnerMayConnect)
{
    const QFileInfo socket(QDir::tempPath() + QLatin1Char('/') + name);
    ASSERT_TRUE(socket.exists());
    EXPECT_EQ(socket.permissions() & 0x7077,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST(LocalPeer, SendingWithoutListenerFailsWithAReason)
{
    LocalPeer client;
    QString error;
    EXPECT_FALSE(
        client.sendInstanceArguments(uniqueName(), {QStringLiteral("/usr/bin/zelvaro")}, &error, 1000));
    EXPECT_FALSE(error.isEmpty());
}

TEST(LocalPeer, StaleServerNameIsTakenOver)
{
    const QString name = uniqueName();
    {
        // What a killed process leaves behind in place of its socket.
        QFile stale(QDir::tempPath() + QLatin1Char('/') + name);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    }
    LocalPeer peer;
    EXPECT_TRUE(peer.startListening(name));
    peer.stopListening();
    EXPECT_FALSE(peer.isListening());
}
