#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>

class QLocalSocket;

// Carries a second start's command-line arguments to the running instance:
// a local-socket server there, a one-shot client in the second process. One
// message per connection: the data-stream form of a QStringList.
class LocalPeer : public QObject
{
    Q_OBJECT

public:
    static constexpr int timeout_ms = 30000;

    explicit LocalPeer(QObject* parent = nullptr);
    ~LocalPeer() override;

    // Listens on the name, owner-only; a stale server name of an earlier run
    // is removed first.
    bool startListening(const QString& name);
    void stopListening();
    bool isListening() const { return server_.isListening(); }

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

    QLocalServer server_;
};
