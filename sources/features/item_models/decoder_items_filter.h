#pragma once

#include "features/item_models/sample_range_filter.h"
#include "features/scripting/core/script_id.h"

#include <QList>

// Decoder items by channel, sample range, minimum width and script. Unlike
// the other filters, setting a bound always makes it active, also for -1.
class DecoderItemsFilter final : public SampleRangeFilter
{
public:
    static constexpr quint64 anyChannel = 65535;

    DecoderItemsFilter() : SampleRangeFilter(MinusOneBound::Active) {}

    void setMinWidth(qint64 width);
    void setChannel(quint64 channel);
    // Empty: items of every script pass.
    void setScriptIds(const QList<script::id>& ids);

    bool acceptRecord(const DataRecord& record) const override;
    // The channel takes part: filters for different channels select
    // different items.
    bool isEqual(const BaseFilter* other) const override;

private:
    QList<script::id> m_scriptIds;
    quint64 m_channel = anyChannel;
    qint64 m_minWidth = 0;
};
