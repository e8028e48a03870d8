// The pulse under the pointer on a channel row: its read-out for the status
// bar and the dimension lines the trace shows on it. Both come from the same
// spans of the channel's transitions at full resolution, so they give the
// same figures at every zoom and follow the view as it moves.

#include "highlevel/mainwindow/signalarea/workspace_painter.h"

#include "features/trs/manager.h"
#include "global/textformat/textformat.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"

#include <QPainter>

#include <algorithm>

namespace {

// Samples per display unit at which a cursor merges no transitions.
constexpr double full_resolution = 10.0;

} // namespace

WorkspacePainter::pulse_span WorkspacePainter::pulseAt(quint64 channel, qint64 sample)
{
    pulse_span pulse;
    if (sample < 0 || sample >= _available) {
        return pulse;
    }
    trs::iterator cursor = _workspace->get_device()->get_trs_manager().get_iterator(channel);
    cursor.reset(sample, full_resolution, 0);
    const trs::tr at = cursor.previous();
    ++_counters.iterator_answers;
    if (at.level > 1 || at.sample > sample) {
        return pulse;
    }
    // The segment must end on a transition inside the data: the last one
    // runs into the data's end and has no width of its own.
    const trs::tr end = cursor.next();
    ++_counters.iterator_answers;
    if (end.sample <= at.sample || end.sample > _available) {
        return pulse;
    }
    pulse.start = at.sample;
    pulse.end = end.sample;
    pulse.level = at.level;
    const trs::tr after = cursor.next();
    ++_counters.iterator_answers;
    if (end.level <= 1 && after.sample > end.sample && after.sample <= _available) {
        pulse.next_start = end.sample;
        pulse.next_end = after.sample;
        return pulse;
    }
    // The segment before it, unless that one begins with the capture.
    if (at.sample > 0) {
        cursor.reset(at.sample - 1, full_resolution, 0);
        const trs::tr before = cursor.previous();
        ++_counters.iterator_answers;
        if (before.level <= 1 && before.sample < at.sample && !before.first) {
            pulse.previous_start = before.sample;
            pulse.previous_end = at.sample;
        }
    }
    return pulse;
}

QString WorkspacePainter::spanText(qint64 samples) const
{
    Workspace_device* device = _workspace->get_device();
    if (device->get_external_clock_mode()) {
        return TextFormat::formatSamples(samples, -1);
    }
    return TextFormat::formatValue(
        static_cast<double>(samples) * device->get_trs_manager().get_sampling_period(), -1);
}

void WorkspacePainter::describePulse(const pulse_span& pulse)
{
    _cursor_hint.clear();
    if (pulse.start < 0) {
        return;
    }
    const bool high = pulse.level == 1;
    // The status bar shows the level of the segment under the pointer first.
    _cursor_hint.high_first = high;
    const qint64 own = pulse.end - pulse.start;
    const qint64 other = pulse.next_start >= 0       ? pulse.next_end - pulse.next_start
                         : pulse.previous_start >= 0 ? pulse.previous_end - pulse.previous_start
                                                     : 0;
    const QString own_text = spanText(own);
    const QString other_text = other > 0 ? spanText(other) : QString();
    const QString& high_text = high ? own_text : other_text;
    const QString& low_text = high ? other_text : own_text;
    if (!high_text.isEmpty()) {
        _cursor_hint.t_high = tr("T<SUB>H</SUB> = %1").arg(high_text);
    }
    if (!low_text.isEmpty()) {
        _cursor_hint.t_low = tr("T<SUB>L</SUB> = %1").arg(low_text);
    }
    if (other <= 0) {
        return;
    }
    const qint64 period = own + other;
    Workspace_device* device = _workspace->get_device();
    const double p = device->get_trs_manager().get_sampling_period();
    if (!device->get_external_clock_mode() && p > 0) {
        _cursor_hint.frequency =
            tr("F = %1").arg(TextFormat::formatFrequency(1.0 / (p * static_cast<double>(period)), 3));
    }
    const double high_part = static_cast<double>(high ? own : other);
    const double duty = std::min(100.0, high_part / static_cast<double>(period) * 100.0);
    _cursor_hint.duty = tr("D = %1").arg(duty, 0, 'f', 2);
}

void WorkspacePainter::paintDimensionLines(QPainter& painter, int x1, int x2, const QString& text)
{
    const int w = width();
    const int y = _row_bottom - (_row_bottom - _row_top) / 4;
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (x1 >= _geometry.legend_width) {
        painter.drawPolygon(QPolygon({QPoint(x1 + 6, y + 3), QPoint(x1, y), QPoint(x1 + 6, y - 3)}));
    }
    if (x2 < w) {
        painter.drawPolygon(QPolygon({QPoint(x2 - 6, y + 3), QPoint(x2, y), QPoint(x2 - 6, y - 3)}));
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setFont(_font_12c);
    const int text_width = painter.fontMetrics().horizontalAdvance(text);
    _counters.draw_calls += 3;
    if (text_width + 10 < x2 - x1) {
        painter.drawText(QRect(QPoint(x1, y - 5), QPoint(x2 - 1, y + 4)), Qt::AlignCenter, text);
        const int m = x1 + (x2 - x1) / 2;
        const int h = (text_width + 10) / 2;
        painter.drawLine(x1, y, m - h, y);
        painter.drawLine(m + h, y, x2, y);
    } else {
        painter.drawLine(x1, y, x2, y);
    }
}
