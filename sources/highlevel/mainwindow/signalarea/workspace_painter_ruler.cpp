// Time ruler pass: the scale of the horizontal axis in the 50-pixel band at
// the top, the vertical grid lines below it, and the tick under the pointer
// that the signal-overlay editor snaps to.

#include "highlevel/mainwindow/signalarea/workspace_painter.h"

#include "features/trs/manager.h"
#include "global/app_settings.h"
#include "global/textformat/textformat.h"
#include "highlevel/workspace/overlay_manager.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"

#include <QGuiApplication>
#include <QPainter>

#include <cmath>

namespace {

// Draws the horizontal scale and grid of the signal view and finds the sample the pointer snaps
// to. paintTimeRuler turns either a custom grid size or a step chosen by rulerStepIndex into a
// tick spacing in pixels, then walks the tick numbers rightwards until they leave the view.
// Drawing and hit-testing share that walk, so both use the same positions; the outcome goes to
// _edit_snap, where -1 means no snap. The unit tables label minor ticks and are indexed like
// _ruler_steps, so a change to those steps must be matched here.
struct ruler_unit
{
    const char* unit;
    double factor; // negative: the step itself
};

// Unit and label factor of the minor ticks by step index.
ruler_unit time_unit(int idx)
{
    static const ruler_unit units[] = {
        {" ns", 1.0}, {" ns", 10.0}, {" \u00b5s", 0.1}, {" \u00b5s", 1.0}, {" \u00b5s", 10.0}, {" ms", 0.1},
        {" ms", 1.0}, {" ms", 10.0}, {" s", 0.1},       {" s", 1.0},       {" s", 10.0},       {" s", 100.0}};
    // Index 2 has the factor 0.1, so its third minor tick reads "+0.3 µs". Past the table the
    // negative factor makes minorTickLabel multiply by the step itself.
    return idx < 12 ? units[idx] : ruler_unit{" s", -1.0};
}

ruler_unit state_unit(int idx)
{
    static const char* const names[] = {" Sa", " kSa", " MSa", " GSa", " TSa", " PSa"};
    if (idx >= 17) {
        return {" PSa", -1.0};
    }
    static const double factors[] = {0.1, 1.0, 10.0};
    if (idx < 2) {
        return {names[0], idx == 0 ? 1.0 : 10.0};
    }
    // From index 2 on, each unit covers three steps: index 6 gives name 2 and factor 1, so 1 MSa
    // per tick. Index 16 reaches the last name, which is why larger ones must return earlier.
    return {names[(idx - 2) / 3 + 1], factors[(idx - 2) % 3]};
}

QString ruler_text(const ruler_unit& unit)
{
    return QString::fromUtf8(unit.unit);
}

} // namespace

QString WorkspacePainter::minorTickLabel(bool state_mode, int idx, qint64 k, double step)
{
    const ruler_unit unit = state_mode ? state_unit(idx) : time_unit(idx);
    const double factor = unit.factor < 0 ? step : unit.factor;
    // Minor labels count from the major tick before them: tick 23 shows three steps, not 23. The
    // count must not be negative, which paintTimeRuler ensures by starting at 0 or above.
    const double value = static_cast<double>(k % 10) * factor;
    return QStringLiteral("+") + QString::number(value, 'g', 6) + ruler_text(unit);
}

// The scan does not stop at a match, so the last step whose scale_600 exceeds the current scale
// wins. With no match the result is 0, and it is 0 for an empty table too, so the caller must rule
// that out before indexing.
int WorkspacePainter::rulerStepIndex() const
{
    int idx = 0;
    for (int i = 0; i < static_cast<int>(_ruler_steps.size()); ++i) {
        if (_geometry.scale < _ruler_steps[static_cast<std::size_t>(i)].scale_600) {
            idx = i;
        }
    }
    return idx;
}

