#include "features/views_storage/hex_datastorage.h"

#include "features/views_storage/hex_item.h"

HexDatastorage::HexDatastorage(QObject* parent) : BaseDataStorage(parent) {}

void HexDatastorage::append(script::id source, quint8 byte, int channel, qint64 start, qint64 end)
{
    Locker locker(*this);
    const qint64 index = nextIndex();
    BaseDataStorage::append(QSharedPointer<HexItem>::create(index, source, byte, channel, start, end));
}
