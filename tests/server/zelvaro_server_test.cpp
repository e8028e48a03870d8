/*
 * Drives the one shared server instance over real loopback sockets and checks what it signals,
 * sends and logs. The fixture starts it on ports the system picks and stops it after each test. A
 * client is handed to a test only once the server has logged taking it, and RequestLog turns the
 * request signals into an ordered list of strings to compare. The waits serve events, so sockets
 * and signals can move on while a test is waiting. The tests after the fixture's own start the
 * server themselves, to check which addresses it refuses and what a failed start leaves behind.
 */
#include "server/zelvaro_server.h"

#include "common/log_capture.h"
#include "common/signal_counter.h"
#include "common/wait_serving_events.h"
#include "control_frames.h"

#include <QHostAddress>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

using namespace control_frames;
using Port = Zelvaro_Server::Port;

namespace {

// Port 0 makes the system choose a free port, so a test has to ask serverPort for the real number
// after the start.
ServerSet loopbackOnAnyPorts()
{
    ServerSet set;
    set.ipv4 = QStringLiteral("127.0.0.1");
    set.port_cmd = 0;
    set.port_signal = 0;
    set.port_raw = 0;
    return set;
}

// A port nothing listens on now.
quint16 freePort()
{
    // The number is read before the probe is destroyed, and its destructor closes the socket, so
    // the caller can bind the port itself.
    QTcpServer probe;
    EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    return probe.serverPort();
}

// Every request signal of the server as text, in the order they came.
class RequestLog : public QObject
{
public:
    // Each connection has the log as its context and ends with it. The server is shared by all the
    // tests, so without that it would call into a log that is gone.
    explicit RequestLog(Zelvaro_Server* server)
    {
        // The path goes into the text, so an empty one gives "open " with a trailing space, while
        // save and save as stay two different entries.
        connect(server, &Zelvaro_Server::onOpen, this, [this](const QString& p) { add("open " + p); });
        connect(server, &Zelvaro_Server::onSave, this, [this] { add("save"); });
        connect(server, &Zelvaro_Server::onSaveAs, this, [this](const QString& p) { add("save as " + p); });
        connect(server, &Zelvaro_Server::onClose, this, [this] { add("close"); });
        connect(server, &Zelvaro_Server::onGetStatus, this, [this] { add("status"); });
        connect(server, &Zelvaro_Server::onGetRaw, this, [this] { add("raw"); });
        connect(server, &Zelvaro_Server::onGetData, this, [this] { add("data"); });
        connect(server, &Zelvaro_Server::onStartAcquisition, this, [this] { add("start"); });
        connect(server, &Zelvaro_Server::onStopAcquisition, this, [this] { add("stop"); });
    }
    QStringList requests;

private:
    void add(const QString& request) { requests << request; }
};

// The fixture doesn't own the server, which lives on between tests. It owns the clients and the
// log capture, so connections and log counts start afresh for each test.
class ZelvaroServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server_->setServerSet(loopbackOnAnyPorts());
        ASSERT_TRUE(server_->startServers()) << server_->lastStartError().toStdString();
    }
    // Runs even when the assertion in SetUp failed, so stopServers gets called with nothing
    // started too.
    void TearDown() override
    {
        server_->stopServers();
        clients_.clear();
    }

    // A client connected to one of the ports, the server having taken it.
    QTcpSocket* connectTo(Port port)
    {
        // Indexed by the number behind Port. Slot 0 is a filler that keeps command, signal and raw
        // at 1, 2 and 3, so the order here has to follow the enum.
        static const char* const taken[] = {"", "onNewConnectionCMD end", "onNewConnectionSignals end",
                                            "onNewConnectionRaw end"};
        // Counted before connecting, because an earlier client of the same port has left the same
        // line. For a second command client the count is 1 here, and the wait below ends at 2.
        const int before = captured_.exactCount(taken[int(port)]);
        // Held by pointer, so the raw pointers given to the tests stay valid when the vector
        // grows.
        clients_.push_back(std::make_unique<QTcpSocket>());
        QTcpSocket* client = clients_.back().get();
        client->connectToHost(QHostAddress::LocalHost, server_->serverPort(port));
        // This only shows that the system completed the connection, which can happen while the
        // client is still in the listen queue. The wait on the log line after it shows that the
        // server took the client.
        EXPECT_TRUE(client->waitForConnected(test_wait::generous_ms));
        EXPECT_TRUE(
            test_wait::until_serving_events([&] { return captured_.exactCount(taken[int(port)]) > before; }));
        return client;
    }

    QTcpSocket* commandClient() { return connectTo(Port::command); }

    // Ends as soon as the count is reached, even if more came. The tests then compare the whole
    // list, so a surplus entry that has arrived is noticed.
    static bool waitForRequests(const RequestLog& log, int count)
    {
        return test_wait::until_serving_events([&] { return log.requests.size() >= count; });
    }

    static bool waitDisconnected(QTcpSocket* client)
    {
        return test_wait::until_serving_events(
            [&] { return client->state() == QAbstractSocket::UnconnectedState; });
    }

    LogCapture captured_;
    Zelvaro_Server* server_ = Zelvaro_Server::instance();
    std::vector<std::unique_ptr<QTcpSocket>> clients_;
};

} // namespace

