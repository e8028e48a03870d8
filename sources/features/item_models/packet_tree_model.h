#pragma once

#include "features/item_models/base_data_model.h"
#include "features/item_models/base_model_action.h"
#include "features/item_models/chunked_rows.h"
#include "features/item_models/packet_tree_model_node.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QList>
#include <QPair>
#include <QSharedPointer>
#include <QVector>

#include <functional>
#include <memory>
#include <unordered_map>

class FieldItem;
class PacketStorage;
class PacketTreeModelHelper;

// The packets of one storage as a two-level tree: a top-level row per root
// packet in start order, a child row per field line in start order, with a
// title and a content column. A root is shown when it or one of its children
// passes the filter, and then shows all its children. The rows are kept by
// value (PacketTreeModelRoot, 24 bytes a packet); a root's child rows are
// made only when a view asks for one of them. A top-level index carries no
// internal pointer, a child's index points to its root's child list, so both
// stay meaningful while rows are inserted, sorted and removed.
class PacketTreeModel : public QAbstractItemModel, public BaseDataModel
{
    Q_OBJECT

public:
    enum Role {
        SourceIdRole = Qt::UserRole + 1, // 257
        TitleRole,
        ContentRole,
        ChannelRole,
        StartSampleRole,
        EndSampleRole,
        TitleColorRole,
        ContentColorRole, // 264
    };

    explicit PacketTreeModel(PacketStorage* storage, QObject* parent = nullptr);
    ~PacketTreeModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    // Asked for every root whenever a view lays out all rows: answered from
    // the node, without the base class's row and column counts. A child or a
    // second-column cell never has children.
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void applyFilter() override;
    void onAsyncFinished() override;
    void sortModel() override;

    void clear();

    // The title (TitleField) or content (ContentField) cell of a shown row as
    // an observable field living on the application's thread: made on the
    // first request, then the same object while the row is shown. Null for
    // any other kind or index.
    enum FieldKind { TitleField = 1, ContentField = 2 };
    QSharedPointer<FieldItem> field(const QModelIndex& index, int kind);

    // The storage index of the packet a row shows; -1 for none.
    qint64 packetIndex(const QModelIndex& index) const;

    // For the helper, under the model mutex.
    const ChunkedRows<PacketTreeModelRoot>& roots() const { return m_roots; }

public slots:
    void commitDataChanges(BaseModelActions actions);

private:
    struct DeferredBatch
    {
        BaseModelActions actions;
        BatchStamp stamp;
    };

    void applyBatch(const BaseModelActions& actions, const BatchStamp& stamp);
    void applyRefilterRoots(const RefilterRowsAction<PacketTreeModelRoot>& share);
    void insertChild(const UpdatePacketItemAction& update);
    void clearRoots();
    // Inserts the roots as consecutive top-level rows from that row on.
    void insertRoots(const QVector<PacketTreeModelRoot>& roots, int row);
    // Drops the roots for which `removed` holds, given each root's record
    // span in the storage.
    void removeRoots(const std::function<bool(const PacketTreeModelRoot&, const RecordSpan&)>& removed);
    // Drops the child lists and fields of packets no longer shown.
    void dropUnshownChildren();
    void startSortTask();
    void remapPersistentIndexes(const ChunkedRows<PacketTreeModelRoot>& newRoots);
    // The top-level row of the root with that storage index and start; -1
    // when it is not shown. hint is checked first and then updated.
    int rowOfRoot(qint64 rootIndex, qint64 rootStart, int& hint) const;
    // The child rows of the root in that row, made on the first call.
    PacketTreeModelChildren& childrenOf(int row) const;
    static int rootInsertPosition(const ChunkedRows<PacketTreeModelRoot>& roots, qint64 start);
    static PacketTreeModelChildren* childListOf(const QModelIndex& index);

    PacketStorage* m_storage;
    ChunkedRows<PacketTreeModelRoot> m_roots;
    // The child rows made so far, by their root's storage index. Views read
    // on the model's thread, where they are made.
    mutable std::unordered_map<qint64, std::unique_ptr<PacketTreeModelChildren>> m_children;
    // Fields handed out, by storage index and kind.
    QHash<QPair<qint64, int>, QSharedPointer<FieldItem>> m_fields;
    PacketTreeModelHelper* m_treeHelper = nullptr;

    // The sort works on a copy of the roots, swapped in when done.
    bool m_sortRunning = false;
    bool m_sortRequested = false;
    BatchStamp m_sortStamp;
    ChunkedRows<PacketTreeModelRoot> m_sortedRoots;
    QList<DeferredBatch> m_deferredBatches;
};
