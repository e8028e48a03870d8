#pragma once

#include "features/views_storage/base_data_storage.h"

#include <QString>

// The raw texts that the decoders of one workspace wrote.
class RawDatastorage : public BaseDataStorage
{
    Q_OBJECT

public:
    explicit RawDatastorage(QObject* parent = nullptr);

    void append(script::id source, int channel, qint64 start, qint64 end, const QString& content);
};