// The 17 bytes are written out by hand, which checks the layout without the frame helper: two
// marker bytes, command 1, the length 4 in eight bytes, a string count of 0 in four, and the
// trailer 0x00AA with its low byte first.
TEST_F(ZelvaroServerTest, TheExampleFrameEmitsOpenWithAnEmptyPath)
{
    QSignalSpy open(server_, &Zelvaro_Server::onOpen);
    QTcpSocket* client = commandClient();
    client->write(QByteArray("\x00\x55\x01\x04\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xAA\x00", 17));
    ASSERT_TRUE(open.wait(test_wait::generous_ms));
    EXPECT_EQ(open.takeFirst().at(0).toString(), QString());
}

// Four frames go out, with two stray bytes after the first, and three requests come back. The
// stray bytes are skipped, and the open frame with trailer 0x1234 gives no signal. Command 2 gives
// "save as" with a path and plain "save" with an empty one.
TEST_F(ZelvaroServerTest, TwoFramesInOneWriteGiveTwoSignalsInOrder)
{
    RequestLog log(server_);
    QTcpSocket* client = commandClient();
    client->write(frame(2, text(QStringLiteral("/tmp/a.orbel"))) + QByteArray("\x34\x12", 2) +
                  frame(1, text(QStringLiteral("b")), 0x1234) + frame(2, text(QString())) + frame(9, {}));
    ASSERT_TRUE(waitForRequests(log, 3));
    EXPECT_EQ(log.requests, (QStringList{"save as /tmp/a.orbel", "save", "start"}));
}

TEST_F(ZelvaroServerTest, OneFrameInTwoWritesGivesOneSignal)
{
    RequestLog log(server_);
    QTcpSocket* client = commandClient();
    // A frame head is 11 bytes, so a cut after 9 falls inside the length field: marker, command
    // and six of the eight length bytes. The server has to keep them until the rest comes.
    const QByteArray bytes = frame(1, text(QStringLiteral("split.orbel"))) + frame(3, {});
    client->write(bytes.left(9));
    // The server has read the first piece before the rest goes out.
    ASSERT_TRUE(test_wait::until_serving_events([&] { return captured_.has("onReadyReadCMD"); }));
    EXPECT_TRUE(log.requests.isEmpty());
    client->write(bytes.mid(9));
    ASSERT_TRUE(waitForRequests(log, 2));
    EXPECT_EQ(log.requests, (QStringList{"open split.orbel", "close"}));
}

// The length is 2^64 - 13, and a frame has 13 bytes around its payload (2 + 1 + 8 + 2). Adding the
// two wraps to 0, so a size check done by plain addition would take the frame for a complete one.
// The status frame in front of it is still served.
TEST_F(ZelvaroServerTest, ATooLongFrameDropsTheClient)
{
    RequestLog log(server_);
    QTcpSocket* client = commandClient();
    // Made after the client was taken, so the true sent on connecting isn't recorded and the
    // single entry is the false of the drop.
    QSignalSpy connected(server_, &Zelvaro_Server::serversConnected);
    client->write(frame(4, {}) + head(1, ~quint64(0) - 12) + QByteArray(100, '\0'));
    ASSERT_TRUE(waitDisconnected(client));
    EXPECT_EQ(log.requests, QStringList{"status"});
    ASSERT_EQ(connected.count(), 1);
    EXPECT_FALSE(connected.at(0).at(0).toBool());

    // A new client is served.
    QTcpSocket* next = commandClient();
    next->write(frame(10, {}));
    ASSERT_TRUE(waitForRequests(log, 2));
    EXPECT_EQ(log.requests.last(), QStringLiteral("stop"));
}

