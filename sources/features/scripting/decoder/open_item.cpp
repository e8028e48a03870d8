/*
 * Clears the item under construction and copies it out as a dec_item that shares nothing with the
 * vectors here, so the next item can refill them.
 */
#include "features/scripting/decoder/open_item.h"

#include <algorithm>

namespace script {

void open_item::reset()
{
    start = -1;
    end = -1;
    channel = -1;
    emphasis = dec_item::emphasis_none;
    content.clear();
    sample_pts.clear();
    sample_pts_types.clear();
}

void open_item::reset_last_end()
{
    // The table keeps its length and only its values go back to -1, so channel indexes stay valid.
    std::fill(last_end.begin(), last_end.end(), qint64(-1));
}

dec_item open_item::record() const
{
    dec_item item;
    item.start = start;
    item.end = end;
    item.channel = channel;
    item.emphasis = emphasis;
    item.content.reserve(static_cast<int>(content.size()));
    for (const QString& text : content)
        item.content.append(text);
    item.sample_pts.reserve(static_cast<int>(sample_pts.size()));
    for (const qint64 sample : sample_pts)
        item.sample_pts.append(sample);
    item.sample_pts_types.reserve(static_cast<int>(sample_pts_types.size()));
    for (const dec_item::sample_point type : sample_pts_types)
        item.sample_pts_types.append(type);
    return item;
}

} // namespace script
