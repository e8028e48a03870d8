#include "singleinstance/local_peer.h"

#include <QByteArray>
#include <QDataStream>
#include <QDebug>
#include <QLocalSocket>

namespace {

// Set on a connection once its message has been taken.
constexpr const char* message_done = "zelvaro_message_done";

} // namespace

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
    if (!QLocalServer::removeServer(name))
        qDebug() << "Could not cleanup socket.";
    const bool listening = server_.listen(name);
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
        QLocalServer::removeServer(server_.serverName());
        server_.close();
    }
}

void LocalPeer::newConnection()
{
    emit newInstance();
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readArguments(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            readArguments(socket); // the last piece may come with the close
            if (socket->property(message_done).toBool())
                return;
            qWarning() << "Another instance closed the connection before all of its arguments arrived";
            socket->deleteLater();
        });
        // Bytes may have arrived before the connections above.
        if (socket->bytesAvailable() > 0)
            readArguments(socket);
    }
}

void LocalPeer::readArguments(QLocalSocket* socket)
{
    if (socket->property(message_done).toBool())
        return;
    QDataStream stream(socket);
    stream.startTransaction();
    QStringList arguments;
    stream >> arguments;
    if (!stream.commitTransaction())
        return; // not complete yet: the transaction kept the bytes for the next piece
    socket->setProperty(message_done, true);
    qDebug() << "Received another instance arguments: " << arguments;
    socket->close();
    socket->deleteLater();
    emit anotherInstanceArguments(arguments);
}

bool LocalPeer::sendInstanceArguments(const QString& name, const QStringList& arguments, QString* error,
                                      int wait_ms)
{
    QLocalSocket socket;
    socket.connectToServer(name, QIODevice::ReadWrite);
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
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(wait_ms);
    return true;
}
