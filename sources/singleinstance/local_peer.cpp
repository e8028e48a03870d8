/*
 * Passes the arguments of a second start to the running instance over a local socket. The sender
 * encodes the list, writes it with blocking waits and disconnects; the listener collects the
 * pieces on its event loop until a whole list can be read, then emits it. Each accepted connection
 * carries a "done" property, set once its list is taken or it is given up, so that late signals
 * from the same socket do nothing more. Both sides build the path with serverPath() and must use
 * the same name.
 */
#include "singleinstance/local_peer.h"

#include "singleinstance/runtime_folder.h"
#include "vel_cpp/utils/list_stream.h"

#include <QByteArray>
#include <QDataStream>
#include <QDebug>
#include <QLocalSocket>
#include <QTimer>

namespace {

// Set on a connection once its message has been taken or it was dropped.
constexpr const char* message_done = "zelvaro_message_done";

const QString no_runtime_folder = QStringLiteral("no private runtime folder for the socket");

} // namespace

QString LocalPeer::serverPath(const QString& name)
{
    const QString folder = privateRuntimeFolder();
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + name;
}

LocalPeer::LocalPeer(QObject* parent) : QObject(parent)
{
    qDebug() << "Create an local peer";
    // Only processes of this user may hand over arguments.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &LocalPeer::newConnection);
}

LocalPeer::~LocalPeer()
{
    qDebug() << "Destroy the local peer";
    server_.close();
}

bool LocalPeer::startListening(const QString& name)
{
    qDebug() << "Start listening.";
    const QString path = serverPath(name);
    if (path.isEmpty()) {
        qWarning().noquote() << QStringLiteral("Listen on local socket failed, %1").arg(no_runtime_folder);
        return false;
    }
    // A socket file left by a killed process would make listen() fail. The removal does not check
    // whether a process still listens there, so call this only when no other instance runs.
    if (!QLocalServer::removeServer(path))
        qDebug() << "Could not cleanup socket.";
    const bool listening = server_.listen(path);
    if (listening)
        qDebug().noquote() << QStringLiteral("Listening for %1...").arg(name);
    else
        qWarning().noquote()
            << QStringLiteral("Listen on local socket failed, %1").arg(server_.errorString());
    return listening;
}

void LocalPeer::stopListening()
{
    qDebug() << "Stop listening.";
    if (server_.isListening()) {
        // The name is read before close(), which clears it.
        QLocalServer::removeServer(server_.serverName());
        server_.close();
    }
}

void LocalPeer::newConnection()
{
    // Sent before any argument is read, so a receiver learns of the second start even if its list
    // never arrives.
    emit newInstance();
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        // A child of the socket, so it goes away together with it.
        auto* idle = new QTimer(socket);
        idle->setSingleShot(true);
        idle->setInterval(idle_timeout_ms_);
        connect(idle, &QTimer::timeout, this, [this, socket] {
            dropConnection(socket, QStringLiteral("Another instance sent nothing for a while: its connection "
                                                  "is dropped"));
        });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, idle] {
            // Restarted by every piece, so the limit measures silence and not the total time: at
            // 5000 ms, pieces 4 seconds apart keep the connection open.
            idle->start();
            readArguments(socket);
        });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            readArguments(socket); // the last piece may come with the close
            if (socket->property(message_done).toBool())
                return;
            qWarning() << "Another instance closed the connection before all of its arguments arrived";
            socket->setProperty(message_done, true);
            socket->deleteLater();
        });
        idle->start();
        // Bytes may have arrived before the connections above.
        if (socket->bytesAvailable() > 0)
            readArguments(socket);
    }
}

void LocalPeer::readArguments(QLocalSocket* socket)
{
    if (socket->property(message_done).toBool())
        return;
    // Each attempt decodes from the start of the message. The list ["-v"] takes 12 bytes: 4 for
    // the count, 4 for the string's length and 4 for two UTF-16 characters. If 10 have arrived,
    // the read runs past the end and the transaction puts them back for the next attempt.
    QDataStream stream(socket);
    stream.startTransaction();
    QStringList arguments;
    // The sender chooses the count: read it without trusting it.
    vel::read_list(stream, arguments);
    if (!stream.commitTransaction()) {
        if (stream.status() != QDataStream::ReadPastEnd)
            dropConnection(socket, QStringLiteral("Another instance sent arguments that cannot be read: its "
                                                  "connection is dropped"));
        else if (socket->bytesAvailable() > max_message_bytes)
            dropConnection(socket, QStringLiteral("Another instance sent more than an argument list can "
                                                  "hold: its connection is dropped"));
        // Otherwise not complete yet: the transaction kept the bytes for the
        // next piece.
        return;
    }
    // Set before close(), which can emit disconnected and so lead back into this method.
    socket->setProperty(message_done, true);
    qDebug() << "Received another instance arguments: " << arguments;
    socket->close();
    socket->deleteLater();
    emit anotherInstanceArguments(arguments);
}

void LocalPeer::dropConnection(QLocalSocket* socket, const QString& reason)
{
    if (socket->property(message_done).toBool())
        return;
    // Set before abort() for the same reason; otherwise the disconnected handler would log a
    // second warning.
    socket->setProperty(message_done, true);
    qWarning().noquote() << reason;
    socket->abort();
    socket->deleteLater();
}

// Blocks the caller and needs no event loop. wait_ms applies to each wait separately, so the whole
// call may take longer. True means that the bytes were written, not that the other instance has
// read them; error is then left untouched.
bool LocalPeer::sendInstanceArguments(const QString& name, const QStringList& arguments, QString* error,
                                      int wait_ms)
{
    const QString path = serverPath(name);
    if (path.isEmpty()) {
        qDebug().noquote() << no_runtime_folder;
        if (error != nullptr)
            *error = no_runtime_folder;
        return false;
    }
    QLocalSocket socket;
    socket.connectToServer(path, QIODevice::ReadWrite);
    if (!socket.waitForConnected(wait_ms)) {
        qDebug() << socket.errorString();
        if (error != nullptr)
            *error = socket.errorString();
        return false;
    }
    qDebug() << "Sending args to previous instance...";
    QByteArray message;
    {
        QDataStream stream(&message, QIODevice::WriteOnly);
        stream << arguments;
    }
    const bool queued = socket.write(message) == message.size();
    // waitForBytesWritten() may return after a part of the message, so it is repeated until
    // nothing is queued or a wait fails.
    while (queued && socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(wait_ms))
            break;
    }
    if (!queued || socket.bytesToWrite() > 0) {
        const QString reason = QStringLiteral("could not write the arguments: %1").arg(socket.errorString());
        qDebug().noquote() << reason;
        if (error != nullptr)
            *error = reason;
        return false;
    }
    socket.disconnectFromServer();
    // The disconnection may already be complete, and then there is nothing to wait for.
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(wait_ms);
    return true;
}
