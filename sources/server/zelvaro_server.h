#pragma once

#include "global/app_settings_records.h"
#include "server/control_frame_reader.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QTcpServer;
class QTcpSocket;

// The local control server through which another program drives the
// application: command frames arrive on the command port and become the
// request signals below; the signals and raw ports carry bytes back. Three
// TCP ports on one loopback address, one client per port at a time (a new
// client replaces the previous one). One per process, made on the first
// instance() call and never destroyed; its slots run on that caller's thread.
class Zelvaro_Server : public QObject
{
    Q_OBJECT

public:
    enum class Port : int {
        command = 1,
        signal = 2,
        raw = 3,
    };

    static Zelvaro_Server* instance();
    ~Zelvaro_Server() override;

    // Listens on all three ports of the configured address; false, with
    // startFailed() emitted, when the address is not a loopback address or a
    // port cannot be opened. Nothing is left listening after a failure.
    bool startServers();
    // Closes every port and drops the clients; startServers() may follow.
    void stopServers();

    // The port a server listens on; 0 when it does not.
    quint16 serverPort(Port port) const;
    // Why the last start failed; empty after a successful one.
    QString lastStartError() const { return last_start_error_; }

    // What tells the user that a start failed (the warning box, which lives
    // above this layer): called with the error after startFailed(), also for
    // a failure while instance() builds the server, before anyone could
    // connect to it. Returns the notice in place before; empty for none.
    using start_failure_notice = std::function<void(const QString& error)>;
    static start_failure_notice installStartFailureNotice(start_failure_notice notice);

    // The settings used from now on, in place of those of the settings store.
    void setServerSet(const ServerSet& set) { settings_ = set; }

    // Callable from any thread: the bytes are written unchanged by the
    // server's thread to that port's client, or dropped without one.
    void sendCMD(const std::vector<uint8_t>& bytes);
    void sendSignals(const std::vector<uint8_t>& bytes);
    void sendRaw(const std::vector<uint8_t>& bytes);

signals:
    void serversConnected(bool connected);
    // The text that fills "Unable to start the server: %1.".
    void startFailed(const QString& error);
    void txCMD(std::vector<uint8_t> bytes);
    void txSignals(std::vector<uint8_t> bytes);
    void txRaw(std::vector<uint8_t> bytes);

    void onOpen(const QString& path);
    void onSave();
    void onSaveAs(const QString& path);
    void onClose();
    void onStartAcquisition();
    void onStopAcquisition();
    void onGetRaw();
    void onGetData();
    void onGetStatus();

private slots:
    void onNewConnectionCMD();
    void onNewConnectionSignals();
    void onNewConnectionRaw();
    void onReadyReadCMD();
    void onReadyReadSignals();
    void onReadyReadRaw();
    void socketDisconnectedCMD();
    void socketDisconnectedSignals();
    void socketDisconnectedRaw();
    void onTxCMD(std::vector<uint8_t> bytes);
    void onTxSignals(std::vector<uint8_t> bytes);
    void onTxRaw(std::vector<uint8_t> bytes);

private:
    struct Endpoint
    {
        QTcpServer* server = nullptr;
        QTcpSocket* client = nullptr;
    };

    Zelvaro_Server();

    ServerSet currentSettings() const;
    bool listen(Endpoint& endpoint, const ServerSet& set, quint16 port);
    void failStart(const QString& error);
    // Takes the server's pending connections; the last becomes the client.
    void acceptClient(Endpoint& endpoint, void (Zelvaro_Server::*read_slot)(),
                      void (Zelvaro_Server::*disconnect_slot)());
    // After a client's disconnection: forgets it, and tells when none is left.
    void forgetClient(Endpoint& endpoint);
    void dropCommandClient();
    void emitRequest(const ControlFrameReader::Request& request);
    static void write(const Endpoint& endpoint, const std::vector<uint8_t>& bytes);
    void closeEndpoint(Endpoint& endpoint);
    bool anyClient() const;
    const Endpoint& endpointOf(Port port) const;

    Endpoint cmd_;
    Endpoint signals_;
    Endpoint raw_;
    ControlFrameReader cmd_reader_; // the command client's unread bytes
    std::optional<ServerSet> settings_;
    QString last_start_error_;
};
