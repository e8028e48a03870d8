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
    {
        QMutexLocker locker(&m_modelMutex);
        setBusy();
        m_filter = filter;
        applyFilter();
    }
    sortModel();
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
    m_helper = nullptr;
}