// Both connections report true, and dropping the first reports no false in between, since a
// command client is still there.
TEST_F(ZelvaroServerTest, ANewCommandClientReplacesTheFirst)
{
    RequestLog log(server_);
    QSignalSpy connected(server_, &Zelvaro_Server::serversConnected);
    QTcpSocket* first = commandClient();
    QTcpSocket* second = commandClient();
    ASSERT_TRUE(waitDisconnected(first));
    EXPECT_EQ(connected.count(), 2);
    for (const auto& arguments : connected)
        EXPECT_TRUE(arguments.at(0).toBool());
    // Half a frame of the first client is not mixed with the second's bytes.
    second->write(frame(4, {}));
    ASSERT_TRUE(waitForRequests(log, 1));
    EXPECT_EQ(log.requests, QStringList{"status"});
}

TEST_F(ZelvaroServerTest, TheLastClientLeavingTellsOnce)
{
    QTcpSocket* command = commandClient();
    QTcpSocket* signal = connectTo(Port::signal);
    QTcpSocket* raw = connectTo(Port::raw);
    // All three taken: a byte sent back reaches each.
    server_->sendSignals({'s'});
    server_->sendRaw({'r'});
    ASSERT_TRUE(
        test_wait::until_serving_events([&] { return signal->bytesAvailable() && raw->bytesAvailable(); }));

    // Created once all three clients are in, so it sees only what their leaving causes.
    QSignalSpy connected(server_, &Zelvaro_Server::serversConnected);
    command->disconnectFromHost();
    signal->disconnectFromHost();
    // Waits until the server has logged both departures. Without this the check for no signal
    // would pass simply because nothing had been handled yet.
    ASSERT_TRUE(test_wait::until_serving_events([&] {
        return captured_.has("socketDisconnectedCMD") && captured_.has("socketDisconnectedSignals");
    }));
    EXPECT_TRUE(connected.isEmpty());
    raw->disconnectFromHost();
    ASSERT_TRUE(test_wait::until_serving_events([&] { return !connected.isEmpty(); }));
    EXPECT_EQ(connected.count(), 1);
    EXPECT_FALSE(connected.at(0).at(0).toBool());
}

// Raw bytes are logged as hex pairs and signal bytes as text, here up to the NUL after "ready".
TEST_F(ZelvaroServerTest, BytesOnTheSignalsAndRawPortsAreLoggedCapped)
{
    QTcpSocket* raw = connectTo(Port::raw);
    raw->write(QByteArray("\x0A\xFF\x00", 3));
    ASSERT_TRUE(test_wait::until_serving_events([&] { return captured_.count("onReadyReadRaw") > 0; }));
    EXPECT_TRUE(captured_.has("onReadyReadRaw 0a:ff:00")) << captured_.lines().join('\n').toStdString();

    QTcpSocket* signal = connectTo(Port::signal);
    signal->write(QByteArray("ready\0hidden", 12));
    ASSERT_TRUE(test_wait::until_serving_events([&] { return captured_.count("onReadyReadSignals") > 0; }));
    EXPECT_TRUE(captured_.has("onReadyReadSignals ready"));

    // A flood is logged in a few short lines.
    captured_.reset();
    // One MiB. In the hex form three characters stand for nearly every byte, so an uncapped line
    // would run to about three million characters, against the 400 allowed below.
    const QByteArray flood(1 << 20, 'x');
    signal->write(flood);
    raw->write(flood);
    ASSERT_TRUE(test_wait::until_serving_events([&] {
        return !raw->bytesToWrite() && !signal->bytesToWrite() && captured_.count("onReadyReadRaw") > 0 &&
               captured_.count("onReadyReadSignals") > 0;
    }));
    for (const QString& line : captured_.lines())
        EXPECT_LT(line.size(), 400);
}

TEST_F(ZelvaroServerTest, SendingReachesTheClientOfItsPortFromAnyThread)
{
    QTcpSocket* command = commandClient();
    QTcpSocket* raw = connectTo(Port::raw);
    QTcpSocket* signal = connectTo(Port::signal);

    std::thread sender([this] {
        server_->sendCMD({'c', 0, 'd'});
        server_->sendRaw({0xFF, 0x00});
        server_->sendSignals({'s', 'i', 'g'});
    });
    // Joining serves no events, so a send that waited for this thread's event loop would hang
    // here.
    sender.join();
    ASSERT_TRUE(test_wait::until_serving_events([&] {
        return command->bytesAvailable() == 3 && raw->bytesAvailable() == 2 && signal->bytesAvailable() == 3;
    }));
    // The explicit size keeps the zero byte in the expected value, which as a plain C string would
    // end after "c".
    EXPECT_EQ(command->readAll(), QByteArray("c\0d", 3));
    EXPECT_EQ(raw->readAll(), QByteArray("\xFF\x00", 2));
    EXPECT_EQ(signal->readAll(), QByteArray("sig"));
}

