#include "features/item_models/packet_tree_model.h"

#include "features/item_models/packet_items_filter.h"
#include "features/item_models/packet_tree_model_helper.h"
#include "features/item_models/packet_tree_model_node.h"
#include "features/views_storage/packetdata/packet_storage.h"

#include <QHash>
#include <QMutexLocker>
#include <QSet>
#include <QThread>
#include <QtConcurrent/QtConcurrentFilter>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

using NodePtr = std::shared_ptr<PacketTreeModelNode>;

PacketTreeModel::PacketTreeModel(PacketStorage* storage, QObject* parent)
    : QAbstractItemModel(parent), m_storage(storage)
{
    m_workerThread = new QThread();
    m_filter = std::make_shared<PacketItemsFilter>();
    connect(&m_futureWatcher, &QFutureWatcher<void>::finished, this, [this] { onAsyncFinished(); });

    m_treeHelper = new PacketTreeModelHelper(this, m_storage);
    m_helper = m_treeHelper;
    connect(m_treeHelper, &BaseDataModelHelper::commitDataChanges, this, &PacketTreeModel::commitDataChanges,
            Qt::QueuedConnection);
    startHelperThread(m_treeHelper);
}

PacketTreeModel::~PacketTreeModel()
{
    stopHelperThread();
    m_treeHelper = nullptr;
    delete m_workerThread;
    m_workerThread = nullptr;
    m_roots.clear();
}

PacketTreeModelNode* PacketTreeModel::nodeOf(const QModelIndex& index)
{
    return static_cast<PacketTreeModelNode*>(index.internalPointer());
}

QModelIndex PacketTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0 || column > 1) {
        return {};
    }
    if (!parent.isValid()) {
        return row < m_roots.size() ? createIndex(row, column, m_roots.at(row).get()) : QModelIndex();
    }
    if (parent.model() != this || parent.column() != 0) {
        return {};
    }
    const QVector<NodePtr>& children = nodeOf(parent)->children();
    return row < children.size() ? createIndex(row, column, children.at(row).get()) : QModelIndex();
}

Qt::ItemFlags PacketTreeModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != this) {
        return Qt::NoItemFlags;
    }
    Qt::ItemFlags result = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (index.column() != 0 || !nodeOf(index)->isRoot()) {
        result |= Qt::ItemNeverHasChildren;
    }
    return result;
}

QModelIndex PacketTreeModel::parent(const QModelIndex& index) const
{
    if (!index.isValid()) {
        return {};
    }
    const NodePtr root = nodeOf(index)->parent();
    if (!root) {
        return {};
    }
    const int row = rowOfRoot(root.get());
    return row < 0 ? QModelIndex() : createIndex(row, 0, root.get());
}

int PacketTreeModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid()) {
        return m_roots.size();
    }
    return parent.column() == 0 ? nodeOf(parent)->childCount() : 0;
}

int PacketTreeModel::columnCount(const QModelIndex& parent) const
{
    Q_UNUSED(parent)
    return 2;
}

bool PacketTreeModel::hasChildren(const QModelIndex& parent) const
{
    if (!parent.isValid()) {
        return QAbstractItemModel::hasChildren(parent);
    }
    // Children hang under the first column only, as rowCount says.
    return parent.column() == 0 && nodeOf(parent)->childCount() > 0;
}

QVariant PacketTreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid()) {
        return {};
    }
    DataRecord item;
    if (!nodeOf(index)->record(item)) {
        return {};
    }
    const DataRecordExtra empty;
    const DataRecordExtra& extra = item.extra ? *item.extra : empty;
    switch (role) {
    case SourceIdRole:
        return QVariant::fromValue<quint64>(item.sourceId);
    case TitleRole:
        return item.text;
    case ContentRole:
        return extra.content;
    case ChannelRole:
        return QVariant::fromValue<quint64>(static_cast<quint64>(static_cast<qint64>(item.channel)));
    case StartSampleRole:
        return QVariant::fromValue<qint64>(item.startSample);
    case EndSampleRole:
        return QVariant::fromValue<qint64>(item.endSample);
    case TitleColorRole:
        return extra.titleColor;
    case ContentColorRole:
        return extra.contentColor;
    default:
        return {};
    }
}

QHash<int, QByteArray> PacketTreeModel::roleNames() const
{
    return {{SourceIdRole, "sourceid"},       {TitleRole, "title"},
            {ContentRole, "content"},         {ChannelRole, "channel"},
            {StartSampleRole, "startsample"}, {EndSampleRole, "endsample"},
            {TitleColorRole, "titlecolor"},   {ContentColorRole, "contentcolor"}};
}

int PacketTreeModel::rowOfRoot(const PacketTreeModelNode* node) const
{
    const int hint = node->rowHint;
    if (hint >= 0 && hint < m_roots.size() && m_roots.at(hint).get() == node) {
        return hint;
    }
    for (int row = m_roots.size() - 1; row >= 0; --row) {
        if (m_roots.at(row).get() == node) {
            const_cast<PacketTreeModelNode*>(node)->rowHint = row;
            return row;
        }
    }
    return -1;
}

