#pragma once

#include "features/scripting/gui_item.h"

#include <QString>

#include <cstdint>
#include <vector>

// How a script's configuration items relate once the user's values are in
// them: which tab is open, which container of a group is chosen, which
// channel selectors name a channel of the instance, and the instance's
// display name built from those channels.
namespace script::gui_form {

// The first item with that id, or null.
const gui_item* find_item(const std::vector<gui_item>& items, const QString& id);
// "true" in any letter case, or the number 1.
bool is_on(const QString& value);
// The container's group lists it and holds its id as the value.
bool container_selected(const std::vector<gui_item>& items, const gui_item& container);
// Whether a channel selector takes part: at top level, in a tab (only an
// expanded one when ask_tab_value), or in the selected container of its group.
bool selector_counts(const std::vector<gui_item>& items, const gui_item& selector, bool ask_tab_value);
// name, then " CH<n>" for one channel or " (<n>,<m>...)" for several; the
// channels are 0-based and shown 1-based.
QString instance_name(const QString& name, const std::vector<std::uint64_t>& channels);

} // namespace script::gui_form
