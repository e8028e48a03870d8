#pragma once

#include "features/item_models/base_data_model_helper.h"

class AbstractListModel;

// Places new items into a list model: each item the model takes and its
// filter accepts becomes one row insertion at the position that keeps the
// rows in sort order. A refilter's rows are found and sorted here too.
class ListModelHelper final : public BaseDataModelHelper
{
    Q_OBJECT

public:
    ListModelHelper(AbstractListModel* model, BaseDataStorage* storage);

protected:
    void computeActions(const QVector<DataRecord>& items, BaseModelActions& actions) override;
    bool computeRefilter(quint64 generation, BaseModelActions& shares) override;

private:
    AbstractListModel* m_listModel;
};
