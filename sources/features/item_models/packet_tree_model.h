#pragma once

#include "features/item_models/base_data_model.h"
#include "features/item_models/base_model_action.h"

#include <QAbstractItemModel>
#include <QList>
#include <QVector>

#include <memory>

class PacketStorage;
class PacketTreeModelNode;
class PacketTreeModelHelper;

// The packets of one storage as a two-level tree: a top-level row per root
// packet in start order, a child row per field line in start order, with a
// title and a content column. A root is shown when it or one of its children
// passes the filter, and then shows all its children.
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

    // For the helper, under the model mutex.
    const QVector<std::shared_ptr<PacketTreeModelNode>>& roots() const { return m_roots; }

public slots:
    void commitDataChanges(BaseModelActions actions);

private:
    struct DeferredBatch
    {
        BaseModelActions actions;
        BatchStamp stamp;
    };

    void applyBatch(const BaseModelActions& actions, const BatchStamp& stamp);
    void clearRoots();
    // Inserts the nodes as consecutive top-level rows from that row on.
    void insertRoots(const QVector<std::shared_ptr<PacketTreeModelNode>>& nodes, int row);
    void removeSources(const QList<script::id>& sourceIds);
    void startSortTask();
    void remapPersistentIndexes(const QVector<std::shared_ptr<PacketTreeModelNode>>& newRoots);
    int rowOfRoot(const PacketTreeModelNode* node) const;
    static int rootInsertPosition(const QVector<std::shared_ptr<PacketTreeModelNode>>& roots, qint64 start);
    static PacketTreeModelNode* nodeOf(const QModelIndex& index);

    PacketStorage* m_storage;
    QVector<std::shared_ptr<PacketTreeModelNode>> m_roots;
    PacketTreeModelHelper* m_treeHelper = nullptr;

    // The sort works on a copy of the roots, swapped in when done.
    bool m_sortRunning = false;
    bool m_sortRequested = false;
    BatchStamp m_sortStamp;
    QVector<std::shared_ptr<PacketTreeModelNode>> m_sortedRoots;
    QList<DeferredBatch> m_deferredBatches;
};
