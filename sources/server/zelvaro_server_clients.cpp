// The server's clients: connections, what they send and what goes back.

#include "server/zelvaro_server.h"

#include <QDebug>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

// Counted in QString characters, not in bytes.
constexpr int max_logged_chars = 256;

// Peer text cut for the log.
QString loggedText(const QString& text)
{
    // A text of 256 characters is logged whole. One of 300 is cut to its first 256, and the log
    // line ends in "... (300 characters)".
    if (text.size() <= max_logged_chars)
        return text;
    return QStringLiteral("%1... (%2 characters)").arg(text.left(max_logged_chars)).arg(text.size());
}

// Latin-1 up to the first NUL.
QString latin1Text(const QByteArray& bytes)
{
    // The bytes 'a', 'b', NUL, 'c' give "ab". Without a NUL the whole array is converted, and
    // Latin-1 maps each byte to one character, so no input is refused.
    const int end = bytes.indexOf('\0');
    return QString::fromLatin1(end < 0 ? bytes : bytes.left(end));
}

} // namespace

// Connections are taken until the queue is empty, since one newConnection signal may stand for
// several. With A and B waiting, A becomes the client and is then replaced by B. Without a server
// nothing happens.
void Zelvaro_Server::acceptClient(Endpoint& endpoint, void (Zelvaro_Server::*read_slot)(),
                                  void (Zelvaro_Server::*disconnect_slot)())
{
    if (!endpoint.server)
        return;
    while (QTcpSocket* socket = endpoint.server->nextPendingConnection()) {
        if (endpoint.client) {
            // Replaced: its late signals must not touch the new client.
            disconnect(endpoint.client, nullptr, this, nullptr);
            // abort() closes at once and discards unsent bytes. As the slots were cut off first, a
            // replacement does not reach forgetClient() and reports no lost client.
            endpoint.client->abort();
            endpoint.client->deleteLater();
        }
        endpoint.client = socket;
        connect(socket, &QTcpSocket::readyRead, this, read_slot);
        connect(socket, &QTcpSocket::disconnected, this, disconnect_slot);
    }
}

void Zelvaro_Server::onNewConnectionCMD()
{
    qDebug() << "onNewConnectionCMD";
    // Compared after acceptClient() to see whether a connection was really taken. If none was, the
    // present client keeps its half-read frame.
    QTcpSocket* previous = cmd_.client;
    acceptClient(cmd_, &Zelvaro_Server::onReadyReadCMD, &Zelvaro_Server::socketDisconnectedCMD);
    if (cmd_.client == previous)
        return;
    // A partial frame of the old client would otherwise be joined to the first bytes of the new
    // one.
    cmd_reader_.clear(); // a buffer per client
    qDebug() << "onNewConnectionCMD end";
    // Of the three connection slots this one alone reports true, while false waits until no port
    // has a client. A receiver may stop the server, hence the fresh look at cmd_.client
    // afterwards.
    emit serversConnected(true);
    // Bytes that came with the connection.
    if (cmd_.client && cmd_.client->bytesAvailable() > 0)
        onReadyReadCMD();
}

void Zelvaro_Server::onNewConnectionSignals()
{
    qDebug() << "onNewConnectionSignals";
    acceptClient(signals_, &Zelvaro_Server::onReadyReadSignals, &Zelvaro_Server::socketDisconnectedSignals);
    qDebug() << "onNewConnectionSignals end";
}

void Zelvaro_Server::onNewConnectionRaw()
{
    qDebug() << "onNewConnectionRaw";
    acceptClient(raw_, &Zelvaro_Server::onReadyReadRaw, &Zelvaro_Server::socketDisconnectedRaw);
    qDebug() << "onNewConnectionRaw end";
}

// Relies on sender(), so it has to be called from a slot that the socket's signal started. A
// signal from any socket but the present client changes nothing.
void Zelvaro_Server::forgetClient(Endpoint& endpoint)
{
    if (!endpoint.client || sender() != endpoint.client)
        return;
    disconnect(endpoint.client, nullptr, this, nullptr);
    // The socket is still emitting disconnected here, so it must outlive this call.
    endpoint.client->deleteLater();
    endpoint.client = nullptr;
    if (!anyClient())
        emit serversConnected(false);
}

void Zelvaro_Server::socketDisconnectedCMD()
{
    qDebug() << "socketDisconnectedCMD";
    // Must be read before forgetClient(), which sets cmd_.client to null and would make the
    // comparison fail.
    const bool current = sender() == cmd_.client;
    forgetClient(cmd_);
    if (current)
        cmd_reader_.clear();
}

void Zelvaro_Server::socketDisconnectedSignals()
{
    qDebug() << "socketDisconnectedSignals";
    forgetClient(signals_);
}

void Zelvaro_Server::socketDisconnectedRaw()
{
    qDebug() << "socketDisconnectedRaw";
    forgetClient(raw_);
}

