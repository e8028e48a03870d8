/*
 * Holds the offset and scale that map samples to pixels and animates both. A request such as
 * move() or zoom() only records a start, a target and a phase and starts the timer; step_move()
 * and step_zoom() then advance the phase by one step per call and write the eased value. Paging,
 * row moves and zooms end by calling the rubber band, which brings a view left out of bounds back
 * after a pause. Inputs such as width, samples and scale must be current before a request, since
 * targets are computed from them at once.
 */
#include "highlevel/mainwindow/signalarea/view_geometry.h"

#include <QElapsedTimer>

#include <algorithm>

#include <cmath>
#include <cstdlib>
#include <utility>

namespace {

constexpr double view_pi = 3.14159265358979323846;
constexpr double phase_start = view_pi / 2;
constexpr double phase_half = view_pi;
constexpr double phase_end = 3 * view_pi / 2;
// Eight steps lead from pi/2 to 3 pi/2, over which (1 - sin) / 2 rises from 0 to 1, slow at both
// ends.
constexpr double phase_step = view_pi / 8;
// Eight additions of pi/8 may fall a hair short of 3 pi/2.
constexpr double phase_epsilon = 1e-9;

qint64 monotonic_ms()
{
    // Started by the first call, so only differences between two readings mean anything.
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

} // namespace

ViewGeometry::ViewGeometry() : ViewGeometry(hooks{}) {}

ViewGeometry::ViewGeometry(hooks h) : hooks_(std::move(h)) {}

qint64 ViewGeometry::round_half_up(double v)
{
    // floor, not a plain cast, which truncates toward zero: -1.2 gives -1, where a cast of -0.7
    // would give 0.
    return static_cast<qint64>(std::floor(v + 0.5));
}

qint64 ViewGeometry::x_to_sample(qint64 x) const
{
    // The offset is negative once the view is scrolled. With legend 130, offset -100 and scale 2,
    // x 131 gives 50.5 and so sample 51. The result is not clamped to the capture.
    return static_cast<qint64>(std::floor(static_cast<double>(x - legend_width - offset) / scale + 0.5));
}

double ViewGeometry::x_to_sample_f(qint64 x) const
{
    return static_cast<double>(x - legend_width - offset) / scale;
}

qint64 ViewGeometry::sample_to_x(qint64 sample) const
{
    return round_half_up(static_cast<double>(sample) * scale) + legend_width + offset;
}

bool ViewGeometry::fits() const
{
    return static_cast<qint64>(static_cast<double>(samples) * scale) < trace_width() - 20;
}

void ViewGeometry::mark_modified() const
{
    if (hooks_.modified) {
        hooks_.modified();
    }
}

void ViewGeometry::start_timer() const
{
    if (hooks_.start_timer) {
        hooks_.start_timer();
    }
}

qint64 ViewGeometry::now_ms() const
{
    return hooks_.clock_ms ? hooks_.clock_ms() : monotonic_ms();
}

bool ViewGeometry::advance(double& phase)
{
    if (phase >= phase_end - phase_epsilon) {
        return false;
    }
    phase += phase_step;
    // Snapping to the exact end lets eased() return the target itself; callers truncate its
    // result, so a hair less would lose a pixel.
    if (phase > phase_end - phase_epsilon) {
        phase = phase_end;
    }
    return true;
}

double ViewGeometry::eased(double from, double to, double phase)
{
    if (phase >= phase_end) {
        return to;
    }
    return from + (to - from) * (1 - std::sin(phase)) / 2;
}

void ViewGeometry::clamp_v_offset()
{
    const qint64 top = std::max<qint64>(0, content_height - rows_height);
    v_offset = std::clamp<qint64>(v_offset, 0, top);
}

void ViewGeometry::start_move_anim(int kind)
{
    move_anim = kind;
    // step_move() measures the rubber band's pause from this time.
    if (kind == move_rubber_band || kind == move_after_drag) {
        anim_started_ms = now_ms();
    }
    start_timer();
}

void ViewGeometry::move(int kind, qint64 amount)
{
    if (!bound) {
        return;
    }
    if (samples < 0 || frozen()) {
        move_anim = move_none;
        return;
    }
    const int t = trace_width();
    const qint64 page = alt ? t / 6 : t - 50;
    // An amount of 120 is a whole page: a trace area of 870 pages by 820 pixels, and an amount of
    // 60 by 410. The sign is dropped, as the kind gives the direction.
    const qint64 step = page * std::llabs(amount) / 120;
    const qint64 capture_px = round_half_up(static_cast<double>(samples) * scale);
    switch (kind) {
    case move_rubber_band:
        h_anim_from = offset;
        h_anim_phase = phase_start;
        // A long capture needs no move while its end reaches to within 20 pixels of the right
        // edge. Otherwise its end is brought there: a trace area of 800 and a capture of 1000
        // pixels give the target -220.
        if (offset <= 10 && !fits()) {
            if (capture_px + legend_width + offset >= width - 20) {
                move_anim = move_none;
                return;
            }
            h_anim_to = t - capture_px - 20;
        } else {
            h_anim_to = 10;
        }
        start_move_anim(move_rubber_band);
        break;
    case move_after_drag:
        start_move_anim(move_after_drag);
        break;
    case move_page_later:
    case move_page_earlier:
        mark_modified();
        h_anim_from = offset;
        // A repeat of the running move keeps its phase, so repeated requests do not ease in afresh
        // each time.
        if (kind != move_anim) {
            h_anim_phase = phase_start;
        }
        h_anim_to = kind == move_page_later ? offset - step : offset + step;
        start_move_anim(kind);
        break;
    case move_row_up:
    case move_row_down: {
        mark_modified();
        v_anim_from = v_offset;
        if (kind != move_anim) {
            v_anim_phase = phase_start;
        }
        const qint64 top = std::max<qint64>(0, content_height - rows_height);
        v_anim_to =
            std::clamp<qint64>(kind == move_row_up ? v_offset - row_pitch : v_offset + row_pitch, 0, top);
        start_move_anim(kind);
        break;
    }
    case move_centre:
        // Here the amount is the target offset itself, not a share of a page.
        h_anim_to = amount;
        h_anim_from = offset;
        h_anim_phase = phase_start;
        move_anim = move_centre;
        start_timer();
        break;
    default:
        break;
    }
}

void ViewGeometry::centre_on(qint64 sample)
{
    // Sample 1000 at scale 0.5 in a trace area of 800 gives -500 + 400 = -100, which puts it 400
    // pixels right of the legend.
    move(move_centre, static_cast<qint64>(-static_cast<double>(sample) * scale) +
                          static_cast<qint64>(trace_width() * 0.5));
}

void ViewGeometry::move_to_begin(qint64 sample)
{
    if (!bound || samples <= 0) {
        return;
    }
    sample = sample < 0 ? 0 : (sample > samples ? samples - 1 : sample);
    h_anim_from = offset;
    h_anim_phase = phase_start;
    h_anim_to = 20 - round_half_up(static_cast<double>(sample) * scale);
    // Using a page kind makes step_move() apply the page bounds on the way; going through move()
    // would replace the target with a page step.
    start_move_anim(offset > h_anim_to ? move_page_later : move_page_earlier);
}

void ViewGeometry::move_to_end(qint64 sample)
{
    if (!bound || samples <= 0) {
        return;
    }
    sample = sample < 0 ? 0 : (sample > samples ? samples - 1 : sample);
    h_anim_from = offset;
    h_anim_phase = phase_start;
    h_anim_to = trace_width() - round_half_up(static_cast<double>(sample) * scale) - 20;
    start_move_anim(offset > h_anim_to ? move_page_later : move_page_earlier);
}

void ViewGeometry::step_move()
{
    switch (move_anim) {
    case move_rubber_band:
        // While it waits, move_anim stays set, so animating() holds true and the timer goes on.
        if (now_ms() - anim_started_ms <= 499) {
            return;
        }
        [[fallthrough]];
    case move_centre:
        if (advance(h_anim_phase)) {
            offset = static_cast<qint64>(eased(h_anim_from, h_anim_to, h_anim_phase));
        } else {
            move_anim = move_none;
        }
        break;
    case move_after_drag:
        move(move_rubber_band, 120);
        break;
    case move_page_later:
    case move_page_earlier: {
        if (advance(h_anim_phase)) {
            offset = static_cast<qint64>(eased(h_anim_from, h_anim_to, h_anim_phase));
        } else {
            move(move_rubber_band, 120);
        }
        const double capture = static_cast<double>(samples) * scale;
        // Bounds are checked at each step, so a page stops at the edge instead of overshooting.
        // The rubber band called then finds a long capture in bounds and ends the move.
        if (offset > 10 || fits()) {
            offset = 10;
            move(move_rubber_band, 120);
        } else if (trace_width() - 20 - capture > static_cast<double>(offset)) {
            offset = trace_width() - 20 - static_cast<qint64>(capture);
            move(move_rubber_band, 120);
        }
        break;
    }
    case move_row_up:
    case move_row_down: {
        if (advance(v_anim_phase)) {
            v_offset = static_cast<qint64>(eased(v_anim_from, v_anim_to, v_anim_phase));
        } else {
            move(move_rubber_band, 120);
        }
        const qint64 before = v_offset;
        clamp_v_offset();
        // move() clamped the target already, so this acts when the rows area or the content has
        // changed since.
        if (before != v_offset) {
            move(move_rubber_band, 120);
        }
        break;
    }
    default:
        break;
    }
}

void ViewGeometry::zoom(int direction, qint64 x, qint64 delta)
{
    if (!bound) {
        return;
    }
    if (samples < 1 || frozen()) {
        zoom_anim = zoom_stop;
        zoom_phase = phase_start;
        move(move_rubber_band, 120);
        return;
    }
    if (direction == zoom_stop) {
        zoom_phase = phase_start;
        move(move_rubber_band, 120);
        zoom_anim = zoom_stop;
        return;
    }
    if (direction != zoom_in && direction != zoom_out) {
        zoom_anim = direction;
        return;
    }
    mark_modified();
    zoom_from = scale;
    // A repeat in the running direction starts halfway along the curve, four steps from its end,
    // so continued zooming keeps its pace.
    zoom_phase = direction == zoom_anim ? phase_half : phase_start;
    const double amount = delta == 0 ? 120.0 : static_cast<double>(std::llabs(delta));
    // A delta of 120, or 0, gives a factor of 2, or 1.1 with Alt; 60 gives 1.5.
    const double factor = alt ? 1 + amount * 0.1 / 120 : 1 + amount / 120;
    zoom_to = direction == zoom_in ? scale * factor : scale / factor;
    // The anchor's pixels are taken at the old scale, before step_zoom() changes it.
    zoom_anchor = x_to_sample(x);
    zoom_anchor_f = x_to_sample_f(x);
    zoom_anchor_x = sample_to_x(zoom_anchor);
    zoom_anchor_x2 = sample_to_x(zoom_anchor + 1);
    // The marker replaces the anchor sample but not the pixel measured above, so the zoom draws
    // the marker to that pixel.
    if (hover_marker_sample != -1) {
        zoom_anchor = hover_marker_sample;
        zoom_anchor_f = static_cast<double>(hover_marker_sample);
    }
    zoom_anim = direction;
    move_anim = move_none;
    start_timer();
}

void ViewGeometry::step_zoom()
{
    if (zoom_anim != zoom_in && zoom_anim != zoom_out) {
        return;
    }
    // One sample may grow to about a fifth of the trace area, the same limit as in fit_between().
    if (zoom_anim == zoom_in && scale > trace_width() / 5.0) {
        zoom(zoom_stop, 0, 120);
        return;
    }
    if (zoom_anim == zoom_out && scale * static_cast<double>(samples) < static_cast<double>(width / 4)) {
        zoom(zoom_stop, 0, 120);
        return;
    }
    if (!advance(zoom_phase)) {
        zoom(zoom_stop, 0, 120);
        return;
    }
    scale = eased(zoom_from, zoom_to, zoom_phase);
    if (zoom_anchor_f > 0) {
        // Solves sample_to_x() for the offset that keeps the anchor on its pixel: sample 100 at x
        // 330 with legend 130 needs offset 0 at scale 2 and -200 at scale 4.
        offset = zoom_anchor_x - (round_half_up(static_cast<double>(zoom_anchor) * scale) + legend_width);
        if (mouse_x > zoom_anchor_x + 30) {
            const qint64 next_x =
                round_half_up(static_cast<double>(zoom_anchor + 1) * scale) + legend_width + offset;
            offset -= (next_x - zoom_anchor_x2) / 2;
        }
    }
}

bool ViewGeometry::fit_to_screen()
{
    if (!bound || samples < 1 || frozen()) {
        return false;
    }
    mark_modified();
    return need_fit_to_screen(static_cast<quint64>(samples));
}

bool ViewGeometry::need_fit_to_screen(quint64 nb_samples)
{
    // A count of 0 has no scale that shows it.
    if (frozen() || nb_samples == 0) {
        return false;
    }
    offset = 10;
    const int margin = content_height > rows_height ? 20 : 10;
    // A trace area of 800 with margin 10 leaves 780 pixels, so 1000 samples get scale 0.78.
    scale = static_cast<double>(trace_width() - 10 - margin) / static_cast<double>(nb_samples);
    return true;
}

bool ViewGeometry::fit_between(qint64 sample1, qint64 sample2)
{
    if (!bound) {
        return false;
    }
    const qint64 low = std::min(sample1, sample2);
    const qint64 high = std::max(sample1, sample2);
    const double s = static_cast<double>(trace_width() - 20) / static_cast<double>(high - low);
    // Equal samples give an infinite scale, which fails this test.
    if (!(s <= trace_width() / 5.0)) {
        return false;
    }
    scale = s;
    // Samples 1000 and 2000 in a trace area of 800 give scale 0.78 and offset -770, placing them
    // at 10 and 790.
    offset = 10 - static_cast<qint64>(static_cast<double>(low) * s);
    return true;
}

void ViewGeometry::restore_offset(qint64 saved_offset)
{
    // Needs the scale, samples and width set beforehand, as the bounds come from them.
    offset = saved_offset;
    const double capture = static_cast<double>(samples) * scale;
    if (offset >= 11 || fits()) {
        offset = 10;
    } else if (static_cast<double>(offset) + capture < trace_width() - 10) {
        offset = trace_width() - 10 - static_cast<qint64>(capture);
    }
}

void ViewGeometry::reset_animations()
{
    // Offset and scale stay where the interrupted animation had brought them.
    move_anim = move_none;
    zoom_anim = zoom_stop;
    zoom_phase = phase_start;
}
