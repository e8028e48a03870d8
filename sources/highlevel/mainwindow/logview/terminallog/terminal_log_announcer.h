#pragma once

#include <QObject>

// The log document's notifications for the view, always sent on the GUI
// thread. The document batches them on its own thread; the view binds to
// another workspace's document at every switch, and a connection removed
// while another thread queues a call through it is not reliably let go. The
// document passes its notifications on through this object, its own child,
// whose connections to the document never change.
class TerminalLogAnnouncer : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    void rangeChanged();
    void horizontalRangeChanged();
    void verticalRangeChanged();
    void jumpToBottom();
    void refresh();
    void cautionSource();
};
