#pragma once

#include "features/scripting/descriptor.h"

#include <QMutex>
#include <QSet>
#include <QStandardItemModel>
#include <QString>
#include <QThread>
#include <QWaitCondition>

// Builds the rows of the library scripts of one capability, filtered by
// name, off the GUI thread. It looks at the library every few seconds and
// rebuilds when the number of scripts or the filter changes. Each rebuild is
// a finished model of its own, moved to the owner's thread and handed over
// through modelChanged: the receiver owns it, so no rebuild ever touches a
// model the GUI may be reading.
class ProtocolsSupportedThread : public QThread
{
    Q_OBJECT

public:
    // Row data of the Name item (column 0).
    static constexpr int position_role = Qt::UserRole + 1; // position in the library snapshot
    static constexpr int path_role = Qt::UserRole + 2;     // the script's file
    // Row data of the Capabilities item (column 2): the five flags as a
    // bit mask, decoder, trigger, signal builder, demo signals, pattern
    // generator from bit 0; the owner turns them into the icons' record.
    static constexpr int capabilities_role = Qt::UserRole + 3;
    static constexpr unsigned long idle_wait_ms = 5000;

    ProtocolsSupportedThread(QObject* parent, script::capability capability);
    ~ProtocolsSupportedThread() override;

    bool isWorking() const;
    bool isPaused() const;
    // Takes a handed-over model out of the thread's keeping.
    bool take(QStandardItemModel* model);

public slots:
    bool launch();
    void pause();
    void resume();
    void abort();
    void setFilter(const QString& filter);

signals:
    void modelChanged(QStandardItemModel* model);

protected:
    void run() override;

private:
    QStandardItemModel* build(const std::vector<script::descriptor>& snapshot, const QString& filter) const;

    const script::capability capability;
    mutable QMutex mutex;
    QWaitCondition wake;
    QString requested_filter;
    bool run_ = false;
    bool pause_ = false;
    bool running = false;
    bool paused = false;
    // Handed over, not yet taken by the receiver; deleted with the thread.
    QSet<QStandardItemModel*> in_flight;
};
