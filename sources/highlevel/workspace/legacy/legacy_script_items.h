#pragma once

// The configuration values a version-2.0 file keeps for a script, put on the
// page the script draws today.

#include "highlevel/workspace/legacy/legacy_import.h"

#include <QList>

namespace script {
class decoder;
class gui;
} // namespace script

namespace legacy {

// Draws page 0 and sets every item whose id a legacy item names to its value.
void apply_items(script::gui& page, const QList<gui_item_c>& items);

// The same for a decoder. Its page is drawn on its own engine, which new
// data also starts (the file's signals, which the store reports a moment
// after they were copied): no run may start meanwhile, and one already
// started ends first. False, and nothing set, when that run did not stop
// within the front end's wait; the decoder is left stopped.
bool apply_decoder_items(script::decoder& decoder, const QList<gui_item_c>& items);

} // namespace legacy
