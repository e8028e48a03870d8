/*
 * Puts the trigger marker at a sample when at least one of the two trigger slots is in use, either
 * directly or through a callback bound to the markers and slots.
 */
#include "hw/zelvaro_capture/trigger_marker.h"

#include "features/annotations/markers.h"
#include "features/varnet/vnt_core.h"

namespace hw {

void add_trigger_marker(annotations::markers& markers, const vnt_core& slot_a, const vnt_core& slot_b,
                        qint64 sample)
{
    if (slot_a.mode.load() == vnt::mode_t::none && slot_b.mode.load() == vnt::mode_t::none)
        return;
    markers.place_trigger_marker(sample);
}

std::function<void(qint64)> make_add_trig_fn(annotations::markers& markers, const vnt_core& slot_a,
                                             const vnt_core& slot_b)
{
    // The slot modes are read when the callback runs, not when it is made.
    return
        [&markers, &slot_a, &slot_b](qint64 sample) { add_trigger_marker(markers, slot_a, slot_b, sample); };
}

} // namespace hw