void WorkspacePainter::paintTimeRuler(QPainter& painter)
{
    if (!_workspace) {
        return;
    }
    AppSettings* settings = AppSettings::global();
    if (settings && !settings->getWaveformsSet().v_grid) {
        return;
    }
    if (_ruler_steps.empty()) {
        rebuildRulerSteps();
    }
    if (_ruler_steps.empty()) {
        return;
    }
    Workspace_device* device = _workspace->get_device();
    const Overlay_manager::grid_settings grid = device->get_trs_editor().get_grid();
    const bool state_mode = device->get_external_clock_mode();
    // In state mode the axis counts samples, so a period of 1 lets the same formulas serve both
    // modes.
    const double period = state_mode ? 1.0 : device->get_trs_manager().get_sampling_period();
    painter.setFont(_font_12b);

    const int idx = rulerStepIndex();
    const ruler_step& step = _ruler_steps[static_cast<std::size_t>(idx)];
    const bool custom = grid.grid_mode == Overlay_manager::grid_custom;
    // Tick spacing in pixels: a custom grid of 100 samples at scale 0.5 gives 50.
    const double d = custom ? static_cast<double>(grid.grid_size) * _geometry.scale
                            : step.samples_per_px_full * _geometry.scale * width();
    // Ticks closer than this are not drawn. The limit also keeps the open-ended loops below
    // finite, as every tick must move x to the right.
    if (d < (custom ? 20.0 : 1.0)) {
        _edit_snap = -1;
        return;
    }

    // The first tick at or right of the legend keeps its absolute number.
    const double origin = static_cast<double>(_geometry.legend_width + _geometry.offset);
    qint64 k0 = 0;
    if (_geometry.offset < -_geometry.legend_width) {
        // With a legend of 100, an offset of -1100 and a spacing of 50, k0 is 20 and that tick
        // falls on x = 0. Skipping the earlier ticks keeps the work bound to the visible width
        // however far the view is scrolled.
        k0 = static_cast<qint64>((-_geometry.legend_width - _geometry.offset) / d);
    }
    // Each position is computed from the tick number rather than by adding d repeatedly, so
    // rounding errors do not build up across the view.
    auto tick_x = [&](qint64 k) { return ViewGeometry::round_half_up(static_cast<double>(k) * d + origin); };
    if (tick_x(k0) > width()) {
        _edit_snap = -1;
        return;
    }

    const int h = height();
    const QPoint mouse(_mouse_x, _mouse_y);
    bool found = false;
    qint64 snap = -1;

    if (custom) {
        QColor line = _accent_color;
        line.setAlpha(50);
        QColor mark = _accent_color;
        mark.setAlpha(200);
        const qint64 size = static_cast<qint64>(grid.grid_size);
        for (qint64 k = k0;; ++k) {
            const int x = static_cast<int>(tick_x(k));
            if (x > width()) {
                break;
            }
            painter.setPen(QPen(QBrush(line), 1));
            if (grid.show_grid) {
                painter.drawLine(x, 45, x, h - 15);
            }
            painter.setPen(mark);
            painter.drawPolygon(QPolygon({QPoint(x - 5, 40), QPoint(x + 5, 40), QPoint(x, 45)}));
            // Only the first tick right of the legend, or tick 0, shows its absolute time. With a
            // legend of 100 and ticks at 60, 110 and 160, that is the one at 110; the others show
            // the grid size as an increment if there is room for the 60-pixel text box.
            if ((x - d <= _geometry.legend_width || k < 1) && x > _geometry.legend_width) {
                painter.drawText(
                    QRect(QPoint(x - 50, 20), QPoint(x + 49, 39)), Qt::AlignCenter,
                    TextFormat::formatTime(static_cast<double>(size * k) * period, 0, 'f', -1, false));
            } else if (d > 60) {
                painter.drawText(
                    QRect(QPoint(x - 30, 20), QPoint(x + 29, 39)), Qt::AlignCenter,
                    QStringLiteral("+") +
                        TextFormat::formatTime(static_cast<double>(size) * period, 0, 'g', -1, true));
            }
            // The zones are 30 pixels wide and may overlap at small spacings; the leftmost tick
            // then wins.
            if (!found && QRect(QPoint(x - 15, 45), QPoint(x + 14, h + 29)).contains(mouse)) {
                found = true;
                snap = size * k;
            }
        }
    } else {
        // Hiding the grid in automatic mode suppresses only the drawing; the hit tests below still
        // run, so snapping works without visible marks.
        const bool marks = !(grid.grid_mode == Overlay_manager::grid_auto && !grid.show_grid);
        const QColor c = _bg_color.lightness() <= 127 ? QColor(255, 255, 255) : QColor(120, 120, 120);
        auto with_alpha = [&c](int alpha) {
            QColor out = c;
            out.setAlpha(alpha);
            return out;
        };
        const QColor sub_colour = mixColors(_accent_color, _bg_color, 1, 1, 255);
        // The sample under tick k plus a fraction of a step.
        auto snap_of = [&](qint64 k, double fraction) {
            const double at = (static_cast<double>(k) + fraction) * step.step;
            // On a time axis this is the first sample after the tick: 3.5 s at a period of 0.25 s
            // gives 14 + 1 = 15. In state mode the step is already in samples.
            return state_mode ? static_cast<qint64>(at) : static_cast<qint64>(at / period) + 1;
        };
        for (qint64 k = k0;; ++k) {
            const int x = static_cast<int>(tick_x(k));
            if (x > width()) {
                break;
            }
            const bool major = k % 10 == 0;
            if (marks && major) {
                painter.setPen(QPen(with_alpha(230), 1));
                painter.drawLine(x, 12, x, h - 15);
                painter.setBrush(c);
                painter.setRenderHint(QPainter::Antialiasing, true);
                painter.drawPolygon(QPolygon({QPoint(x - 3, 5), QPoint(x - 3, 20), QPoint(x + 4, 12)}));
                painter.setRenderHint(QPainter::Antialiasing, false);
                painter.setPen(c);
                const QString label =
                    state_mode ? TextFormat::formatSamples(
                                     static_cast<qint64>(static_cast<double>(k) * step.step), -1)
                               : TextFormat::formatTime(static_cast<double>(k) * step.step, 0, 'f', -1, true);
                painter.drawText(QRect(QPoint(x + 10, 5), QPoint(x + 109, 19)),
                                 Qt::AlignLeft | Qt::AlignVCenter, label);
            } else if (marks) {
                painter.setPen(QPen(with_alpha(50), 1));
                painter.setBrush(with_alpha(50));
                painter.drawLine(x, 45, x, h - 15);
                painter.drawPolygon(QPolygon({QPoint(x - 5, 40), QPoint(x + 5, 40), QPoint(x, 45)}));
                painter.setPen(with_alpha(200));
                painter.drawText(QRect(QPoint(x - 25, 20), QPoint(x + 24, 39)), Qt::AlignCenter,
                                 minorTickLabel(state_mode, idx, k, step.step));
            }
            if (!found) {
                const QRect hit = major ? QRect(QPoint(x - 15, 12), QPoint(x + 14, h - 4))
                                        : QRect(QPoint(x - 15, 45), QPoint(x + 14, h + 29));
                if (hit.contains(mouse)) {
                    found = true;
                    snap = snap_of(k, 0);
                }
            }
            if (d > 100) {
                painter.setPen(QPen(sub_colour, 1));
                for (int j = 1; j <= 9; ++j) {
                    const int xj = static_cast<int>(static_cast<float>(j) * static_cast<float>(d / 10) +
                                                    static_cast<float>(x));
                    if (marks) {
                        painter.drawLine(xj, j == 5 ? 35 : 40, xj, 45);
                    }
                    // Tenths are snap targets only if a tenth of the step is longer than one
                    // sample period; otherwise neighbouring tenths could not be told apart by
                    // sample.
                    if (!found && period < step.step / 10 &&
                        QRect(QPoint(xj - 10, 45), QPoint(xj + 9, h + 29)).contains(mouse)) {
                        found = true;
                        snap = snap_of(k, j / 10.0);
                    }
                }
            }
        }
        // Shapes painted later would otherwise be filled with the tick colour.
        painter.setBrush(Qt::NoBrush);
    }
    // Holding Alt turns snapping off. The key state is queried at paint time, so a change of the
    // key takes effect with the next paint.
    const bool alt = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier);
    _edit_snap = found && !alt ? snap : -1;
}
