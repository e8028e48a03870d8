// The slots with which a decoder script draws virtual analog channels. A
// channel is known to the manager by this decoder's id and the script's
// number for it; nested scripts draw none.

#include "features/extended_channels/vac_manager.h"
#include "features/scripting/decoder/decoder.h"

#include <algorithm>

namespace script {

namespace {

// The decoder's id keeps equal script numbers apart: channel 0 of decoders 3 and 4 gives the keys
// {3, 0} and {4, 0}.
vac::vac_id_t key_of(script::id owner, qlonglong vac_id)
{
    return vac::vac_id_t{static_cast<qint64>(owner), vac_id};
}

} // namespace

// The manager's setters take a unique id, not the key, so the key is first turned into a position
// and then into the id at that position. The result is -1 for an unknown key, and also when the
// position lies past the end of the id list; callers test for >= 0.
qint64 decoder::vac_unique_id(qlonglong vac_id) const
{
    const int index = vac_manager.index_of(key_of(id, vac_id));
    if (index < 0)
        return -1;
    return vac_manager.get_unique_ids().value(index, -1);
}

void decoder::vac_create_channel(qlonglong vac_id, const QString& unit, const QString& html_color,
                                 const QString& default_label)
{
    api_call([&] {
        if (!in_workspace() || pre_decode_depth != 0)
            return;
        vac_manager.add(key_of(id, vac_id), unit, 1, QColor(html_color), default_label);
    });
}

void decoder::vac_remove_channel(qlonglong vac_id)
{
    api_call([&] {
        if (!in_workspace() || pre_decode_depth != 0)
            return;
        // A channel removed meanwhile is no error either.
        vac_manager.remove_by_index(vac_manager.index_of(key_of(id, vac_id)));
    });
}

void decoder::vac_append_sample(qlonglong vac_id, qlonglong sample, double value)
{
    api_call([&] {
        if (!in_workspace() || pre_decode_depth != 0)
            return;
        // Passes the key itself, without the id lookup that the setters below need.
        vac_manager.append_sample(key_of(id, vac_id), sample, value);
    });
}

void decoder::vac_set_color(qlonglong vac_id, const QString& html_color)
{
    api_call([&] {
        if (!in_workspace() || pre_decode_depth != 0)
            return;
        // Looked up anew on every call, so a channel that does not exist makes the call do
        // nothing.
        const qint64 channel = vac_unique_id(vac_id);
        if (channel >= 0)
            vac_manager.set_color(channel, QColor(html_color));
    });
}

void decoder::vac_set_size(qlonglong vac_id, int size_factor)
{
    api_call([&] {
        if (!in_workspace() || pre_decode_depth != 0)
            return;
        // The factor is held within 1 to 5: 0 becomes 1 and 9 becomes 5.
        const qint64 channel = vac_unique_id(vac_id);
        if (channel >= 0)
            vac_manager.set_size(channel, std::clamp(size_factor, 1, 5));
    });
}

void decoder::vac_set_unit(qlonglong vac_id, const QString& unit)
{
    api_call([&] {
        if (!in_workspace() || pre_decode_depth != 0)
            return;
        const qint64 channel = vac_unique_id(vac_id);
        if (channel >= 0)
            vac_manager.set_unit(channel, unit);
    });
}

} // namespace script
