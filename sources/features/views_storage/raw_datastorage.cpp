#include "features/views_storage/raw_datastorage.h"

RawDatastorage::RawDatastorage(QObject* parent) : BaseDataStorage(parent) {}

void RawDatastorage::append(script::id source, int channel, qint64 start, qint64 end, const QString& content)
{
    Locker locker(*this);
    DataRecord record = DataRecord::of(DataKind::Raw, nextIndex(), source, channel, start, end);
    record.text = content;
    BaseDataStorage::append(record);
}