int PacketTreeModel::rootInsertPosition(const QVector<NodePtr>& roots, qint64 start)
{
    return static_cast<int>(
        std::partition_point(roots.begin(), roots.end(),
                             [start](const NodePtr& node) { return node->startSample() <= start; }) -
        roots.begin());
}

void PacketTreeModel::clear()
{
    QMutexLocker locker(&m_modelMutex);
    clearRoots();
}

void PacketTreeModel::clearRoots()
{
    beginResetModel();
    QVector<NodePtr> dropped;
    dropped.swap(m_roots);
    endResetModel();
    if (dropped.size() > 10000) {
        // Freeing a large tree takes long; nothing reads the dropped nodes
        // any more, so the pool frees them instead of the model's thread.
        // The task owns the only reference, so the pool thread frees it.
        auto* released = new QVector<NodePtr>(std::move(dropped));
        QtConcurrent::run([released] { delete released; });
    }
    emit layoutAboutToBeChanged();
    emit layoutChanged();
    rowsReordered();
}

void PacketTreeModel::commitDataChanges(BaseModelActions actions)
{
    QMutexLocker locker(&m_modelMutex);
    if (m_sortRunning) {
        // Its roots are about to be swapped: apply it once they are.
        m_deferredBatches.append({actions, sentBatchStamp()});
        return;
    }
    applyBatch(actions, sentBatchStamp());
    if (!m_sortRunning) {
        clearBusy();
    }
}

void PacketTreeModel::applyBatch(const BaseModelActions& actions, const BatchStamp& stamp)
{
    const BatchStamp now = currentStamp();
    // A refilter's snapshot already holds every packet of an older batch.
    const bool rebuilt = stamp.filterGeneration != now.filterGeneration;
    // Roots sorted, filtered or emptied since: the positions are recomputed.
    const bool moved = stamp.layoutGeneration != now.layoutGeneration;

    // Roots inserted at consecutive rows (packets arriving in sample order
    // land at the end) are announced as one range, so views handle one
    // insertion per run instead of one per packet.
    QVector<NodePtr> run;
    int runStart = 0;
    const auto flushRun = [&] {
        insertRoots(run, runStart);
        run.clear();
    };

    QList<script::id> sourceIds;
    for (const auto& action : actions) {
        switch (action->type()) {
        case ModelActionType::InsertPacket: {
            if (rebuilt) {
                break;
            }
            const auto* insert = static_cast<const InsertPacketItemAction*>(action.get());
            if (moved) {
                flushRun();
                runStart = rootInsertPosition(m_roots, insert->node->startSample());
                run.append(insert->node);
                flushRun();
                break;
            }
            const int row = static_cast<int>(std::clamp<qint64>(insert->row, 0, m_roots.size() + run.size()));
            if (!run.isEmpty() && row != runStart + run.size()) {
                flushRun();
            }
            if (run.isEmpty()) {
                runStart = row;
            }
            run.append(insert->node);
            break;
        }
        case ModelActionType::UpdatePacket: {
            if (rebuilt) {
                break;
            }
            flushRun(); // its root may be one of the run
            const auto* update = static_cast<const UpdatePacketItemAction*>(action.get());
            const int rootRow = rowOfRoot(update->root.get());
            if (rootRow < 0 || (moved && update->root->hasChild(update->child->index()))) {
                break;
            }
            QVector<NodePtr>& children = update->root->children();
            const qint64 start = update->child->startSample();
            const int row =
                moved ? static_cast<int>(std::partition_point(children.begin(), children.end(),
                                                              [start](const NodePtr& child) {
                                                                  return child->startSample() <= start;
                                                              }) -
                                         children.begin())
                      : static_cast<int>(std::clamp<qint64>(update->row, 0, children.size()));
            beginInsertRows(createIndex(rootRow, 0, update->root.get()), row, row);
            update->root->insertChild(update->child, row);
            endInsertRows();
            break;
        }
        case ModelActionType::ClearAll:
            flushRun();
            clearRoots();
            break;
        case ModelActionType::ClearSourceId:
            sourceIds.append(static_cast<const ClearSourceIdItemAction*>(action.get())->sourceId);
            break;
        case ModelActionType::Insert:
            break;
        }
    }
    flushRun();
    if (!sourceIds.isEmpty()) {
        removeSources(sourceIds);
    }
}

void PacketTreeModel::insertRoots(const QVector<NodePtr>& nodes, int row)
{
    if (nodes.isEmpty()) {
        return;
    }
    beginInsertRows(QModelIndex(), row, row + nodes.size() - 1);
    if (row == m_roots.size()) {
        m_roots.append(nodes);
    } else {
        m_roots.insert(row, nodes.size(), NodePtr());
        std::copy(nodes.begin(), nodes.end(), m_roots.begin() + row);
    }
    endInsertRows();
    for (const NodePtr& node : nodes) {
        m_lastIndex = std::max(m_lastIndex, node->index());
    }
}

