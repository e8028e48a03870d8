#pragma once

#include "features/item_models/base_filter.h"
#include "features/views_storage/base_data_storage_listener.h"

#include <QFutureWatcher>
#include <QRecursiveMutex>
#include <QTimer>

#include <atomic>
#include <memory>

class BaseDataModelHelper;
class QObject;
class QThread;

// What every decoded-data model shares: the storage-listener part that
// receives new items, the worker thread of its helper, the 100 ms refresh
// timer, the busy flag that keeps at most one batch of actions in flight, the
// last storage index the model reflects, and its current filter.
//
// The model's rows change only on the model's thread and only under the
// model mutex; the helper reads them under the same mutex. The mutex is
// recursive so that a view reacting to a model signal may call back into the
// model (itemAt) on the same thread.
class BaseDataModel : public BaseDataStorageListener
{
public:
    // Row-set versions at the time a batch was computed. A batch whose
    // filter generation is old was computed before a refilter, whose snapshot
    // already holds its items; one whose layout generation is old was computed
    // against rows that were since sorted, filtered or emptied, so its
    // positions no longer hold.
    struct BatchStamp
    {
        quint64 filterGeneration = 0;
        quint64 layoutGeneration = 0;
    };

    BaseDataModel();
    virtual ~BaseDataModel();

    BaseDataModel(const BaseDataModel&) = delete;
    BaseDataModel& operator=(const BaseDataModel&) = delete;

    // Installs a new filter (the same object again: nothing happens) and
    // empties the rows. The helper rebuilds them from the storage on its
    // thread and hands them over in shares, in sort order, so the model's
    // thread never waits for the storage to be filtered.
    void setFilter(const std::shared_ptr<BaseFilter>& filter);
    std::shared_ptr<BaseFilter> filter() const;
    qint64 lastIndex() const;

    void setBusy() { m_busy = true; }
    // A batch on its way, a background task running, or a refilter's rows
    // still to come.
    bool isBusy() const { return m_busy || refiltering(); }
    // A batch on its way or a background task running: the helper sends
    // nothing meanwhile.
    bool batchPending() const { return m_busy; }
    // The refilter last asked for; the helper computes it when it is not
    // the one it computed last.
    quint64 refilterGeneration() const { return m_refilterWanted.load(); }
    bool refiltering() const { return m_refilterWanted.load() != m_refilterDone.load(); }

    void lock() { m_modelMutex.lock(); }
    void unlock() { m_modelMutex.unlock(); }

    // Called by the helper, under the model mutex, for each batch it sends.
    void markBatchSent();

    // Empties the rows for a refilter, under the model mutex; the rows of
    // the new filter follow from the helper.
    virtual void applyFilter() = 0;
    virtual void onAsyncFinished() = 0;
    virtual void sortModel() = 0;

protected:
    void clearBusy() { m_busy = false; }
    BatchStamp currentStamp() const { return {m_filterGeneration, m_layoutGeneration}; }
    BatchStamp sentBatchStamp() const { return m_sentBatchStamp; }
    void rowsRebuilt() { ++m_filterGeneration; }
    void rowsReordered() { ++m_layoutGeneration; }
    // Under the model mutex: drops the rows and has the helper filter the
    // storage again with the current filter, sort order and role.
    void requestRefilter();
    // The last share of that refilter is in.
    void refilterDelivered(quint64 generation) { m_refilterDone = generation; }
    // Has the helper run a cycle now rather than at its next tick.
    void requestHelperCycle();

    // The worker set-up shared by the concrete models: moves the helper to
    // the worker thread, lets the thread delete it when it ends, starts the
    // refresh timer and the thread. The model connects the helper's batches
    // to its own slot before.
    void startHelperThread(BaseDataModelHelper* helper);
    // Stops the timer, waits for a running background task and ends the
    // worker thread; the helper is gone when this returns.
    void stopHelperThread();

    QThread* m_workerThread = nullptr;
    mutable QRecursiveMutex m_modelMutex;
    QTimer m_refreshTimer;
    QFutureWatcher<void> m_futureWatcher;
    bool m_resetPending = false;
    qint64 m_lastIndex = -1;
    std::shared_ptr<BaseFilter> m_filter;
    BaseDataModelHelper* m_helper = nullptr;

private:
    // The helper running on the worker thread, between start and stop.
    BaseDataModelHelper* m_runningHelper = nullptr;
    std::atomic<bool> m_busy{false};
    std::atomic<quint64> m_refilterWanted{0};
    std::atomic<quint64> m_refilterDone{0};
    quint64 m_filterGeneration = 0;
    quint64 m_layoutGeneration = 0;
    BatchStamp m_sentBatchStamp;
};
