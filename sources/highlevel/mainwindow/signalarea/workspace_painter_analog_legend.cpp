// Legend cell of a virtual analog channel: colour bar with its default name,
// hide button, label and unit, scale kind, size grip, zoom handles and the
// vertical scroll bar of the trace.

#include "highlevel/mainwindow/signalarea/workspace_painter.h"

#include "features/extended_channels/vac_manager.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_colors.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_ui.h"
#include "vel_widgets/controls/vel_lineedit.h"

#include <QPainter>

#include <algorithm>

// While the size grip is dragged, the row takes the preview size that paintAnalogLegend works out
// from the pointer; the manager's stored size is left alone until then.
int WorkspacePainter::vacDisplaySize(quint64 id) const
{
    if (id == _vac_resize_id && _geometry.mode == 2 && _vac_resize_size >= 1) {
        return _vac_resize_size;
    }
    return _workspace->get_device()->get_vac_manager().get_size(static_cast<vac::unique_id>(id));
}

// Painting doubles as hit testing: hover state is set along the way, and a later, more specific
// zone replaces an earlier one. The row edges must be set afresh before each call, as they are
// widened by 3 pixels and stored back for paintAnalogScrollBar; a second call on the same values
// would widen them again.
void WorkspacePainter::paintAnalogLegend(const Element& element, quint64 id, QPainter& painter)
{
    if (id == no_id) {
        return;
    }
    const int top = _row_top - 3;
    const int bottom = _row_bottom + 3;
    _row_top = top;
    _row_bottom = bottom;
    if (bottom < 50 || top > height() - _rows.bottom_height) {
        return;
    }
    _row_middle = top + _rows.trace_height / 2;
    Workspace_colors* colors = _workspace->get_colors();
    Workspace_UI* ui = _workspace->get_ui();
    vac::manager& analog = _workspace->get_device()->get_vac_manager();
    const auto key = static_cast<vac::unique_id>(id);
    _element_color = colors->get_element_color(element);
    const int lw = _geometry.legend_width;
    const QPoint mouse(_mouse_x, _mouse_y);

    const QRect cell(QPoint(21, top), QPoint(lw, bottom));
    const bool in_cell = cell.contains(mouse);
    // Clears the channel and bus hover too, so the pointer is not reported over two kinds of row
    // at once.
    auto hover_here = [&] {
        _hover_element = element;
        _hover_vac = id;
        _hover_channel = _hover_bus = no_id;
    };
    QColor fill = mixColors(_accent_color, _bg_color, 1, 4, 255);
    if (in_cell) {
        hover_here();
        _hover_zone = hover_legend_cell;
        fill = mixColors(_accent_color, _bg_color, 1, 3, 255);
        // Follows the pointer until an element is pressed, then stays fixed, which preserves the
        // distance between the row's top and the point where it was grabbed.
        if (_press_element.get_id() == no_id) {
            _drag_grab_dy = _mouse_y - top;
        }
    }
    painter.setPen(Qt::NoPen);
    painter.fillRect(cell, fill);

    const QRect bar(QPoint(5, top), QPoint(17, bottom));
    painter.fillRect(bar, _element_color);
    paintLegendNameBar(painter, bar, ui->get_default_vac_label(id));
    const bool on_hide = paintLegendHideButton(painter, lw, top, mouse);
    // At any other legend width the cell ends with the bar and the hide button; label, grip, zoom
    // handles and scroll bar are neither drawn nor hit tested.
    if (lw != 130) {
        return;
    }

    const QRect label(QPoint(21, _row_middle - 8), QPoint(lw, _row_middle + 8));
    paintLegendLabel(painter, label, label.contains(mouse) && !on_hide,
                     _rename_vac != no_id && _rename_vac == _hover_vac, ui->get_vac_label(static_cast<int>(id)));
    const QColor text = withAlpha(_accent_color, 100);
    const QRect unit(QPoint(21, _row_middle + 8), QPoint(lw, _row_middle + 24));
    painter.drawText(unit, Qt::AlignCenter, fittedText(painter.font(), analog.get_unit(key), unit.width()));

    const bool log_scale = analog.get_log_scale(key);
    painter.setFont(_font_10b);
    painter.setBrush(text);
    painter.drawText(QRect(QPoint(21, bottom - 14), QPoint(lw - 15, bottom)), Qt::AlignLeft | Qt::AlignVCenter,
                     log_scale ? QStringLiteral("log10") : QStringLiteral("dec"));
    painter.setBrush(Qt::NoBrush);

    // The size grip: a hit area along the cell's bottom edge, held while its
    // drag (mode 2) runs.
    const bool resizing = _vac_resize_id == id && _geometry.mode == 2;
    const QRect grip(QPoint(11, bottom - 3), QPoint(lw + 3, bottom + 3));
    // A drag can start just on the four pixel rows where grip and cell overlap, but once it runs
    // the row keeps the hover even if the pointer leaves the cell.
    if ((in_cell || resizing) && (grip.contains(mouse) || resizing)) {
        hover_here();
        // Whole trace heights below the row's top: with a height of 20, a pointer 47 pixels down
        // gives size 2. The inner max prevents a division by zero.
        _vac_resize_size = std::clamp((_mouse_y - top) / std::max(1, _rows.trace_height), 1, 5);
        _hover_zone = hover_vac_size_grip;
    }

    const double scale = ui->get_vac_scale(key);
    // The same condition makes vacRange fail, so such a channel has all three handles disabled and
    // no scroll bar.
    const bool unusable = log_scale && analog.get_min(key) <= 0;
    struct handle
    {
        int right;
        int zone;
        const QIcon& icon;
        bool enabled;
    };
    // The boxes are 11 pixels wide with 5 pixel gaps, laid out from the right. Zooming in ends at
    // 1000 and zooming out at 1.
    const handle handles[] = {
        {lw - 5, hover_vac_zoom_in, _icon_vac_plus, !unusable && scale < 1000},
        {lw - 21, hover_vac_zoom_reset, _icon_vac_expand, !unusable},
        {lw - 37, hover_vac_zoom_out, _icon_vac_minus, !unusable && scale > 1.0},
    };
    for (const handle& h : handles) {
        const QRect box(QPoint(h.right - 10, bottom - 15), QPoint(h.right, bottom - 5));
        QIcon::Mode look = h.enabled ? QIcon::Normal : QIcon::Disabled;
        if (h.enabled && box.contains(mouse)) {
            look = QIcon::Selected;
            // Grip and handles do not overlap, but a running size drag can carry the pointer
            // across a handle and must keep its zone.
            if (_hover_zone != hover_vac_size_grip) {
                _hover_zone = h.zone;
            }
        }
        h.icon.paint(&painter, box, Qt::AlignCenter, look);
    }
    paintAnalogScrollBar(element, id, painter);
}