void PacketTreeModel::removeSources(const QList<script::id>& sourceIds)
{
    // Blocking on the model's thread: nobody else touches the roots meanwhile.
    beginResetModel();
    m_resetPending = true;
    QtConcurrent::blockingFilter(
        m_roots, [sourceIds](const NodePtr& node) { return !sourceIds.contains(node->sourceId()); });
    rowsReordered();
    endResetModel();
    m_resetPending = false;
    emit layoutAboutToBeChanged();
    emit layoutChanged();
}

void PacketTreeModel::sortModel()
{
    QMutexLocker locker(&m_modelMutex);
    setBusy();
    m_sortRequested = true;
    startSortTask();
}

void PacketTreeModel::startSortTask()
{
    if (m_sortRunning || !m_sortRequested) {
        return;
    }
    m_sortRequested = false;
    m_sortRunning = true;
    m_sortStamp = currentStamp();
    m_sortedRoots = m_roots;
    m_futureWatcher.setFuture(QtConcurrent::run([this] {
        std::sort(m_sortedRoots.begin(), m_sortedRoots.end(),
                  [](const NodePtr& a, const NodePtr& b) { return a->startSample() < b->startSample(); });
    }));
}

void PacketTreeModel::onAsyncFinished()
{
    QMutexLocker locker(&m_modelMutex);
    if (!m_sortRunning) {
        return;
    }
    m_sortRunning = false;
    const BatchStamp now = currentStamp();
    emit layoutAboutToBeChanged();
    if (m_sortStamp.filterGeneration == now.filterGeneration &&
        m_sortStamp.layoutGeneration == now.layoutGeneration) {
        remapPersistentIndexes(m_sortedRoots);
        m_roots.swap(m_sortedRoots);
        rowsReordered();
    }
    m_sortedRoots.clear();
    if (m_resetPending) {
        endResetModel();
        m_resetPending = false;
    }
    emit layoutChanged();

    startSortTask();
    while (!m_sortRunning && !m_deferredBatches.isEmpty()) {
        const DeferredBatch batch = m_deferredBatches.takeFirst();
        applyBatch(batch.actions, batch.stamp);
    }
    if (!m_sortRunning) {
        clearBusy();
    }
}

void PacketTreeModel::remapPersistentIndexes(const QVector<NodePtr>& newRoots)
{
    const QModelIndexList from = persistentIndexList();
    if (from.isEmpty()) {
        return;
    }
    QHash<const PacketTreeModelNode*, int> newRowOf;
    newRowOf.reserve(newRoots.size());
    for (int row = 0; row < newRoots.size(); ++row) {
        newRowOf.insert(newRoots.at(row).get(), row);
    }
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& index : from) {
        if (index.parent().isValid()) {
            to.append(index); // a child keeps its row under its root
            continue;
        }
        const int newRow = newRowOf.value(nodeOf(index), -1);
        to.append(newRow < 0 ? QModelIndex() : createIndex(newRow, index.column(), index.internalPointer()));
    }
    changePersistentIndexList(from, to);
}

void PacketTreeModel::applyFilter()
{
    clearRoots();
    beginResetModel();
    const QVector<DataRecord> snapshot = m_storage->records();
    const std::shared_ptr<BaseFilter> filter = m_filter;
    const auto accepts = [&filter](const DataRecord& item) { return !filter || filter->acceptRecord(item); };

    // A root that fails the filter still shows when one of its children passes.
    QSet<qint64> rootsWithPassingChild;
    for (const DataRecord& item : snapshot) {
        if (item.parentIndex() != -1 && accepts(item)) {
            rootsWithPassingChild.insert(item.parentIndex());
        }
    }

    QHash<qint64, NodePtr> rootOfIndex;
    QVector<NodePtr> roots;
    for (const DataRecord& item : snapshot) {
        if (item.parentIndex() != -1) {
            const NodePtr root = rootOfIndex.value(item.parentIndex());
            if (!root) {
                continue;
            }
            // Before the children with the same start.
            QVector<NodePtr>& children = root->children();
            const qint64 start = item.startSample;
            const int row = static_cast<int>(
                std::partition_point(children.begin(), children.end(),
                                     [start](const NodePtr& child) { return child->startSample() < start; }) -
                children.begin());
            root->insertChild(std::make_shared<PacketTreeModelNode>(item, root, m_storage), row);
            continue;
        }
        if (!accepts(item) && !rootsWithPassingChild.contains(item.index)) {
            continue;
        }
        auto root = std::make_shared<PacketTreeModelNode>(item, nullptr, m_storage);
        rootOfIndex.insert(item.index, root);
        roots.append(root);
    }
    m_roots = roots;
    endResetModel();
    m_lastIndex = snapshot.isEmpty() ? -1 : snapshot.last().index;
    rowsRebuilt();
}
