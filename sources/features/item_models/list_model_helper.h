#pragma once

#include "features/item_models/base_data_model_helper.h"

class AbstractListModel;

// Places new items into a list model: each item the model's filter accepts
// becomes one row insertion at the position that keeps the rows in sort
// order.
class ListModelHelper : public BaseDataModelHelper
{
    Q_OBJECT

public:
    ListModelHelper(AbstractListModel* model, BaseDataStorage* storage);

protected:
    void computeActions(const QList<BaseDataItemPtr>& items, BaseModelActions& actions) override;
    // Items the model never shows, whatever its filter.
    virtual bool belongsToModel(const BaseDataItem& item) const;

private:
    AbstractListModel* m_listModel;
};

class HexDataModelHelper final : public ListModelHelper
{
    Q_OBJECT

public:
    using ListModelHelper::ListModelHelper;
};

class RawDataModelHelper final : public ListModelHelper
{
    Q_OBJECT

public:
    using ListModelHelper::ListModelHelper;
};

// Takes only the items of the model's channel.
class DecoderDataModelHelper final : public ListModelHelper
{
    Q_OBJECT

public:
    DecoderDataModelHelper(AbstractListModel* model, BaseDataStorage* storage, quint64 channel);

protected:
    bool belongsToModel(const BaseDataItem& item) const override;

private:
    quint64 m_channel;
};
