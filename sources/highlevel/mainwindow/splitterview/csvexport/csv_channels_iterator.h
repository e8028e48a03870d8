#pragma once

#include "features/trs/iterator.h"
#include "features/trs/tr.h"

#include <QString>
#include <QtGlobal>

// One channel of a channel export: its number, its column title, and a
// cursor on its transitions (a copy of the workspace's, for the export
// thread alone). `next` is the channel's next change as the export proceeds.
struct CsvChannelsIterator
{
    CsvChannelsIterator(quint8 channel_number, const QString& title, const trs::iterator& channel_cursor)
        : channel(channel_number), name(title), cursor(channel_cursor)
    {}

    quint8 channel;
    QString name;
    trs::tr next;
    trs::iterator cursor;
};
