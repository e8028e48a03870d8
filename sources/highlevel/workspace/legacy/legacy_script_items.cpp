/*
 * Puts saved item values onto a script's first page by matching ids; a decoder's page is touched
 * only once its run has stopped.
 */
#include "highlevel/workspace/legacy/legacy_script_items.h"

#include "features/scripting/decoder/decoder.h"
#include "features/scripting/gui.h"

#include <vector>

namespace legacy {

void apply_items(script::gui& page, const QList<gui_item_c>& items)
{
    page.draw_page(0);
    std::vector<script::gui_item> drawn = page.get_items(0);
    for (const gui_item_c& legacy_item : items) {
        for (script::gui_item& item : drawn) {
            // Ids that were not drawn are skipped; when two legacy items share an id, the later
            // value stays.
            if (item.id == legacy_item.id) {
                item.value = legacy_item.value;
            }
        }
    }
    page.set_items(drawn, 0);
}

bool apply_decoder_items(script::decoder& decoder, const QList<gui_item_c>& items)
{
    decoder.hold_restarts(true);
    const bool stopped = decoder.stop_within(script::base::front_end_wait);
    if (stopped) {
        apply_items(decoder.get_gui(), items);
    }
    decoder.hold_restarts(false);
    return stopped;
}

} // namespace legacy
