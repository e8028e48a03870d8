/*
 * Presents packets as a two-level tree: packets are the roots, the packets below them the
 * children, whose lists are made when first asked for. A helper on its own thread works out
 * batches of changes, which arrive queued and are applied here under m_modelMutex. Each batch
 * carries a stamp that tells whether the roots were refiltered or reordered since it was computed.
 * Sorting works on a copy of the roots in another thread; batches that arrive meanwhile wait until
 * the copy is swapped in.
 */
#include "features/item_models/packet_tree_model.h"

#include "features/item_models/packet_items_filter.h"
#include "features/item_models/packet_tree_model_helper.h"
#include "features/item_models/packet_tree_model_node.h"
#include "features/item_models/source_clears.h"
#include "features/views_storage/field_item.h"
#include "features/views_storage/packetdata/packet_storage.h"

#include <QHash>
#include <QMutexLocker>
#include <QSet>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <limits>
#include <vector>

namespace {

// Rows whose records are read from the storage in one lock: short enough
// that the decoding thread's appends do not wait long for it.
constexpr int rootSpanSlice = 4096;

} // namespace

PacketTreeModel::PacketTreeModel(PacketStorage* storage, QObject* parent)
    : QAbstractItemModel(parent), m_storage(storage)
{
    m_workerThread = new QThread();
    m_filter = std::make_shared<PacketItemsFilter>();
    connect(&m_futureWatcher, &QFutureWatcher<void>::finished, this, [this] { onAsyncFinished(); });

    m_treeHelper = new PacketTreeModelHelper(this, m_storage);
    m_helper = m_treeHelper;
    // Queued, so a batch is applied on the model's thread although the helper sends it from its
    // own.
    connect(m_treeHelper, &BaseDataModelHelper::commitDataChanges, this, &PacketTreeModel::commitDataChanges,
            Qt::QueuedConnection);
    // Started after the connection, or a batch sent early would be lost.
    startHelperThread(m_treeHelper);
}

PacketTreeModel::~PacketTreeModel()
{
    // The helper works on this model, so its thread has to end before the thread object and the
    // containers go.
    stopHelperThread();
    m_treeHelper = nullptr;
    delete m_workerThread;
    m_workerThread = nullptr;
    m_fields.clear();
    m_children.clear();
    m_roots.clear();
}

// Tells the two levels apart: root indexes carry a null pointer, child indexes the list they
// belong to. An invalid index also gives null, so callers check validity separately.
PacketTreeModelChildren* PacketTreeModel::childListOf(const QModelIndex& index)
{
    return static_cast<PacketTreeModelChildren*>(index.internalPointer());
}

QModelIndex PacketTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0 || column > 1) {
        return {};
    }
    if (!parent.isValid()) {
        return row < m_roots.size() ? createIndex(row, column, nullptr) : QModelIndex();
    }
    if (parent.model() != this || parent.column() != 0 || childListOf(parent) ||
        parent.row() >= m_roots.size() || row >= m_roots.at(parent.row()).childCount) {
        return {};
    }
    // The list lives on the heap, so its address in the index stays good while roots move or other
    // lists are added. Asking for a child index makes the list if there is none yet.
    return createIndex(row, column, &childrenOf(parent.row()));
}

// Lists are keyed by the root's storage index, not its row, so inserting or sorting roots leaves
// them in place.
PacketTreeModelChildren& PacketTreeModel::childrenOf(int row) const
{
    const PacketTreeModelRoot& root = m_roots.at(row);
    auto found = m_children.find(root.index);
    if (found == m_children.end()) {
        auto list = std::make_unique<PacketTreeModelChildren>(root.index, root.startSample);
        // The children the views know of are the first ones the storage holds.
        DataRecord rootRecord;
        QVector<DataRecord> children;
        // The storage may already hold children whose insertion is not announced yet. Reading
        // childCount of them keeps the list in step with what rowCount reports.
        if (root.childCount > 0) {
            m_storage->family(root.index, rootRecord, children, std::numeric_limits<qint64>::max(),
                              root.childCount);
        }
        list->fill(children, root.rebuiltChildren, root.childCount);
        found = m_children.emplace(root.index, std::move(list)).first;
    }
    // Remembered so that parent() usually finds the root without a search.
    found->second->rowHint = row;
    return *found->second;
}

