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

    struct Text
    {
        int channel;
        qint64 start;
        qint64 end;
        QString content;
    };
    // Several texts of one source, in order, under one lock; the texts are
    // moved into the records.
    void append(script::id source, Text* texts, int count);
};

Q_DECLARE_TYPEINFO(RawDatastorage::Text, Q_MOVABLE_TYPE);
