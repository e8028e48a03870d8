#include "features/views_storage/hex_datastorage.h"

HexDatastorage::HexDatastorage(QObject* parent) : BaseDataStorage(parent) {}

void HexDatastorage::append(script::id source, quint8 byte, int channel, qint64 start, qint64 end)
{
    Locker locker(*this);
    DataRecord record;
    record.index = nextIndex();
    record.sourceId = source;
    record.startSample = start;
    record.endSample = end;
    record.channel = channel;
    record.value = byte;
    record.kind = DataKind::Hex;
    BaseDataStorage::append(record);
}
