/*
 * Turns decoded bytes into Hex records for the base storage, singly or in batches. Indices are
 * taken under the storage lock, so they follow the order of appending.
 */
#include "features/views_storage/hex_datastorage.h"

#include <utility>

HexDatastorage::HexDatastorage(QObject* parent) : BaseDataStorage(parent) {}

void HexDatastorage::append(script::id source, quint8 byte, int channel, qint64 start, qint64 end)
{
    Locker locker(*this);
    DataRecord record = DataRecord::of(DataKind::Hex, nextIndex(), source, channel, start, end);
    record.value = byte;
    BaseDataStorage::append(record);
}

void HexDatastorage::append(script::id source, const Byte* bytes, int count)
{
    // Declared before the lock, so it is destroyed only after the lock is released.
    QVector<DataRecord> added;
    Locker locker(*this);
    reserveAdded(added, count);
    for (int i = 0; i < count; ++i) {
        const Byte& byte = bytes[i];
        DataRecord record = DataRecord::of(DataKind::Hex, nextIndex(), source, byte.channel, byte.start, byte.end);
        record.value = byte.byte;
        appendHeld(std::move(record), added);
    }
    handOver(added);
}
