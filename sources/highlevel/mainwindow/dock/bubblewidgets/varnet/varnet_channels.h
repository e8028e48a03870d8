#pragma once

// Which channels the trigger editor offers, and how it numbers them. A
// trigger channel number counts from the first channel of the device's
// trigger group: on a VT7G that is the master group (its trigger engine
// sees only its 18 channels), on every other family channel 0. With group
// 100 as master both numberings agree.

#include "features/trs/ich.h"

#include <QList>

#include <cstdint>

class ComboBoxChannels;
class Workspace;

namespace varnet {

// Trigger channel numbers at or above this never reach a step or a mask.
constexpr trs::ich step_channels = 64;

// The VT7G master group number (100 to 103); 100 for a configuration
// without a master entry, and for the other families.
int master_group_number(Workspace& workspace);
// The absolute channel of trigger channel 0.
trs::ich channel_base(Workspace& workspace);
// The channels the trigger pages list, as absolute channel numbers.
QList<trs::ich> listed_channels(Workspace& workspace);
// Refills a page's channel selector with those channels; empty without a
// workspace.
void fill_channel_box(ComboBoxChannels& box, Workspace* workspace);
// The trigger channel of the box's selection; 255 without one (no event).
std::uint8_t selected_trigger_channel(const ComboBoxChannels& box, Workspace* workspace);
// Selects the entry of a trigger channel; an unlisted one leaves the box
// without a selection.
void select_trigger_channel(ComboBoxChannels& box, Workspace* workspace, trs::ich channel);

} // namespace varnet
