/*
 * Pairs a text with the index, source, channel and samples of its base; the text is set only on
 * construction.
 */
#pragma once

#include "features/views_storage/base_data_item.h"

#include <QString>

// One free text of the raw view.
class RawItem : public BaseDataItem
{
public:
    RawItem(qint64 index, script::id sourceId, qint64 channel, qint64 startSample, qint64 endSample,
            const QString& content);

    const QString& content() const { return m_content; }
    DataRecord record() const override;

private:
    QString m_content;
};
