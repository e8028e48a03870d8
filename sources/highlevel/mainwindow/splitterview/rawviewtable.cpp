/*
 * Connects the raw item model to the shared table behaviour: it names the roles for channel and
 * sample range, and builds the filters for a text search or a sample range.
 */
#include "highlevel/mainwindow/splitterview/rawviewtable.h"

#include "features/item_models/raw_data_model.h"
#include "features/item_models/raw_items_filter.h"

RawViewTable::RawViewTable(QWidget* parent)
    : DataViewTable(
          parent, {RawDataModel::ChannelRole, RawDataModel::StartSampleRole, RawDataModel::EndSampleRole}, 5)
{
    setColumnWidth(0, 200);
}

void RawViewTable::modelChanged(RawDataModel* model)
{
    setDataModel(model, model);
}

std::shared_ptr<BaseFilter> RawViewTable::textFilter(const QString& text) const
{
    auto filter = std::make_shared<RawItemsFilter>();
    filter->setSearchText(text);
    return filter;
}

// Each call builds a new filter with the range alone; no search text is carried over from
// textFilter.
std::shared_ptr<BaseFilter> RawViewTable::rangeFilter(qint64 first, qint64 last) const
{
    auto filter = std::make_shared<RawItemsFilter>();
    filter->setStartSample(first);
    filter->setEndSample(last);
    return filter;
}
