#pragma once

#include "features/views_storage/base_data_storage.h"

// The hex bytes that the decoders of one workspace wrote.
class HexDatastorage : public BaseDataStorage
{
    Q_OBJECT

public:
    explicit HexDatastorage(QObject* parent = nullptr);

    void append(script::id source, quint8 byte, int channel, qint64 start, qint64 end);

    struct Byte
    {
        quint8 byte;
        int channel;
        qint64 start;
        qint64 end;
    };
    // Several bytes of one source, in order, under one lock.
    void append(script::id source, const Byte* bytes, int count);
};

Q_DECLARE_TYPEINFO(HexDatastorage::Byte, Q_PRIMITIVE_TYPE);
