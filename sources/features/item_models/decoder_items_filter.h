#pragma once

#include "features/item_models/base_filter.h"
#include "features/item_models/sample_bounds.h"
#include "features/scripting/core/script_id.h"

#include <QList>

// Decoder items by channel, sample range, minimum width and script. Unlike
// the other filters, setting a bound always makes it active, also for -1.
class DecoderItemsFilter final : public BaseFilter
{
public:
    static constexpr quint64 anyChannel = 65535;

    DecoderItemsFilter() = default;

    void setStartSample(qint64 sample);
    void clearStartSample();
    void setEndSample(qint64 sample);
    void clearEndSample();
    void setMinWidth(qint64 width);
    void setChannel(quint64 channel);
    // Empty: items of every script pass.
    void setScriptIds(const QList<script::id>& ids);

    bool accept(const BaseDataItem* item) const override;
    // The channel takes part: filters for different channels select
    // different items.
    bool isEqual(const BaseFilter* other) const override;

private:
    SampleBounds m_bounds;
    QList<script::id> m_scriptIds;
    quint64 m_channel = anyChannel;
    qint64 m_minWidth = 0;
};
