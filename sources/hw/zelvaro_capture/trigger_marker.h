#pragma once

#include <QtGlobal>

#include <functional>

class vnt_core;

namespace annotations {
class markers;
}

namespace hw {

// Places the trigger marker at the capture's common trigger position, unless
// both trigger slots are off (a capture without trigger gets no trigger
// marker). The marker's move is notified once the marker list is unlocked, so
// the time blocks bound to it restart without a marker or capture lock held.
void add_trigger_marker(annotations::markers& markers, const vnt_core& slot_a, const vnt_core& slot_b,
                        qint64 sample);

// The trigger callback the workspace gives its capture sink. The markers and
// both slots must outlive the sink.
std::function<void(qint64)> make_add_trig_fn(annotations::markers& markers, const vnt_core& slot_a,
                                             const vnt_core& slot_b);

} // namespace hw
