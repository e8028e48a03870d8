#include "features/views_storage/decoder_datastorage.h"

#include "features/views_storage/decoder_item.h"

DecoderDatastorage::DecoderDatastorage(QObject* parent) : BaseDataStorage(parent) {}

void DecoderDatastorage::append(script::id source, int channel, qint64 start, qint64 end,
                                const QStringList& content, const QList<qint64>& samplePoints,
                                const QList<script::dec_item::sample_point>& samplePointTypes,
                                quint8 emphasis, const QString& text)
{
    Locker locker(*this);
    const qint64 index = nextIndex();
    BaseDataStorage::append(QSharedPointer<DecoderItem>::create(
        index, source, channel, start, end, content, samplePoints, samplePointTypes, emphasis, text));
}
