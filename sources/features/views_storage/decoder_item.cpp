/*
 * Holds one decoder item and converts it on request into the generic record form, with span and
 * source filled in by the base class.
 */
#include "features/views_storage/decoder_item.h"

DecoderItem::DecoderItem(qint64 index, script::id sourceId, qint64 channel, qint64 startSample,
                         qint64 endSample, const QStringList& content, const QList<qint64>& samplePoints,
                         const QList<script::dec_item::sample_point>& samplePointTypes, quint8 emphasis,
                         const QString& text)
    : BaseDataItem(index, sourceId, channel, startSample, endSample), m_content(content),
      m_samplePoints(samplePoints), m_samplePointTypes(samplePointTypes), m_emphasis(emphasis), m_text(text)
{}

DataRecord DecoderItem::record() const
{
    DataRecord record = baseRecord(DataKind::Decoder);
    record.value = m_emphasis;
    record.text = m_text;
    // Each call allocates a new extra, which the shared pointer below then owns. The Qt lists
    // assigned to it share their data until one side changes.
    auto* extra = new DataRecordExtra;
    extra->contentTexts = m_content;
    extra->samplePoints = m_samplePoints;
    extra->samplePointTypes = m_samplePointTypes;
    record.extra = QExplicitlySharedDataPointer<const DataRecordExtra>(extra);
    return record;
}