Qt::ItemFlags PacketTreeModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != this) {
        return Qt::NoItemFlags;
    }
    Qt::ItemFlags result = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (index.column() != 0 || childListOf(index)) {
        result |= Qt::ItemNeverHasChildren;
    }
    return result;
}

QModelIndex PacketTreeModel::parent(const QModelIndex& index) const
{
    PacketTreeModelChildren* list = index.isValid() ? childListOf(index) : nullptr;
    if (!list) {
        return {};
    }
    // The root's row is looked up on each call because roots may have moved since the child index
    // was made.
    const int row = rowOfRoot(list->rootIndex(), list->rootStart(), list->rowHint);
    return row < 0 ? QModelIndex() : createIndex(row, 0, nullptr);
}

int PacketTreeModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid()) {
        return m_roots.size();
    }
    if (parent.column() != 0 || childListOf(parent) || parent.row() >= m_roots.size()) {
        return 0;
    }
    // The count comes from the root entry, so asking for it does not load the children.
    return m_roots.at(parent.row()).childCount;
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
    return rowCount(parent) > 0;
}

// Maps a root or child index to its packet's storage index, which data() and field() work with.
// Gives -1 for an invalid index, another model's index or a row past the end.
qint64 PacketTreeModel::packetIndex(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != this) {
        return -1;
    }
    if (const PacketTreeModelChildren* list = childListOf(index)) {
        return index.row() < list->count() ? list->at(index.row()).index : -1;
    }
    return index.row() < m_roots.size() ? m_roots.at(index.row()).index : -1;
}

