#include "features/views_storage/hex_datastorage.h"

HexDatastorage::HexDatastorage(QObject* parent) : BaseDataStorage(parent) {}

void HexDatastorage::append(script::id source, quint8 byte, int channel, qint64 start, qint64 end)
{
    Locker locker(*this);
    DataRecord record = DataRecord::of(DataKind::Hex, nextIndex(), source, channel, start, end);
    record.value = byte;
    BaseDataStorage::append(record);
}
