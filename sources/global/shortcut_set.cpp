/*
 * Ties each shortcut's name, the ShortcutSet field that holds it and its default key sequence
 * together in one table. setDefaults() walks that table and writes through the member pointers, so
 * a shortcut gets its default only if it has a row here.
 */
#include "global/shortcut_set.h"

const std::array<ShortcutSet::Entry, ShortcutSet::count>& ShortcutSet::entries()
{
    // Built on the first call and shared by all sets, since member pointers name a field without
    // naming an object. More rows than count do not compile; fewer do, and leave trailing entries
    // with no field for setDefaults() to write to.
    static const std::array<Entry, count> table{{
        {"new_ws", &ShortcutSet::new_ws, "CTRL+N"},
        {"close_ws", &ShortcutSet::close_ws, "CTRL+W"},
        {"next_ws", &ShortcutSet::next_ws, "CTRL+TAB"},
        {"open_ws", &ShortcutSet::open_ws, "CTRL+O"},
        {"save_ws", &ShortcutSet::save_ws, "CTRL+S"},
        {"save_as_ws", &ShortcutSet::save_as_ws, "CTRL+SHIFT+S"},
        {"start", &ShortcutSet::start, "CTRL+R"},
        {"protocol", &ShortcutSet::protocol, "CTRL+P"},
        {"add_marker", &ShortcutSet::add_marker, "CTRL+M"},
        {"add_measure", &ShortcutSet::add_measure, "CTRL+SHIFT+M"},
        {"zoom_in", &ShortcutSet::zoom_in, "CTRL++"},
        {"zoom_out", &ShortcutSet::zoom_out, "CTRL+-"},
        {"move_to_trigger_marker", &ShortcutSet::move_to_trigger_marker, "CTRL+T"},
        {"move_to_marker_0", &ShortcutSet::move_to_marker_0, "CTRL+0"},
        {"move_to_marker_1", &ShortcutSet::move_to_marker_1, "CTRL+1"},
        {"move_to_marker_2", &ShortcutSet::move_to_marker_2, "CTRL+2"},
        {"move_to_marker_3", &ShortcutSet::move_to_marker_3, "CTRL+3"},
        {"move_to_marker_4", &ShortcutSet::move_to_marker_4, "CTRL+4"},
        {"move_to_marker_5", &ShortcutSet::move_to_marker_5, "CTRL+5"},
        {"move_to_marker_6", &ShortcutSet::move_to_marker_6, "CTRL+6"},
        {"move_to_marker_7", &ShortcutSet::move_to_marker_7, "CTRL+7"},
        {"move_to_marker_8", &ShortcutSet::move_to_marker_8, "CTRL+8"},
        {"move_to_marker_9", &ShortcutSet::move_to_marker_9, "CTRL+9"},
        {"move_to_beginning", &ShortcutSet::move_to_beginning, "CTRL+Home"},
        {"move_to_end", &ShortcutSet::move_to_end, "CTRL+End"},
        {"undo_editor", &ShortcutSet::undo_editor, "CTRL+Z"},
        {"redo_editor", &ShortcutSet::redo_editor, "CTRL+Y"},
        {"stop", &ShortcutSet::stop, "ESC"},
    }};
    return table;
}

void ShortcutSet::setDefaults()
{
    // Overwrites whatever the listed fields held: the "start" row, for example, puts "CTRL+R" into
    // this object's start field.
    for (const Entry& entry : entries())
        this->*entry.field = QString::fromLatin1(entry.default_sequence);
}
