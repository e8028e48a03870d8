#include "features/views_storage/raw_datastorage.h"

#include "features/views_storage/raw_item.h"

RawDatastorage::RawDatastorage(QObject* parent) : BaseDataStorage(parent) {}

void RawDatastorage::append(script::id source, int channel, qint64 start, qint64 end, const QString& content)
{
    Locker locker(*this);
    const qint64 index = nextIndex();
    BaseDataStorage::append(QSharedPointer<RawItem>::create(index, source, channel, start, end, content));
}
