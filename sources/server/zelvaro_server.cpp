/*
 * Runs three TCP listeners, command, signal and raw, on one loopback address, as a unit: either
 * all three listen or none is kept. startServers() reads the settings, checks the address and
 * opens the listeners in turn. Any failure goes through failStart(), which closes everything
 * before it reports the error by log, signal and installed notice. stopServers() uses the same
 * closeEndpoint(), so both paths leave the endpoints empty and the command reader cleared.
 */
#include "server/zelvaro_server.h"

#include "global/app_settings.h"

#include <QDebug>
#include <QHostAddress>
#include <QMetaType>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <mutex>
#include <utility>

namespace {

// Guards installed_notice, which is swapped or copied under the lock but called outside it.
std::mutex notice_mutex;
Zelvaro_Server::start_failure_notice installed_notice;

QHostAddress loopbackAddress(const QString& text, QString* error)
{
    QHostAddress address;
    // Anything else would let other machines drive the application.
    if (!address.setAddress(text) || address.protocol() != QAbstractSocket::IPv4Protocol ||
        !address.isLoopback()) {
        *error = Zelvaro_Server::tr("\"%1\" is not an IPv4 loopback address").arg(text);
        return QHostAddress();
    }
    return address;
}

} // namespace

Zelvaro_Server::start_failure_notice Zelvaro_Server::installStartFailureNotice(start_failure_notice notice)
{
    std::lock_guard<std::mutex> lock(notice_mutex);
    // After the swap the parameter holds the previous notice, which goes back to the caller.
    std::swap(installed_notice, notice);
    return notice;
}

Zelvaro_Server* Zelvaro_Server::instance()
{
    // Made once even when several threads ask first; lives until the process ends.
    static Zelvaro_Server* const server = new Zelvaro_Server;
    return server;
}

Zelvaro_Server::Zelvaro_Server() : QObject(nullptr)
{
    // Queued signals can carry this type between threads only once it is registered.
    qRegisterMetaType<std::vector<uint8_t>>("std::vector<uint8_t>");
    connect(this, &Zelvaro_Server::txCMD, this, &Zelvaro_Server::onTxCMD);
    connect(this, &Zelvaro_Server::txSignals, this, &Zelvaro_Server::onTxSignals);
    connect(this, &Zelvaro_Server::txRaw, this, &Zelvaro_Server::onTxRaw);
    // A failure here reaches only a notice installed before the first instance() call; no outside
    // object can be connected to startFailed yet.
    if (currentSettings().launch_at_start)
        startServers();
}

Zelvaro_Server::~Zelvaro_Server()
{
    stopServers();
}

ServerSet Zelvaro_Server::currentSettings() const
{
    // The server's own settings win over the application's; defaults apply when neither exists.
    if (settings_)
        return *settings_;
    if (const AppSettings* settings = AppSettings::global())
        return settings->getServerSet();
    return ServerSet();
}

bool Zelvaro_Server::startServers()
{
    qDebug() << "startServers";
    // A second start is a restart: the old listeners must free their ports before the same ones
    // are opened again.
    if (cmd_.server || signals_.server || raw_.server)
        stopServers();
    const ServerSet set = currentSettings();
    last_start_error_.clear();

    QString error;
    const QHostAddress address = loopbackAddress(set.ipv4, &error);
    if (address.isNull()) {
        failStart(error);
        return false;
    }
    // Stops at the first listener that fails; listen() has by then reported the error and closed
    // the earlier ones.
    if (!listen(cmd_, set, set.port_cmd) || !listen(signals_, set, set.port_signal) ||
        !listen(raw_, set, set.port_raw))
        return false;
    connect(cmd_.server, &QTcpServer::newConnection, this, &Zelvaro_Server::onNewConnectionCMD);
    connect(signals_.server, &QTcpServer::newConnection, this, &Zelvaro_Server::onNewConnectionSignals);
    connect(raw_.server, &QTcpServer::newConnection, this, &Zelvaro_Server::onNewConnectionRaw);
    qDebug().noquote() << QStringLiteral("servers started %1 cmd %2 signals %3 raw %4")
                              .arg(address.toString())
                              .arg(serverPort(Port::command))
                              .arg(serverPort(Port::signal))
                              .arg(serverPort(Port::raw));
    return true;
}

bool Zelvaro_Server::listen(Endpoint& endpoint, const ServerSet& set, quint16 port)
{
    // Stored in the endpoint before listening, so that failStart() finds and closes it too.
    endpoint.server = new QTcpServer(this);
    if (endpoint.server->listen(QHostAddress(set.ipv4), port))
        return true;
    failStart(endpoint.server->errorString());
    return false;
}

void Zelvaro_Server::failStart(const QString& error)
{
    // What was made before the failure is not left half-running.
    closeEndpoint(cmd_);
    closeEndpoint(signals_);
    closeEndpoint(raw_);
    // Part of a command left from the old client would otherwise run into the next client's bytes.
    cmd_reader_.clear();
    last_start_error_ = error;
    qWarning().noquote() << QStringLiteral("Unable to start the server: %1.").arg(error);
    emit startFailed(error);
    start_failure_notice notice;
    {
        // Copied out and called after unlocking, so a notice may install another one without
        // deadlock, and a modal box does not keep the lock.
        std::lock_guard<std::mutex> lock(notice_mutex);
        notice = installed_notice;
    }
    if (notice)
        notice(error);
}

void Zelvaro_Server::stopServers()
{
    qDebug() << "stopServers";
    closeEndpoint(cmd_);
    closeEndpoint(signals_);
    closeEndpoint(raw_);
    cmd_reader_.clear();
}

void Zelvaro_Server::closeEndpoint(Endpoint& endpoint)
{
    if (endpoint.client) {
        // May be inside this socket's own signal: closed now, deleted later.
        disconnect(endpoint.client, nullptr, this, nullptr);
        endpoint.client->abort();
        endpoint.client = nullptr;
    }
    if (endpoint.server) {
        endpoint.server->close();
        endpoint.server->disconnect();
        endpoint.server->deleteLater(); // takes its client sockets along
        // Deletion waits for the event loop, but the endpoint is empty at once, so a new start can
        // fill it straight away.
        endpoint.server = nullptr;
    }
}

quint16 Zelvaro_Server::serverPort(Port port) const
{
    const Endpoint& endpoint = endpointOf(port);
    // Gives the port really bound, which matters when the settings ask for port 0 and the system
    // picks one. 0 means not listening.
    return endpoint.server && endpoint.server->isListening() ? endpoint.server->serverPort() : 0;
}

const Zelvaro_Server::Endpoint& Zelvaro_Server::endpointOf(Port port) const
{
    switch (port) {
    case Port::signal:
        return signals_;
    case Port::raw:
        return raw_;
    case Port::command:
        // The command port shares the final return, which also covers a value outside the
        // enumeration.
        break;
    }
    return cmd_;
}

bool Zelvaro_Server::anyClient() const
{
    return cmd_.client || signals_.client || raw_.client;
}
