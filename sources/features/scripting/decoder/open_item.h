#pragma once

#include "features/scripting/core/dec_item.h"

#include <QString>

#include <cstddef>
#include <vector>

namespace script {

// The decoder item a script is building, with what dec_item holds for it,
// in containers that keep their room from one item to the next: a decoder
// fills one for every item it decodes.
struct open_item
{
    qint64 start = -1;
    qint64 end = -1;
    // Per channel, the end sample of the last item accepted there in this
    // run (-1 = none).
    std::vector<qint64> last_end;
    std::vector<QString> content;
    std::vector<qint64> sample_pts;
    std::vector<dec_item::sample_point> sample_pts_types;
    quint8 emphasis = dec_item::emphasis_none;
    qint32 channel = -1;

    // Back to "no item", as dec_item::reset(); the per-channel table stays.
    void reset();
    void reset_last_end();
    // The item as a record (its per-channel table left empty).
    dec_item record() const;
};

} // namespace script
