#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>

class QLocalSocket;

// Carries a second start's command-line arguments to the running instance:
// a local-socket server there, a one-shot client in the second process. One
// message per connection: the data-stream form of a QStringList. The socket
// lives in the user's private runtime folder.
class LocalPeer : public QObject
{
    Q_OBJECT

public:
    static constexpr int timeout_ms = 30000;
    // A connection that brings nothing for this long is dropped, so a
    // half-sent message cannot hold it for ever.
    static constexpr int idle_timeout_ms = 5000;
    // An argument list is far smaller; a connection that sends more without
    // completing its list is dropped.
    static constexpr qint64 max_message_bytes = 1024 * 1024;

    explicit LocalPeer(QObject* parent = nullptr);
    ~LocalPeer() override;

    // "<runtime folder>/<name>"; empty without a private runtime folder.
    static QString serverPath(const QString& name);

    // Listens on the name, owner-only; a stale socket of an earlier run is
    // removed first. False without a private runtime folder.
    bool startListening(const QString& name);
    void stopListening();
    bool isListening() const { return server_.isListening(); }

    // For connections accepted from now on.
    void setIdleTimeout(int ms) { idle_timeout_ms_ = ms; }

    // Sends the list to the server of that name. False, with the reason in
    // error, when it was not connected or not all bytes were written.
    bool sendInstanceArguments(const QString& name, const QStringList& arguments, QString* error = nullptr,
                               int wait_ms = timeout_ms);

signals:
    void newInstance();
    void anotherInstanceArguments(const QStringList& arguments);

private slots:
    void newConnection();

private:
    // Reads once the whole list has arrived; a list may come in several pieces.
    void readArguments(QLocalSocket* socket);
    // Ends a connection that will not bring a list.
    void dropConnection(QLocalSocket* socket, const QString& reason);

    QLocalServer server_;
    int idle_timeout_ms_ = idle_timeout_ms;
};
