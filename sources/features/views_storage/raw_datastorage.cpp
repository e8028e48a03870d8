/*
 * Turns decoded texts into Raw records for the base storage, singly or in batches. The lock is
 * held from the first nextIndex call on, so a batch is not interleaved with other appends.
 */
#include "features/views_storage/raw_datastorage.h"

#include <utility>

RawDatastorage::RawDatastorage(QObject* parent) : BaseDataStorage(parent) {}

void RawDatastorage::append(script::id source, int channel, qint64 start, qint64 end, const QString& content)
{
    Locker locker(*this);
    DataRecord record = DataRecord::of(DataKind::Raw, nextIndex(), source, channel, start, end);
    record.text = content;
    BaseDataStorage::append(record);
}

void RawDatastorage::append(script::id source, Text* texts, int count)
{
    QVector<DataRecord> added;
    Locker locker(*this);
    reserveAdded(added, count);
    for (int i = 0; i < count; ++i) {
        Text& text = texts[i];
        DataRecord record = DataRecord::of(DataKind::Raw, nextIndex(), source, text.channel, text.start, text.end);
        // Moves out of the caller's array, whose texts must not be relied on afterwards.
        record.text = std::move(text.content);
        appendHeld(std::move(record), added);
    }
    handOver(added);
}
