#include "features/item_models/base_data_model.h"

#include "features/item_models/base_data_model_helper.h"

#include <QMutexLocker>
#include <QThread>

BaseDataModel::BaseDataModel() = default;

BaseDataModel::~BaseDataModel() = default;

void BaseDataModel::setFilter(const std::shared_ptr<BaseFilter>& filter)
{
    if (m_filter && m_filter == filter) {
        return;
    }
    QMutexLocker locker(&m_modelMutex);
    m_filter = filter;
    requestRefilter();
}

void BaseDataModel::requestRefilter()
{
    ++m_refilterWanted;
    rowsRebuilt();
    applyFilter();
    requestHelperCycle();
}

void BaseDataModel::requestHelperCycle()
{
    if (m_runningHelper) {
        QMetaObject::invokeMethod(m_runningHelper, &BaseDataModelHelper::calculateDataChanges,
                                  Qt::QueuedConnection);
    }
}

std::shared_ptr<BaseFilter> BaseDataModel::filter() const
{
    QMutexLocker locker(&m_modelMutex);
    return m_filter;
}

qint64 BaseDataModel::lastIndex() const
{
    QMutexLocker locker(&m_modelMutex);
    return m_lastIndex;
}

void BaseDataModel::markBatchSent()
{
    setBusy();
    m_sentBatchStamp = currentStamp();
}

void BaseDataModel::startHelperThread(BaseDataModelHelper* helper)
{
    m_runningHelper = helper;
    helper->moveToThread(m_workerThread);
    QObject::connect(m_workerThread, &QThread::finished, helper, &QObject::deleteLater);
    m_refreshTimer.setInterval(100);
    m_refreshTimer.setSingleShot(false);
    QObject::connect(&m_refreshTimer, &QTimer::timeout, helper, &BaseDataModelHelper::calculateDataChanges,
                     Qt::QueuedConnection);
    m_refreshTimer.start();
    m_workerThread->start(QThread::InheritPriority);
}

void BaseDataModel::stopHelperThread()
{
    m_refreshTimer.stop();
    // A refilter the helper is computing sees it is no longer wanted and
    // ends early.
    ++m_refilterWanted;
    m_futureWatcher.waitForFinished();
    // The storage's queued signals stop before the thread ends and deletes
    // the helper: one posted while the helper is being deleted would leak.
    if (m_runningHelper) {
        m_runningHelper->detachFromStorage();
        m_runningHelper = nullptr;
    }
    if (m_workerThread) {
        m_workerThread->exit(0);
        m_workerThread->wait();
    }
    // A stopped helper delivers nothing more: no refilter is under way.
    m_refilterDone = m_refilterWanted.load();
    m_helper = nullptr;
}