void Zelvaro_Server::onReadyReadCMD()
{
    qDebug() << "onReadyReadCMD";
    // Turns null if the socket is deleted while a request's receivers run, so the loop can tell
    // that its client is gone.
    const QPointer<QTcpSocket> client = cmd_.client;
    if (!client)
        return;
    cmd_reader_.append(client->readAll());
    // One read may hold several frames, or part of one. Complete frames are emitted in order, and
    // an unfinished one stays in the reader until the next readyRead.
    for (;;) {
        ControlFrameReader::Request request;
        const ControlFrameReader::Step step = cmd_reader_.next(request);
        if (step == ControlFrameReader::Step::need_more)
            break;
        if (step == ControlFrameReader::Step::too_long) {
            dropCommandClient();
            return;
        }
        emitRequest(request);
        // A receiver may have stopped the server or a new client came in.
        if (!client || cmd_.client != client)
            return;
    }
    client->flush();
}

// Needs a command client, which onReadyReadCMD() has checked. The slots are cut off before
// abort(), whose disconnected signal would otherwise run socketDisconnectedCMD() halfway through,
// so this method does that slot's work itself.
void Zelvaro_Server::dropCommandClient()
{
    qWarning() << "Control client dropped: it announced a frame too long for any command";
    QTcpSocket* client = cmd_.client;
    disconnect(client, nullptr, this, nullptr);
    client->abort();
    client->deleteLater();
    cmd_.client = nullptr;
    cmd_reader_.clear();
    if (!anyClient())
        emit serversConnected(false);
}

void Zelvaro_Server::emitRequest(const ControlFrameReader::Request& request)
{
    using Command = ControlFrameReader::Command;
    switch (request.command) {
    case Command::open:
        qDebug().noquote() << "emit onOpen()" << loggedText(request.path);
        emit onOpen(request.path);
        break;
    case Command::save:
        // The same command serves both requests: with an empty path it becomes onSave(), with
        // "/tmp/a" it becomes onSaveAs("/tmp/a").
        if (request.path.isEmpty()) {
            qDebug() << "emit onSave()";
            emit onSave();
        } else {
            qDebug().noquote() << "emit onSaveAs()" << loggedText(request.path);
            emit onSaveAs(request.path);
        }
        break;
    case Command::close:
        qDebug() << "emit onClose()";
        emit onClose();
        break;
    case Command::get_status:
        qDebug() << "emit onGetStatus()";
        emit onGetStatus();
        break;
    case Command::get_raw:
        qDebug() << "emit onGetRaw()";
        emit onGetRaw();
        break;
    case Command::get_data:
        qDebug() << "emit onGetData()";
        emit onGetData();
        break;
    case Command::start_acquisition:
        qDebug() << "emit onStartAcquisition()";
        emit onStartAcquisition();
        break;
    case Command::stop_acquisition:
        qDebug() << "emit onStopAcquisition()";
        emit onStopAcquisition();
        break;
    }
}

void Zelvaro_Server::onReadyReadSignals()
{
    if (!signals_.client)
        return;
    // What this client sends is logged and has no other effect. Reading it still matters, because
    // unread bytes would pile up in the socket's buffer.
    const QByteArray bytes = signals_.client->readAll();
    qDebug().noquote() << "onReadyReadSignals" << loggedText(latin1Text(bytes));
    signals_.client->flush();
}

void Zelvaro_Server::onReadyReadRaw()
{
    if (!raw_.client)
        return;
    const QByteArray bytes = raw_.client->readAll();
    qDebug().noquote() << "onReadyReadRaw" << ControlFrameReader::hexText(bytes);
    raw_.client->flush();
}

// Touches no socket, because a QTcpSocket may be used only in its own thread. The bytes travel by
// value as the signal's argument, and onTxCMD() does the writing.
void Zelvaro_Server::sendCMD(const std::vector<uint8_t>& bytes)
{
    emit txCMD(bytes);
}

void Zelvaro_Server::sendSignals(const std::vector<uint8_t>& bytes)
{
    emit txSignals(bytes);
}

void Zelvaro_Server::sendRaw(const std::vector<uint8_t>& bytes)
{
    emit txRaw(bytes);
}

// Bytes for a port without a client are dropped here and not kept for the next one. The socket
// takes the bytes into its own buffer, so the call does not wait for the peer.
void Zelvaro_Server::write(const Endpoint& endpoint, const std::vector<uint8_t>& bytes)
{
    if (!endpoint.server || !endpoint.client || bytes.empty())
        return;
    endpoint.client->write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
}

void Zelvaro_Server::onTxCMD(std::vector<uint8_t> bytes)
{
    write(cmd_, bytes);
}

void Zelvaro_Server::onTxSignals(std::vector<uint8_t> bytes)
{
    write(signals_, bytes);
}

void Zelvaro_Server::onTxRaw(std::vector<uint8_t> bytes)
{
    write(raw_, bytes);
}
