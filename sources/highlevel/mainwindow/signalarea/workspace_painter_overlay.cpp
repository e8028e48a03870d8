// The signal-overlay editor's layer on a channel row: the overlay drawn over
// the captured trace, the grab handles of the move tool with the preview of a
// moved transition, and the stroke being drawn, whose finished part is
// committed while the mouse is still held.

#include "highlevel/mainwindow/signalarea/workspace_painter.h"

#include "features/trs/manager.h"
#include "highlevel/workspace/overlay_manager.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"

#include <QPainter>

#include <algorithm>

namespace {

constexpr quint32 no_transition = 0xffffffffu;
constexpr int mode_drawing = 13;
constexpr int mode_moving = 14;

} // namespace

// Paints the overlay of one channel row and also runs the editing that depends on the row's
// position, so _row_top, _row_middle and _row_bottom must be set for this channel beforehand. The
// order matters: a stroke part is committed first, the stored entries are read after that, and the
// open stroke is drawn last, over them. The _edit_ members are shared by all rows, so the drawing
// compares them with channel.
void WorkspacePainter::paintOverlayEditor(const Element& /*element*/, quint64 channel, QPainter& painter)
{
    Workspace_device* device = _workspace->get_device();
    Overlay_manager& editor = device->get_trs_editor();
    const qint64 n = _available;
    if (!editor.is_enabled() || n <= 0) {
        return;
    }
    const std::vector<Overlay_manager::editor_ptr> editors = editor.get_editors();
    if (channel >= editors.size() || !editors[channel]) {
        return;
    }
    trs::editor::channel_slot& slot = *editors[channel];
    const Overlay_manager::grid_settings grid = editor.get_grid();
    // An _edit_snap of -1 stands for no snap point, and the cursor's own sample is used. The clamp
    // keeps edits within the capture.
    const qint64 c = grid.snap_to_grid && _edit_snap != -1 ? _edit_snap : _cursor_sample;
    const qint64 cs = std::clamp<qint64>(c, 0, n);
    const int mode = _geometry.mode;
    const int w = width();
    const int left_limit = _geometry.legend_width - 10;
    auto x_of = [&](qint64 sample) { return static_cast<int>(sample_to_x(sample)); };
    trs::manager& transitions = device->get_trs_manager();
    // The captured level of the channel at a sample.
    auto captured = [&](qint64 sample) {
        trs::iterator cursor = transitions.get_iterator(channel);
        cursor.reset(sample, 10, 0);
        ++_counters.iterator_answers;
        return cursor.previous().level;
    };

    // Stroke tracking: crossing the band around the middle line commits the
    // stroke so far and goes on at the other level.
    if (mode == mode_drawing && _edit_channel == channel) {
        const int h = (_row_bottom - _row_top) / 8;
        // The band is a dead zone. For a row from 100 to 180 with its middle at 140, h is 10: a
        // low stroke turns high above y = 130 and a high one turns low from y = 150 on, so small
        // movements around the middle do not toggle it.
        if ((!_edit_level && _mouse_y < _row_middle - h) || (_edit_level && _mouse_y >= _row_middle + h)) {
            const qint64 lo = std::min(_edit_start, cs);
            const qint64 hi = std::max(_edit_start, cs);
            _edit_end = hi;
            // A stroke may run leftwards, hence lo and hi; a crossing without sideways movement
            // has no length and stores nothing.
            if (hi - lo > 0) {
                slot.set_level(trs::editor::ovtrs{lo, static_cast<std::uint8_t>(_edit_level ? 1 : 0)},
                               hi - lo);
            }
            _edit_start = cs;
            _edit_level = _mouse_y < _row_middle;
        }
    } else if (mode != mode_drawing && _hover_bus == no_id && _hover_channel != no_id) {
        _edit_channel = _hover_channel;
        _edit_start = cs;
        if (_hover_channel == channel) {
            _edit_level = _mouse_y < _row_middle;
        }
    }

    QColor inverse(255 - _bg_color.red(), 255 - _bg_color.green(), 255 - _bg_color.blue(), 100);
    const QPen normal_pen(inverse, 4);
    inverse.setAlpha(200);
    const QPen highlight_pen(inverse, 4);
    const QColor band = mixColors(_bg_color, _element_color, 1, 9, 200);
    auto line_y = [&](std::uint8_t level) { return level == 1 ? _row_top : _row_bottom; };
    auto fill_band = [&](int x1, int x2) {
        painter.setPen(Qt::NoPen);
        painter.fillRect(QRect(QPoint(x1 + 2, _row_top - 2), QPoint(x2 - 3, _row_bottom + 1)), band);
    };
    // The mark of a transition: a vertical line for an edge, else a circle on
    // the level line.
    auto mark = [&](int x, bool edge, std::uint8_t level, bool hovered) {
        painter.setPen(hovered ? highlight_pen : normal_pen);
        painter.setBrush(Qt::NoBrush);
        ++_counters.draw_calls;
        if (edge) {
            painter.drawLine(x, _row_top, x, _row_bottom);
        } else if (level <= 1) {
            painter.drawEllipse(QPoint(x, line_y(level)), 3, 3);
        }
    };
    bool handle_hovered = false;
    const bool move_tool = editor.get_tool() == Overlay_manager::tool_move && mode == 0;
    // Grab-handle test of transition `index` drawn at x.
    auto handle = [&](quint32 index, int x, bool edge, std::uint8_t level) {
        // Without this test a move in progress could lose its transition to another handle. Where
        // two zones overlap, the later transition wins, as it overwrites the pick.
        if (!move_tool) {
            return;
        }
        const QRect zone =
            edge ? QRect(QPoint(x - 10, _row_top), QPoint(x + 9, _row_bottom - 1))
                 : QRect(QPoint(x - 15, line_y(level) - 15), QPoint(x + 14, line_y(level) + 14));
        if (zone.contains(_mouse_x, _mouse_y)) {
            handle_hovered = true;
            _edit_slot = channel;
            _edit_transition = index;
            if (_hover_zone == 0 || _hover_zone == hover_channel_row) {
                _hover_zone = hover_overlay_handle;
            }
        } else if (_edit_slot == channel && _edit_transition == index) {
            _edit_slot = no_id;
            _edit_transition = no_transition;
        }
    };

    const std::vector<trs::editor::ovtrs> entries = slot.get_overlay();
    const bool ctrl = keyboardModifiers().testFlag(Qt::ControlModifier);
    const bool moving_here = mode == mode_moving && _edit_slot == channel;
    // Where the moved transition would land, without changing the overlay.
    auto moved_to = [&](quint32 index) { return slot.move_transition(index, cs, false, ctrl); };
    // Entry i - 1 starts a segment and entry i ends it, so a single entry draws nothing.
    if (entries.size() >= 2) {
        qint64 shift = 0;
        bool at_end = false;
        int stop_x = 0;
        for (std::size_t i = 1; i < entries.size(); ++i) {
            const qint64 s = entries[i - 1].sample;
            const qint64 t = entries[i].sample;
            const std::uint8_t level = entries[i - 1].level;
            const std::uint8_t before = i == 1 ? captured(s) : entries[i - 2].level;
            int x1 = std::max(x_of(s + shift), left_limit);
            int x2 = std::min(x_of(t + shift), w);
            if (moving_here && _edit_transition == i - 1) {
                const qint64 m = moved_to(static_cast<quint32>(i - 1));
                x1 = std::max(x_of(m), left_limit);
                // With Ctrl the later transitions move along. For transitions at 100, 200 and 300,
                // moving the middle one to 230 gives a shift of 30, and the last is shown at 330.
                // Without Ctrl they keep their places.
                shift = ctrl ? m - s : 0;
                x2 = std::min(x_of(t + shift), w);
            } else if (moving_here && _edit_transition == i) {
                x2 = std::min(x_of(moved_to(static_cast<quint32>(i))), w);
            }
            if (x2 < 0) {
                continue;
            }
            // Here stop_x lies beyond the right edge, so the mark of the last transition falls
            // outside the view too.
            if (x1 > w) {
                stop_x = x1;
                break;
            }
            // The segment is cut at the end of the capture, and at_end keeps the last transition
            // from being drawn.
            if (x2 > x_of(n)) {
                x2 = x_of(n);
                at_end = true;
            }
            bool edge = false;
            std::uint8_t mark_level = level;
            if (level <= 1) {
                // The level is compared with the previous segment's, or with the captured one when
                // there is none. An overlay of 1 starting over a captured 0 is an edge and gets a
                // vertical line; over a captured 1 it gets a circle.
                edge = before == trs::level_none ? captured(s + shift) != level : before != level;
                fill_band(x1, x2);
                painter.setPen(normal_pen);
                painter.drawLine(x1, line_y(level), x2, line_y(level));
                _counters.draw_calls += 2;
            } else {
                // This segment draws no line of its own, so the mark shows how the previous
                // segment ends and sits on that segment's level line.
                edge = before <= 1 && captured(s + shift) != before;
                mark_level = before;
            }
            const auto index = static_cast<quint32>(i - 1);
            // A level-3 segment after another one has no line to hold its handle.
            if (level <= 1 || before <= 1) {
                handle(index, x_of(s + shift), edge, mark_level);
            }
            mark(x1, edge, mark_level, _edit_slot == channel && _edit_transition == index);
            stop_x = x2;
            if (at_end) {
                break;
            }
        }
        if (!at_end) {
            // The last transition, judged against the captured level there.
            const std::size_t last = entries.size() - 1;
            const qint64 sample = entries[last].sample;
            const std::uint8_t before =
                entries[last - 1].level <= 1 ? entries[last - 1].level : captured(sample);
            const std::uint8_t after = entries[last].level <= 1 ? entries[last].level : captured(sample);
            int x = stop_x;
            if (moving_here && _edit_transition == last) {
                x = std::min(x_of(moved_to(static_cast<quint32>(last))), w);
            }
            const bool edge = before != after;
            if (entries[last].level <= 1 || entries[last - 1].level <= 1) {
                handle(static_cast<quint32>(last), x, edge, after);
            }
            mark(x, edge, after, _edit_slot == channel && _edit_transition == last);
        }
    }
    // The handle test drops a pick only for a transition it looks at; this drops it also once the
    // mouse is over no channel row or over a bus. During a move the pick is kept, because the
    // preview needs it.
    if (mode != mode_moving && !handle_hovered && (_hover_channel == no_id || _hover_bus != no_id) &&
        _edit_slot == channel) {
        _edit_slot = no_id;
        _edit_transition = no_transition;
    }

    // The stroke being drawn.
    if (mode == mode_drawing && _edit_channel == channel) {
        const int xa = std::max(x_of(_edit_start), left_limit);
        const int xb = std::min(x_of(cs), w);
        const int lo = std::min(xa, xb);
        const int hi = std::max(xa, xb);
        fill_band(lo, hi);
        const std::uint8_t level = _edit_level ? 1 : 0;
        // The level just outside an end of the stroke.
        auto outside = [&](qint64 sample) {
            // The stored overlay decides where it reaches; at or before its first entry, or with
            // no entries, the captured trace does.
            const trs::editor::ovtrs nearest = slot.find_nearest(sample);
            const bool none_before =
                nearest.level == trs::level_none || entries.empty() || sample <= entries.front().sample;
            return none_before ? captured(sample) : nearest.level;
        };
        for (const auto& [sample, x] :
             {std::pair<qint64, int>{_edit_start, xa}, std::pair<qint64, int>{cs, xb}}) {
            // A high stroke over a low trace gets vertical lines at its ends; over a high trace it
            // gets circles, as nothing changes there.
            mark(x, outside(sample) != level, level, false);
        }
        painter.setPen(normal_pen);
        painter.drawLine(lo, line_y(level), hi, line_y(level));
    }
    // Leaves the painter with the trace pen instead of one of the overlay's for whatever is
    // painted next.
    painter.setPen(_trace_pen);
}
