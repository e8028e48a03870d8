#pragma once

#include <QString>

#include <array>

// The key sequences of the 28 keyboard actions, in Qt's portable notation.
struct ShortcutSet
{
    void setDefaults();

    QString new_ws;
    QString close_ws;
    QString next_ws;
    QString open_ws;
    QString save_ws;
    QString save_as_ws;
    QString start;
    QString protocol;
    QString add_marker;
    QString add_measure;
    QString zoom_in;
    QString zoom_out;
    QString move_to_trigger_marker;
    QString move_to_marker_0;
    QString move_to_marker_1;
    QString move_to_marker_2;
    QString move_to_marker_3;
    QString move_to_marker_4;
    QString move_to_marker_5;
    QString move_to_marker_6;
    QString move_to_marker_7;
    QString move_to_marker_8;
    QString move_to_marker_9;
    QString move_to_beginning;
    QString move_to_end;
    QString undo_editor;
    QString redo_editor;
    QString stop;

    struct Entry
    {
        const char* key; // key in the settings file, group SHORTCUTS
        QString ShortcutSet::*field;
        const char* default_sequence;
    };
    static constexpr std::size_t count = 28;
    // Every action in file order; load, save and the settings page walk it.
    static const std::array<Entry, count>& entries();
};
