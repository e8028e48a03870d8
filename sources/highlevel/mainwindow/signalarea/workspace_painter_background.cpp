// Background pass: theme colours, visible range, row counts, row geometry,
// row lists, and one step of each animation.

#include "highlevel/mainwindow/signalarea/workspace_painter.h"

#include "features/annotations/manager.h"
#include "features/extended_channels/vac_manager.h"
#include "features/trs/manager.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_colors.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_ui.h"

#include <QPainter>

// Must run before the other passes of a paint, because they read the colours, row lists, visible
// range and decoded readers it leaves in the members. Within it, the rows are laid out from the
// refreshed element list, and the range is computed only after the animation steps have moved the
// geometry.
void WorkspacePainter::paintBackground(QPainter& painter)
{
    Workspace_colors* colors = _workspace->get_colors();
    const QColor bg = colors->get_theme_color_a();
    const QColor accent = colors->get_theme_color_b();
    // Both flags compare with the colours of the previous paint and must be taken before these are
    // overwritten. The background colour is invalid until the first paint.
    const bool first = !_bg_color.isValid();
    const bool changed = bg != _bg_color || accent != _accent_color;
    _bg_color = bg;
    _accent_color = accent;
    // The icons are re-rendered only when a theme colour changes.
    if (changed || _icon_plus.isNull()) {
        renderIcons();
    }
    // The minimap picture holds the channel colours of the set it was built
    // with (the user switched to or from the printer-friendly colours).
    if (changed && !first) {
        _minimap.reset();
    }
    painter.fillRect(rect(), _bg_color);

    // layoutRows reads the element list, so it has to be brought up to date first.
    _workspace->get_ui()->update_elements();
    layoutRows();
    updateGeometryInputs();
    _available = _geometry.samples;
    _geometry.step_move();
    _geometry.step_zoom();

    // The visible range of the view as the steps left it.
    const double offset = static_cast<double>(_geometry.offset);
    // The offset is the x of sample 0 relative to the legend's right edge, and the scale is in
    // pixels per sample. With offset -500, scale 0.5, width 1200 and legend 200, the view runs
    // from sample 1000 to (1000 + 500) / 0.5 = 3000.
    _first_sample_f = -offset / _geometry.scale;
    _first_sample = static_cast<qint64>(_first_sample_f);
    _last_sample_f = (width() - _geometry.legend_width - offset) / _geometry.scale;
    _last_sample = static_cast<qint64>(_last_sample_f);
    // Dropped on each paint, so the box follows the pointer and vanishes when no point is near.
    _readout = readout();
    // Needs the first sample and the scale in their final state for this paint.
    positionDecodedReaders();
}

// Works in two passes: the first sums up the visible rows so that _rows.layout can set the pitch
// and heights, the second gives each element its place. placeElementRow later turns that place
// into pixels.
void WorkspacePainter::layoutRows()
{
    Workspace_UI* ui = _workspace->get_ui();
    Workspace_device* device = _workspace->get_device();
    const QList<Element> elements = ui->get_elements();

    RowLayout::counts visible;
    for (const Element& element : elements) {
        if (!element.is_visible()) {
            continue;
        }
        ++visible.rows;
        if (element.is_vac()) {
            ++visible.vac_count;
            visible.vac_units += device->get_vac_manager().get_size(element.get_id());
        } else {
            ++visible.legend_rows;
        }
        visible.measure_rows += ui->get_measure_rows(element);
    }
    _rows_count = visible.rows;
    _vac_count = visible.vac_count;
    _vac_units = visible.vac_units;
    _measure_rows = visible.measure_rows;
    const bool has_marker = device->get_annotations().get_markers().count() > 0;
    _rows.layout(visible, has_marker, height(), _geometry.v_offset);

    // The four lists run parallel to the element list, so every branch below must append exactly
    // one entry to each, hidden elements included. In _row_index, -2 marks a hidden element and -1
    // the grabbed one.
    _row_index.clear();
    _row_halves.clear();
    _row_measures.clear();
    _row_units.clear();
    int position = 0;
    int measures_above = 0;
    int units_above = 0;
    // The first unit of an analog row is part of the row pitch; a size of 3 adds 2 trace heights.
    auto extra_units = [device](const Element& element) {
        return element.is_vac() ? device->get_vac_manager().get_size(element.get_id()) - 1 : 0;
    };
    // A grabbed element opens a gap above the first row whose middle lies
    // below the grabbed row's top; it will be dropped there.
    const bool grabbed = _press_element.get_id() != no_id;
    const int grabbed_top = _mouse_y - _drag_grab_dy;
    // Stays empty when nothing is grabbed or when the grabbed row lies below the middle of every
    // other row.
    _drop_element = Element();
    bool drop_found = false;
    for (const Element& element : elements) {
        if (!element.is_visible()) {
            _row_index.append(-2);
            _row_halves.append(0);
            _row_measures.append(0);
            _row_units.append(0);
            continue;
        }
        if (element == _press_element) {
            _row_index.append(-1);
            _row_halves.append(0);
            _row_measures.append(0);
            _row_units.append(0);
            continue;
        }
        if (grabbed && !drop_found) {
            const int top = _rows.row_margin + 50 + position * _rows.row_pitch +
                            units_above * _rows.trace_height + measures_above * 15 -
                            static_cast<int>(_geometry.v_offset);
            const int row_height = _rows.row_pitch + extra_units(element) * _rows.trace_height +
                                   15 * ui->get_measure_rows(element);
            if (grabbed_top < top + row_height / 2) {
                drop_found = true;
                _drop_element = element;
                // Skipping one position leaves the gap. With rows A, B and C, B grabbed and held
                // above the middle of A, A gets position 1 and C position 2, while 0 stays free.
                // The grabbed row's measures and units are added too, so the gap is as high as the
                // row.
                ++position;
                measures_above += ui->get_measure_rows(_press_element);
                units_above += extra_units(_press_element);
            }
        }
        _row_index.append(position);
        _row_halves.append(0);
        _row_measures.append(measures_above);
        _row_units.append(units_above);
        ++position;
        measures_above += ui->get_measure_rows(element);
        units_above += extra_units(element);
    }
}
