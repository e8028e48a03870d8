/*
 * Shares the widget's height between the rows and the bottom area, stretches the rows when there
 * is room to spare, and keeps the scroll offset within the content.
 */
#include "highlevel/mainwindow/signalarea/row_layout.h"

void RowLayout::layout(const counts& visible, bool has_marker, int widget_height, qint64& v_offset)
{
    legend_rows = qMax(visible.legend_rows, 15);
    bottom_height = has_marker ? legend_rows + 20 : legend_rows + 2;
    rows_height = widget_height - 50 - bottom_height;
    trace_height = 38;
    row_margin = 5;
    row_pitch = 48;
    content_height =
        visible.legend_rows * 38 + visible.rows * 10 + visible.vac_units * 38 + visible.measure_rows * 16;
    const int traces = visible.legend_rows + visible.vac_units;
    // Without a visible row there is nothing to stretch: the defaults stay.
    if (rows_height > content_height && traces > 0 && visible.rows > 0) {
        // With 533 pixels free, 4 traces and 4 rows, a trace gets 93 and a margin 19, so the pitch
        // is 131. Rounding down keeps the content, 524, within the height.
        const float free_height = static_cast<float>(rows_height - 16 * visible.measure_rows);
        trace_height = static_cast<int>(0.7f * free_height / static_cast<float>(traces));
        row_margin = static_cast<int>(0.3f * free_height / static_cast<float>(2 * visible.rows));
        row_pitch = trace_height + 2 * row_margin;
        content_height = trace_height * traces + 2 * row_margin * visible.rows + 16 * visible.measure_rows;
    }
    if (v_offset >= 0 && rows_height <= content_height) {
        // Stops at the last full view: content 700 in 500 allows at most 200.
        v_offset = qMin<qint64>(v_offset, content_height - rows_height);
    } else {
        v_offset = 0;
    }
}
