#pragma once

#include "features/item_models/base_data_model_helper.h"

class PacketTreeModel;
class PacketStorage;

// Turns new packets into root insertions and child insertions. Rows the
// model already shows are never changed here: a child for a shown root
// travels in an UpdatePacketItemAction and the model places and inserts it.
class PacketTreeModelHelper final : public BaseDataModelHelper
{
    Q_OBJECT

public:
    PacketTreeModelHelper(PacketTreeModel* model, PacketStorage* storage);

protected:
    void computeActions(const QVector<DataRecord>& items, BaseModelActions& actions) override;
    bool computeRefilter(quint64 generation, BaseModelActions& shares) override;

private:
    PacketTreeModel* m_treeModel;
};