// Besides drawing, this applies a thumb drag: each repaint during the drag converts the pointer
// position into an offset and stores it. It relies on the row edges that paintAnalogLegend has
// widened.
void WorkspacePainter::paintAnalogScrollBar(const Element& /*element*/, quint64 id, QPainter& painter)
{
    const int top = _row_top;
    const int bottom = _row_bottom;
    if (id == no_id || bottom < 50 || top > height() - _rows.bottom_height) {
        return;
    }
    const int lw = _geometry.legend_width;
    const QRect track(QPoint(lw - 14, top + 19), QPoint(lw - 6, bottom - 19));
    const double length = track.height();
    double range = 0;
    // A row too short to leave room between the 19 pixel margins has no scroll bar.
    if (length <= 0 || !vacRange(id, range)) {
        return;
    }
    Workspace_UI* ui = _workspace->get_ui();
    const auto key = static_cast<vac::unique_id>(id);
    const double scale = ui->get_vac_scale(key);
    double offset = ui->get_vac_offset(key);
    const double visible = range / scale;
    const double thumb = scale > 1 ? length / scale : length;
    const double limit = range - visible;
    // The thumb's distance from the bottom of the track.
    auto position = [&](double o) {
        if (scale <= 1) {
            return range > 0 ? thumb * o / range : 0.0;
        }
        return limit > 0 ? (length - thumb) * o / limit : 0.0;
    };
    const double track_bottom = track.bottom();
    // Skipped while a scroll is under way, so the grab distance taken at its start stays fixed.
    if (track.contains(_mouse_x, _mouse_y) && _vac_scroll_id == -1) {
        const double p = position(offset);
        const double d = track_bottom - _mouse_y;
        if (d > p + thumb) {
            _analog_hover = analog_above_thumb;
            _vac_scroll_dy = 0;
        } else if (d >= p) {
            _analog_hover = analog_on_thumb;
            // Adding this to the pointer's y gives the thumb's centre. With the track bottom at
            // 200, the thumb 30 up and 25 long, a pointer at 165 gives -7, which puts the centre
            // at 158.
            _vac_scroll_dy = static_cast<qint64>(d - (p + thumb / 2));
        } else {
            _analog_hover = analog_below_thumb;
            _vac_scroll_dy = 0;
        }
    }
    if (_analog_drag == analog_drag_thumb && _vac_scroll_id == static_cast<qint64>(id)) {
        const double g = _mouse_y + static_cast<double>(_vac_scroll_dy);
        if (g <= track.top() + thumb / 2) {
            offset = limit;
        } else if (g >= track_bottom - thumb / 2) {
            offset = 0;
        } else if (length - thumb > 0) {
            // Inverse of position: a centre at 158 in that example gives 29.5 * 7.5 / 75 = 2.95,
            // close to the original 3 but for the rounding of the grab distance.
            offset = std::clamp((track_bottom - g - thumb / 2) * limit / (length - thumb), 0.0,
                                std::max(0.0, limit));
        }
        ui->set_vac_offset(key, offset);
    }
    painter.setPen(Qt::NoPen);
    painter.fillRect(track, withAlpha(_bg_color, 120));
    const QColor thumb_colour = withAlpha(_accent_color, 120);
    // Computed again after the drag, so the thumb is drawn at the new offset in the same repaint.
    const double p = position(offset);
    QRect drawn;
    // At high zoom the thumb would shrink to a few pixels, so a fixed ellipse with an 11 by 7 hit
    // area takes its place.
    if (thumb > 5) {
        const int h = static_cast<int>(thumb);
        // QRect's bottom is the last row inside it, hence the + 1; the clamp keeps rounding from
        // pushing the thumb off the track.
        const int y = std::clamp(static_cast<int>(track_bottom - p) - h + 1, track.top(), track.bottom() - h + 1);
        drawn = QRect(track.left(), y, track.width(), h);
        painter.fillRect(drawn, thumb_colour);
    } else {
        const int y = std::clamp(static_cast<int>(track_bottom - p), track.top(), track.bottom());
        const QPoint centre(track.center().x(), y);
        drawn = QRect(centre.x() - 5, y - 3, 11, 7);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setBrush(thumb_colour);
        painter.drawEllipse(centre, 5, 3);
        painter.setBrush(Qt::NoBrush);
        painter.setRenderHint(QPainter::Antialiasing, false);
    }
    _vac_thumb = drawn;
    // The ellipse is larger than the computed thumb, so a pointer near its rim may have been
    // sorted as above or below; what is drawn decides.
    if (drawn.contains(_mouse_x, _mouse_y)) {
        _analog_hover = analog_on_thumb;
    }
}