QVariant PacketTreeModel::data(const QModelIndex& index, int role) const
{
    const qint64 packet = packetIndex(index);
    DataRecord item;
    // Rows keep little more than index and start sample, so the rest is read from the storage
    // here. A packet that is gone reads as an empty variant.
    if (packet < 0 || !m_storage->find(packet, item)) {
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

QSharedPointer<FieldItem> PacketTreeModel::field(const QModelIndex& index, int kind)
{
    const qint64 packet = packetIndex(index);
    if ((kind != TitleField && kind != ContentField) || packet < 0) {
        return {};
    }
    // One field per packet and kind is kept, so repeated calls return the same object until the
    // packet leaves the tree or the model is reset.
    QSharedPointer<FieldItem>& field = m_fields[qMakePair(packet, kind)];
    if (!field) {
        // A packet the storage no longer holds gives empty fields.
        DataRecord held;
        m_storage->find(packet, held);
        const DataRecordExtra empty;
        const DataRecordExtra& extra = held.extra ? *held.extra : empty;
        field = kind == TitleField ? FieldItem::createShared(held.text, extra.titleColor)
                                   : FieldItem::createShared(extra.content, extra.contentColor);
    }
    return field;
}

// Tries the hint, then a binary search by start sample, then a plain scan. The hint is checked
// against the root's index, so an outdated one costs a search but gives no wrong row.
int PacketTreeModel::rowOfRoot(qint64 rootIndex, qint64 rootStart, int& hint) const
{
    if (hint >= 0 && hint < m_roots.size() && m_roots.at(hint).index == rootIndex) {
        return hint;
    }
    // The roots are in start order but while a refilter's sort runs.
    auto it = std::partition_point(m_roots.begin(), m_roots.end(),
                                   [rootStart](const PacketTreeModelRoot& root) { return root.startSample < rootStart; });
    // Roots may share a start sample, so the index decides among them: with starts 0, 10, 10, 20
    // and start 10, rows 1 and 2 are compared.
    for (; it != m_roots.end() && it->startSample == rootStart; ++it) {
        if (it->index == rootIndex) {
            hint = static_cast<int>(it - m_roots.begin());
            return hint;
        }
    }
    // Reached when the order does not hold or the root is gone; -1 reports the latter.
    for (int row = m_roots.size() - 1; row >= 0; --row) {
        if (m_roots.at(row).index == rootIndex) {
            hint = row;
            return row;
        }
    }
    return -1;
}

// Gives the row after the roots with the same start: for starts 0, 10, 10, 20, a new 10 goes to
// row 3. Equal starts thus stay in order of insertion.
int PacketTreeModel::rootInsertPosition(const ChunkedRows<PacketTreeModelRoot>& roots, qint64 start)
{
    return static_cast<int>(std::partition_point(roots.begin(), roots.end(),
                                                 [start](const PacketTreeModelRoot& root) {
                                                     return root.startSample <= start;
                                                 }) -
                            roots.begin());
}

void PacketTreeModel::clear()
{
    QMutexLocker locker(&m_modelMutex);
    clearRoots();
}

void PacketTreeModel::clearRoots()
{
    // Child indexes point into m_children, so the lists are freed inside a reset, when views give
    // up their indexes.
    beginResetModel();
    m_roots.clear();
    m_children.clear();
    m_fields.clear();
    endResetModel();
    emit layoutAboutToBeChanged();
    emit layoutChanged();
    rowsReordered();
}

// Entry point for the helper's batches, on the model's thread.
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
    // A refilter's next share comes at once.
    if (refiltering()) {
        requestHelperCycle();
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
    QVector<PacketTreeModelRoot> run;
    // Inserts at rows 10, 11 and 12 form one run with runStart 10; a following insert at row 4
    // sends that run out and begins a new one.
    int runStart = 0;
    const auto flushRun = [&] {
        insertRoots(run, runStart);
        run.clear();
    };

    SourceClears clears;
    for (const auto& action : actions) {
        switch (action->type()) {
        case ModelActionType::InsertPacket: {
            if (rebuilt) {
                break;
            }
            const auto* insert = static_cast<const InsertPacketItemAction*>(action.get());
            const PacketTreeModelRoot root{insert->root.index, insert->root.startSample, insert->childCount, 0};
            // The computed row no longer fits, so the root is placed by its start sample. The
            // pending run goes in first because the search sees only m_roots.
            if (moved) {
                flushRun();
                runStart = rootInsertPosition(m_roots, root.startSample);
                run.append(root);
                flushRun();
                break;
            }
            // The pending run counts as present, since the helper's rows include the inserts that
            // came before.
            const int row = static_cast<int>(std::clamp<qint64>(insert->row, 0, m_roots.size() + run.size()));
            if (!run.isEmpty() && row != runStart + run.size()) {
                flushRun();
            }
            if (run.isEmpty()) {
                runStart = row;
            }
            run.append(root);
            break;
        }
        case ModelActionType::UpdatePacket:
            if (rebuilt) {
                break;
            }
            flushRun(); // its root may be one of the run
            insertChild(*static_cast<const UpdatePacketItemAction*>(action.get()));
            break;
        case ModelActionType::ClearAll: {
            // Pending roots go in first so that the clear reaches them too.
            flushRun();
            const qint64 lastIndex = static_cast<const ClearAllItemAction*>(action.get())->id;
            const auto cleared = [lastIndex](const PacketTreeModelRoot& root) {
                return root.index <= lastIndex;
            };
            // Roots that reached the model after the storage's clear (a
            // refilter read them) are packets of the next run: they stay.
            if (std::all_of(m_roots.cbegin(), m_roots.cend(), cleared))
                clearRoots();
            else
                removeRoots(
                    [&cleared](const PacketTreeModelRoot& root, const RecordSpan&) { return cleared(root); });
            break;
        }
        // Collected and applied after the loop, so that several clears cost one pass over the
        // roots.
        case ModelActionType::ClearSourceId: {
            const auto* clear = static_cast<const ClearSourceIdItemAction*>(action.get());
            clears.add(clear->sourceId, clear->id);
            break;
        }
        case ModelActionType::RefilterRows:
            // Keeps the order of the actions: a first share may empty the model, and later ones
            // append at its end.
            flushRun();
            applyRefilterRoots(*static_cast<const RefilterRowsAction<PacketTreeModelRoot>*>(action.get()));
            break;
        case ModelActionType::Insert:
        case ModelActionType::InsertRows:
            break;
        }
    }
    flushRun();
    if (!clears.isEmpty()) {
        // The storage dropped the cleared records before it announced the
        // clear; the script's packets appended since stay.
        removeRoots([&clears](const PacketTreeModelRoot& root, const RecordSpan& span) {
            return !span.found || clears.clears(span.sourceId, root.index);
        });
    }
}

void PacketTreeModel::insertChild(const UpdatePacketItemAction& update)
{
    // The root is found by its index, the child placed among the rows the
    // root has now, so a batch computed before a sort lands right too.
    int hint = static_cast<int>(std::clamp<qint64>(update.row, -1, m_roots.size()));
    const int rootRow = rowOfRoot(update.root.index, update.root.startSample, hint);
    if (rootRow < 0) {
        return; // removed or cleared since
    }
    const qint64 rootIndex = m_roots.at(rootRow).index;
    // Without child rows made yet, the first child's place is known; else
    // the rows are made to place it among its siblings.
    const int row = m_roots.at(rootRow).childCount == 0 && m_children.count(rootIndex) == 0
                        ? 0
                        : childrenOf(rootRow).livePosition(update.child.startSample);
    beginInsertRows(createIndex(rootRow, 0, nullptr), row, row);
    // A view may have made the rows meanwhile, from the count it knows.
    const auto found = m_children.find(rootIndex);
    // Without a list there is nothing to insert into: childrenOf will later read the raised
    // childCount from the storage, this child included.
    if (found != m_children.end()) {
        found->second->insertAt(row, update.child);
    }
    // Raised after beginInsertRows, so that a view asking in between still sees the old count, and
    // a list made at that moment holds the old children.
    ++m_roots[rootRow].childCount;
    endInsertRows();
}

void PacketTreeModel::insertRoots(const QVector<PacketTreeModelRoot>& roots, int row)
{
    if (roots.isEmpty()) {
        return;
    }
    // The last row is inclusive: 3 roots at row 5 are announced as 5 to 7. An empty list has no
    // such range, hence the early return.
    beginInsertRows(QModelIndex(), row, row + roots.size() - 1);
    m_roots.insert(row, roots.constData(), roots.size());
    endInsertRows();
    for (const PacketTreeModelRoot& root : roots) {
        // The maximum is needed because roots come in start order, in which storage indexes need
        // not rise.
        m_lastIndex = std::max(m_lastIndex, root.index);
    }
}

// Closes the gaps in place: of roots A, B, C, D without B, C moves to row 1 and D to row 2, and
// the rest is cut off. As kept does not run ahead of the row being read, no unread root is
// overwritten.
void PacketTreeModel::removeRoots(
    const std::function<bool(const PacketTreeModelRoot&, const RecordSpan&)>& removed)
{
    // Blocking on the model's thread: nobody else touches the roots meanwhile.
    // Keeps the other roots in order.
    beginResetModel();
    m_resetPending = true;
    std::vector<qint64> indexes(rootSpanSlice);
    std::vector<RecordSpan> spans(rootSpanSlice);
    int kept = 0;
    for (int from = 0; from < m_roots.size(); from += rootSpanSlice) {
        // The last slice may be short: 10000 roots are read as 4096, 4096 and 1808.
        const int count = std::min(rootSpanSlice, m_roots.size() - from);
        for (int i = 0; i < count; ++i) {
            indexes[i] = m_roots.at(from + i).index;
        }
        m_storage->findSpans(indexes.data(), count, spans.data());
        for (int i = 0; i < count; ++i) {
            if (!removed(m_roots.at(from + i), spans[i])) {
                m_roots[kept++] = m_roots.at(from + i);
            }
        }
    }
    m_roots.truncate(kept);
    // Done before the reset ends, while views hold no claim on the lists being freed.
    dropUnshownChildren();
    rowsReordered();
    endResetModel();
    m_resetPending = false;
    emit layoutAboutToBeChanged();
    emit layoutChanged();
}

// Frees child lists whose root is gone, then the fields of packets that are neither a root nor in
// a remaining list.
void PacketTreeModel::dropUnshownChildren()
{
    QSet<qint64> shown;
    shown.reserve(m_roots.size());
    for (const PacketTreeModelRoot& root : qAsConst(m_roots)) {
        shown.insert(root.index);
    }
    for (auto it = m_children.begin(); it != m_children.end();) {
        it = shown.contains(it->first) ? std::next(it) : m_children.erase(it);
    }
    if (m_fields.isEmpty()) {
        return;
    }
    // Runs after the lists were thinned out, so children of removed roots do not count as shown.
    for (const auto& list : m_children) {
        for (const PacketTreeModelNode& child : list.second->rows()) {
            shown.insert(child.index);
        }
    }
    for (auto it = m_fields.begin(); it != m_fields.end();) {
        it = shown.contains(it.key().first) ? std::next(it) : m_fields.erase(it);
    }
}

// While a sort is running the request just stays set, and onAsyncFinished starts it afterwards;
// several requests in that time become one sort.
void PacketTreeModel::sortModel()
{
    QMutexLocker locker(&m_modelMutex);
    if (refiltering()) {
        return; // its roots come in start order
    }
    setBusy();
    m_sortRequested = true;
    startSortTask();
}

// Both callers hold m_modelMutex, which the copy of the roots and the stamp rely on.
void PacketTreeModel::startSortTask()
{
    if (m_sortRunning || !m_sortRequested) {
        return;
    }
    m_sortRequested = false;
    m_sortRunning = true;
    // Compared when the sort is done, to see whether the copy still matches the roots.
    m_sortStamp = currentStamp();
    // The task sorts this copy, so views can go on reading m_roots meanwhile.
    m_sortedRoots = m_roots;
    m_futureWatcher.setFuture(QtConcurrent::run([this] {
        m_sortedRoots.sort([](const PacketTreeModelRoot& a, const PacketTreeModelRoot& b) {
            return a.startSample < b.startSample;
        });
    }));
}

void PacketTreeModel::onAsyncFinished()
{
    if (!m_sortRunning) {
        return;
    }
    m_sortRunning = false;
    // The roots are swapped under the lock, so that the helper never reads
    // them half changed; the views hear of it without the lock, so that
    // nothing they do meanwhile holds the helper up.
    emit layoutAboutToBeChanged();
    {
        QMutexLocker locker(&m_modelMutex);
        const BatchStamp now = currentStamp();
        // If the roots were filtered or emptied during the sort, the sorted copy is out of date
        // and is dropped.
        if (m_sortStamp.filterGeneration == now.filterGeneration &&
            m_sortStamp.layoutGeneration == now.layoutGeneration) {
            // Comes before the swap because it reads the old rows from m_roots.
            remapPersistentIndexes(m_sortedRoots);
            m_roots.swap(m_sortedRoots);
            rowsReordered();
        }
        m_sortedRoots.clear();
    }
    if (m_resetPending) {
        endResetModel();
        m_resetPending = false;
    }
    emit layoutChanged();

    QMutexLocker locker(&m_modelMutex);
    // A sort requested meanwhile goes first; the waiting batches then stay queued until that one
    // finishes.
    startSortTask();
    while (!m_sortRunning && !m_deferredBatches.isEmpty()) {
        // Taken in the order sent. The older stamp lets applyBatch see that positions computed
        // before the swap have to be found again.
        const DeferredBatch batch = m_deferredBatches.takeFirst();
        applyBatch(batch.actions, batch.stamp);
    }
    // Another sort may have started above, and then the model remains busy.
    if (!m_sortRunning) {
        clearBusy();
    }
    if (refiltering()) {
        requestHelperCycle();
    }
}

// Makes selections and other persistent indexes follow their packets: if the root at row 3 sorts
// to row 0, its index becomes row 0 in the same column.
void PacketTreeModel::remapPersistentIndexes(const ChunkedRows<PacketTreeModelRoot>& newRoots)
{
    const QModelIndexList from = persistentIndexList();
    if (from.isEmpty()) {
        return;
    }
    // A packet's storage index is unique, so it names its root row.
    QHash<qint64, int> newRowOf;
    newRowOf.reserve(newRoots.size());
    for (int row = 0; row < newRoots.size(); ++row) {
        newRowOf.insert(newRoots.at(row).index, row);
    }
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& index : from) {
        // Sorting the roots leaves the child lists alone, so the pointer in the index still holds.
        if (childListOf(index)) {
            to.append(index); // a child keeps its row under its root
            continue;
        }
        const int oldRow = index.row();
        const int newRow = oldRow < m_roots.size() ? newRowOf.value(m_roots.at(oldRow).index, -1) : -1;
        // A root without a new row gets an invalid index instead of being skipped, as both lists
        // must pair up entry by entry.
        to.append(newRow < 0 ? QModelIndex() : createIndex(newRow, index.column(), nullptr));
    }
    changePersistentIndexList(from, to);
}

void PacketTreeModel::applyFilter()
{
    // A sort still waiting is dropped, since refiltered roots come in start order.
    m_sortRequested = false;
    clearRoots();
}

// Takes one part of a refilter's result; the first replaces the roots and the last completes it.
void PacketTreeModel::applyRefilterRoots(const RefilterRowsAction<PacketTreeModelRoot>& share)
{
    if (share.generation != refilterGeneration()) {
        return; // a newer refilter is on its way
    }
    if (share.first && !m_roots.isEmpty()) {
        clearRoots();
    }
    // Appending is enough because the shares follow each other in start order.
    insertRoots(share.rows, m_roots.size());
    if (share.last) {
        // Set from the share, not from the roots: the refilter may have read records past the last
        // one it accepted.
        m_lastIndex = share.lastIndex;
        refilterDelivered(share.generation);
    }
}