TEST_F(ZelvaroServerTest, SendingWithoutAClientDropsTheBytes)
{
    server_->sendRaw({1, 2, 3});
    // Gives a send that was queued its turn while there is still no client. Otherwise it could run
    // after the connection below and deliver 1, 2, 3.
    QCoreApplication::processEvents();
    // The next client gets only what is sent after it came.
    QTcpSocket* raw = connectTo(Port::raw);
    server_->sendRaw({4});
    ASSERT_TRUE(test_wait::until_serving_events([&] { return raw->bytesAvailable() > 0; }));
    EXPECT_EQ(raw->readAll(), QByteArray("\x04", 1));
}

TEST_F(ZelvaroServerTest, AReceiverMayStopTheServerMidRead)
{
    RequestLog log(server_);
    QTcpSocket* client = commandClient();
    // Connected after the log's own slot, and Qt calls slots in connection order, so "close" is
    // recorded before the server stops. The start frame behind it is in the same write and must
    // not be served any more.
    QObject::connect(server_, &Zelvaro_Server::onClose, &log, [this] { server_->stopServers(); });
    client->write(frame(4, {}) + frame(3, {}) + frame(9, {}));
    ASSERT_TRUE(waitDisconnected(client));
    EXPECT_EQ(log.requests, (QStringList{"status", "close"}));
    EXPECT_EQ(server_->serverPort(Port::command), 0);
    // And start again.
    ASSERT_TRUE(server_->startServers());
    QTcpSocket* again = commandClient();
    again->write(frame(10, {}));
    ASSERT_TRUE(waitForRequests(log, 3));
    EXPECT_EQ(log.requests.last(), QStringLiteral("stop"));
}

TEST(ZelvaroServerStart, OnlyALoopbackAddressIsAccepted)
{
    Zelvaro_Server* server = Zelvaro_Server::instance();
    const char* const refused[] = {"0.0.0.0", "192.168.1.20", "10.0.0.1", "::1", "localhost",
                                   "",        "127.0.0.1x"};
    for (const char* address : refused) {
        SCOPED_TRACE(address);
        ServerSet set = loopbackOnAnyPorts();
        set.ipv4 = QString::fromLatin1(address);
        server->setServerSet(set);
        QSignalSpy failed(server, &Zelvaro_Server::startFailed);
        EXPECT_FALSE(server->startServers());
        ASSERT_EQ(failed.count(), 1);
        EXPECT_EQ(failed.at(0).at(0).toString(), server->lastStartError());
        EXPECT_TRUE(server->lastStartError().contains(QStringLiteral("loopback")));
        for (Port port : {Port::command, Port::signal, Port::raw})
            EXPECT_EQ(server->serverPort(port), 0);
    }
    for (const char* address : {"127.0.0.1", "127.1.2.3"}) {
        SCOPED_TRACE(address);
        ServerSet set = loopbackOnAnyPorts();
        set.ipv4 = QString::fromLatin1(address);
        server->setServerSet(set);
        EXPECT_TRUE(server->startServers());
        EXPECT_NE(server->serverPort(Port::raw), 0);
        EXPECT_TRUE(server->lastStartError().isEmpty());
        server->stopServers();
    }
}

// Each pass makes one of the three ports collide with the socket held by taken: command, then
// signal, then raw. Whatever was opened before the collision has to be closed again.
TEST(ZelvaroServerStart, AFailedStartStopsWhatItMade)
{
    Zelvaro_Server* server = Zelvaro_Server::instance();
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    const quint16 command_port = freePort();
    for (int failing = 1; failing <= 3; ++failing) {
        SCOPED_TRACE(failing);
        ServerSet set = loopbackOnAnyPorts();
        set.port_cmd = command_port;
        (failing == 1 ? set.port_cmd : failing == 2 ? set.port_signal : set.port_raw) = taken.serverPort();
        server->setServerSet(set);
        QSignalSpy failed(server, &Zelvaro_Server::startFailed);
        EXPECT_FALSE(server->startServers());
        EXPECT_EQ(failed.count(), 1);
        EXPECT_FALSE(server->lastStartError().isEmpty());
        for (Port port : {Port::command, Port::signal, Port::raw})
            EXPECT_EQ(server->serverPort(port), 0);
        // The command port it opened before failing is free again.
        QTcpServer probe;
        EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, command_port)) << probe.errorString().toStdString();
    }
}
