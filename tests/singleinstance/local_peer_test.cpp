/*
 * Runs LocalPeer over real local sockets inside one process. The fixture holds a listening server
 * whose signals fill two records, while clients connect under the same name, either as a LocalPeer
 * or as a bare QLocalSocket where the bytes have to be split, cut or malformed. Server and clients
 * share one thread, so the server's side advances only while the event loop runs. That is why the
 * tests pump events between sending and checking.
 */
#include "singleinstance/local_peer.h"

#include "common/wait_until.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Twelve hex digits of a random UUID; the Id128 form has no braces or dashes to cut around. Tests
// with different names cannot hear each other's connections.
QString uniqueName()
{
    return QStringLiteral("zt-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

// QDataStream writes a 32-bit count, then for each string a 32-bit byte length and its UTF-16
// text. The hand-made messages further down imitate this layout.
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
    // Asked once more after the loop, so a condition met by the last round of events counts even
    // if the time ran out meanwhile.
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
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
        // server that is not listening.
        ASSERT_TRUE(server.startListening(name));
    }

    const QString name = uniqueName();
    LocalPeer server;
    std::vector<QStringList> received;
    // Counted apart from the lists, because a connection is announced even when its message turns
    // out to be cut.
    int connections = 0;
};

} // namespace

TEST_F(LocalPeerTest, HandsTheWholeListOver)
{
    // The accented letter and the empty last string must both survive the transfer; an empty
    // argument may not shorten the list.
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
    // The long string makes the message 6044 bytes: 4 for the count, 4 + 32 for the path, 4 + 6000
    // for the x's. The pieces of 10, 2000 and 4034 bytes therefore break inside the first string
    // and inside the second.
    const QStringList arguments{QStringLiteral("/usr/bin/zelvaro"), QString(3000, QLatin1Char('x'))};
    const QByteArray message = serialised(arguments);
    QLocalSocket client;
    client.connectToServer(LocalPeer::serverPath(name));
    ASSERT_TRUE(client.waitForConnected(test_wait::generous_ms));

    client.write(message.left(10));
    client.flush();
    // The condition cannot hold, so this simply runs events for 100 ms. Without it the pieces
    // could merge and reach the server in a single read.
    processEventsUntil([] { return false; }, 100);
    client.write(message.mid(10, 2000));
    client.flush();
    processEventsUntil([] { return false; }, 100);
    EXPECT_TRUE(received.empty());

    client.write(message.mid(2010));
    client.flush();
    ASSERT_TRUE(processEventsUntil([&] { return !received.empty(); }));
    // Leaves time for a wrong second emission to show up before the count is checked.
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
        client.connectToServer(LocalPeer::serverPath(name));
        ASSERT_TRUE(client.waitForConnected(test_wait::generous_ms));
        // Three bytes short, the message ends inside the text of its last string.
        client.write(message.left(message.size() - 3));
        client.flush();
        client.disconnectFromServer();
    }
    // Makes sure the server has taken up the cut connection before the whole message follows.
    ASSERT_TRUE(processEventsUntil([&] { return connections == 1; }));
    // A whole message sent afterwards is heard, and alone: the cut one,
    // sent and closed before, was dropped.
    LocalPeer next;
    ASSERT_TRUE(next.sendInstanceArguments(name, {QStringLiteral("/usr/bin/zelvaro")}));
    ASSERT_TRUE(processEventsUntil([&] { return !received.empty(); }));
    EXPECT_EQ(received, std::vector<QStringList>{QStringList{QStringLiteral("/usr/bin/zelvaro")}});
    EXPECT_EQ(connections, 2);
}

// A connection that will not bring a whole list is ended (a silent one after
// the idle time), nothing is emitted for it, and the next start is heard.
TEST_F(LocalPeerTest, ConnectionsThatBringNoWholeListAreDropped)
{
    server.setIdleTimeout(300);
    const QByteArray whole =
        serialised({QStringLiteral("/usr/bin/zelvaro"), QStringLiteral("/data/a.orbel")});
    QByteArray inflated;
    {
        QDataStream out(&inflated, QIODevice::WriteOnly);
        // Announces 2147483647 strings and delivers one.
        out << quint32(0x7fffffff) << QStringLiteral("/usr/bin/zelvaro");
    }
    QByteArray oversized;
    {
        // A string announced as 4 MiB, of which more than the limit comes.
        QDataStream out(&oversized, QIODevice::WriteOnly);
        out << quint32(1) << quint32(4 * 1024 * 1024);
    }
    // Together with the 8 bytes of count and length, the message is 1032 bytes over the limit.
    oversized += QByteArray(LocalPeer::max_message_bytes + 1024, 'a');
    QByteArray corrupt;
    {
        // An odd byte length is no UTF-16 text.
        QDataStream out(&corrupt, QIODevice::WriteOnly);
        out << quint32(1) << quint32(3);
    }
    // Exactly the three bytes announced, so nothing is outstanding and only the content is wrong.
    corrupt += "abc";
    struct Case
    {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"nothing", QByteArray()},
        {"half a list", whole.left(whole.size() - 3)},
        {"count beyond its data", inflated},
        {"more than a list can hold", oversized},
        {"unreadable", corrupt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QLocalSocket client;
        // Set up before connecting, so that an early disconnect is recorded too.
        QSignalSpy dropped(&client, &QLocalSocket::disconnected);
        client.connectToServer(LocalPeer::serverPath(name));
        ASSERT_TRUE(client.waitForConnected(test_wait::generous_ms));
        client.write(c.bytes);
        // The count comes first because wait() reports only a signal that arrives during the wait.
        // Waiting also runs the event loop the server needs to end the connection.
        EXPECT_TRUE(dropped.count() > 0 || dropped.wait(20000));
    }
    EXPECT_TRUE(received.empty());

    LocalPeer client;
    ASSERT_TRUE(client.sendInstanceArguments(name, {QStringLiteral("/usr/bin/zelvaro")}));
    ASSERT_TRUE(processEventsUntil([&] { return !received.empty(); }, 10000));
    EXPECT_EQ(received, std::vector<QStringList>{{QStringLiteral("/usr/bin/zelvaro")}});
}

TEST_F(LocalPeerTest, OnlyItsOwnerMayConnect)
{
    const QFileInfo socket(LocalPeer::serverPath(name));
    ASSERT_TRUE(socket.exists());
    // The mask keeps Qt's owner, group and other bits and leaves out the separate bits for the
    // current user (0x0700). Any group or other permission makes the comparison fail.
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
        QFile stale(LocalPeer::serverPath(name));
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    }
    LocalPeer peer;
    EXPECT_TRUE(peer.startListening(name));
    peer.stopListening();
    EXPECT_FALSE(peer.isListening());
}
