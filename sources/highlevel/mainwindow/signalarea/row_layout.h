#pragma once

// The row geometry of the waveform view: the band under the rows, the
// height of the rows area, and the trace height, margin and pitch of a row,
// stretched to fill the rows area when the rows are shorter than it.

#include <QtGlobal>

struct RowLayout
{
    // Counts over the visible elements of the element list.
    struct counts
    {
        int rows = 0;         // visible elements
        int legend_rows = 0;  // visible channels and buses
        int vac_count = 0;    // visible virtual analog channels
        int vac_units = 0;    // their display sizes in rows
        int measure_rows = 0; // 16-pixel measure rows of all of them
    };

    // Lays out the rows for a widget of this height; v_offset is clamped.
    void layout(const counts& visible, bool has_marker, int widget_height, qint64& v_offset);

    int legend_rows = 15;
    int bottom_height = 17;
    int rows_height = 0;
    int content_height = 0;
    int trace_height = 38;
    int row_margin = 5;
    int row_pitch = 48;
};
