/*
 * Declares an item whose values are set once in the constructor and then only read, either one by
 * one through the getters or together as a data record.
 */
#pragma once

#include "features/scripting/core/dec_item.h"
#include "features/views_storage/base_data_item.h"

#include <QList>
#include <QString>
#include <QStringList>

// A whole decoder item with its marks, for the decoder list model.
class DecoderItem : public BaseDataItem
{
public:
    DecoderItem(qint64 index, script::id sourceId, qint64 channel, qint64 startSample, qint64 endSample,
                const QStringList& content, const QList<qint64>& samplePoints,
                const QList<script::dec_item::sample_point>& samplePointTypes, quint8 emphasis,
                const QString& text);

    // These getters return references into the item, so a caller that outlives it must take a
    // copy.
    const QStringList& content() const { return m_content; }
    const QList<qint64>& samplePoints() const { return m_samplePoints; }
    const QList<script::dec_item::sample_point>& samplePointTypes() const { return m_samplePointTypes; }
    const quint8& emphasis() const { return m_emphasis; }
    const QString& text() const { return m_text; }
    DataRecord record() const override;

private:
    QStringList m_content;
    // Stored just as passed in: the constructor does not compare this list's length with that of
    // the types.
    QList<qint64> m_samplePoints;
    QList<script::dec_item::sample_point> m_samplePointTypes;
    // Travels in the record's general value field, not in its extra part.
    quint8 m_emphasis;
    QString m_text;
};
