/*
 * Declares a storage that accepts decoder items as separate values and keeps them as the base
 * class's records.
 */
#pragma once

#include "features/scripting/core/dec_item.h"
#include "features/views_storage/base_data_storage.h"

#include <QList>
#include <QString>
#include <QStringList>

// Whole decoder items, for the decoder list model.
class DecoderDatastorage : public BaseDataStorage
{
    Q_OBJECT

public:
    explicit DecoderDatastorage(QObject* parent = nullptr);

    // Declaring this append hides the base class's one, so the implementation has to name
    // BaseDataStorage explicitly to reach it.
    void append(script::id source, int channel, qint64 start, qint64 end, const QStringList& content,
                const QList<qint64>& samplePoints,
                const QList<script::dec_item::sample_point>& samplePointTypes, quint8 emphasis,
                const QString& text);
};
