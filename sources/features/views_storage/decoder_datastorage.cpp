/*
 * Turns a decoder item's parts into one generic data record and passes it to the base storage.
 */
#include "features/views_storage/decoder_datastorage.h"

DecoderDatastorage::DecoderDatastorage(QObject* parent) : BaseDataStorage(parent) {}

void DecoderDatastorage::append(script::id source, int channel, qint64 start, qint64 end,
                                const QStringList& content, const QList<qint64>& samplePoints,
                                const QList<script::dec_item::sample_point>& samplePointTypes,
                                quint8 emphasis, const QString& text)
{
    // Taken before nextIndex() and held through the base append, so that numbering a record and
    // storing it form one step.
    Locker locker(*this);
    auto* extra = new DataRecordExtra;
    extra->contentTexts = content;
    extra->samplePoints = samplePoints;
    extra->samplePointTypes = samplePointTypes;
    DataRecord record = DataRecord::of(DataKind::Decoder, nextIndex(), source, channel, start, end);
    record.value = emphasis;
    record.text = text;
    // The shared pointer takes over the bare allocation, and the last record referring to it frees
    // it.
    record.extra = QExplicitlySharedDataPointer<const DataRecordExtra>(extra);
    BaseDataStorage::append(record);
}
