// Hover aids drawn on a channel row: the device memory marks of a KT device
// (how much of the capture its memory and its pattern generator cover),
// drawn on its output channels as the legend marks them, and the
// edge-navigation arrows at both ends of the trace area.

#include "highlevel/mainwindow/signalarea/workspace_painter.h"

#include "features/trs/manager.h"
#include "global/textformat/textformat.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_ui.h"
#include "hw/kt/kt_config.h"

#include <QPainter>
#include <QPainterPath>

// Paints two hover aids on a channel row, taking the row's position from _row_top and _row_bottom,
// so the row must be placed before either method runs. The first turns the capture and generator
// depths of the device configuration into pixel bars and, when the pointer is over them, writes
// _tooltip. The second draws an arrow where the trace can still scroll and records it in
// _hover_zone. Both leave early for a row that belongs to a bus.
void WorkspacePainter::paintDeviceMemory(quint64 channel, quint64 bus, QPainter& painter)
{
    Workspace_device* device = _workspace->get_device();
    if (bus != no_id || device->get_type() != hw::device_t::kt ||
        static_cast<std::int64_t>(channel) >= device->get_channels_count() ||
        !_workspace->get_ui()->get_channels(Workspace_UI::outputs).contains(static_cast<trs::ich>(channel))) {
        return;
    }
    const kt::config config = device->get_kt_config();
    const auto capture = static_cast<qint64>(config.cap_depth);
    const auto generator = static_cast<qint64>(config.gen_depth);
    if (capture <= 0 && generator <= 0) {
        return;
    }
    const int w = width();
    // The bars start at sample 0, but no further left than the legend's edge, and end at the
    // view's right edge at the latest. The clamp runs in 64 bits before the cast, because a deep
    // memory at high zoom can lie beyond the range of int.
    const int x0 = static_cast<int>(std::max<qint64>(sample_to_x(0), _geometry.legend_width));
    const int xc = static_cast<int>(std::min<qint64>(sample_to_x(capture), w));
    const int xg = static_cast<int>(std::min<qint64>(sample_to_x(generator), w));
    const int xe = std::max(xg, xc);
    // QRect built from two points includes both corners, so the frame is 11 pixels high. The
    // capture bar takes 3 of them near the bottom and the generator bar 3 above it, with one pixel
    // between.
    const QRect frame(QPoint(x0, _row_bottom - 10), QPoint(xe, _row_bottom));
    painter.setPen(Qt::NoPen);
    if (frame.contains(_mouse_x, _mouse_y)) {
        // A clock of zero gives a period of 0 instead of a division by zero. With clk at 1000, a
        // capture depth of 5000 reads as 5.0.
        const double period = config.clk > 0 ? 1.0 / config.clk : 0.0;
        _tooltip = tr("Device memory:\n - Capture period: %1\n - Generator period: %2")
                       .arg(TextFormat::formatValue(static_cast<double>(capture) * period, -1),
                            TextFormat::formatValue(static_cast<double>(generator) * period, -1));
        painter.fillRect(frame, mixColors(_bg_color, _accent_color, 3, 2, 150));
    } else {
        painter.fillRect(frame, mixColors(_bg_color, _accent_color, 5, 1, 150));
    }
    if (capture > 0) {
        painter.fillRect(QRect(QPoint(x0, _row_bottom - 4), QPoint(xc, _row_bottom - 2)),
                         QColor(163, 217, 119));
    }
    if (generator > 0) {
        painter.fillRect(QRect(QPoint(x0, _row_bottom - 8), QPoint(xg, _row_bottom - 6)),
                         QColor(255, 143, 128));
    }
    _counters.draw_calls += 3;
}

void WorkspacePainter::paintEdgeArrows(quint64 channel, quint64 bus, QPainter& painter)
{
    if (_geometry.mode != 0 || channel != _hover_channel || bus != no_id) {
        return;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(mixColors(_accent_color, _bg_color, 2, 1, 100));
    const int y1 = _row_top - 3;
    const int y2 = _row_top + 2 + _rows.trace_height;
    const int my = (y1 + y2) / 2;
    const QPoint mouse(_mouse_x, _mouse_y);
    // A chevron cut out of a filled block, pointing the way `dir` gives.
    auto chevron = [&](int x1, int x2, int dir) {
        const int mx = (x1 + x2) / 2;
        QPainterPath path;
        path.addPolygon(QPolygonF(QPolygon(
            {QPoint(x1, y1), QPoint(x1, y2), QPoint(mx, y2), QPoint(mx + 10 * dir, my), QPoint(mx, y1)})));
        path.closeSubpath();
        path.addPolygon(QPolygonF(QPolygon({QPoint(x2, y1), QPoint(x2, y2), QPoint(mx - 10 * dir, y2),
                                            QPoint(mx, my), QPoint(mx - 10 * dir, y1)})));
        path.closeSubpath();
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.drawPath(path);
        painter.setRenderHint(QPainter::Antialiasing, false);
        ++_counters.draw_calls;
    };
    const int left = _geometry.legend_width;
    // The zone is 40 pixels wide, and the arrow appears only while samples remain before the first
    // one shown.
    if (QRect(QPoint(left, y1), QPoint(left + 39, y2)).contains(mouse) && _first_sample_f > 0.0) {
        chevron(left, left + 39, -1);
        _hover_zone = hover_arrow_left;
    }
    const int right = width() - 1;
    // This mirrors the left zone, ending at the last pixel column and needing samples past the
    // last one shown.
    if (QRect(QPoint(right - 39, y1), QPoint(right, y2)).contains(mouse) && _last_sample < _available) {
        chevron(right - 39, right, 1);
        _hover_zone = hover_arrow_right;
    }
    painter.setBrush(Qt::NoBrush);
}
