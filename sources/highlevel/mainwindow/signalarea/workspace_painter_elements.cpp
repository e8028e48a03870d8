// Element pass: the data row of every displayed element, and the logic trace
// of a channel drawn from its transitions.

#include "highlevel/mainwindow/signalarea/workspace_painter.h"

#include "features/trs/manager.h"
#include "global/app_settings.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_colors.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_ui.h"

#include <QPainter>
#include <QtDebug>

#include <algorithm>
#include <exception>

namespace {

// Returns a copy, or default values when there is no settings object.
WaveformsSet current_waveforms_set()
{
    AppSettings* settings = AppSettings::global();
    return settings ? settings->getWaveformsSet() : WaveformsSet();
}

} // namespace

// Needs the row lists and the visible range of paintBackground. Each element is placed by
// placeElementRow, which leaves the row in _row_top and _row_bottom, and is then painted by the
// method for its kind.
void WorkspacePainter::paintElementsData(QPainter& painter)
{
    if (!_workspace) {
        return;
    }
    // Channels not drawn in this paint keep -1, -1, so no row position from an earlier paint
    // survives.
    _channel_rows.assign(_iterators.size(), {-1, -1});
    _hover_dec_item_data.reset();
    const QList<Element> elements = _workspace->get_ui()->get_elements();
    // Last to first, so that the rows above overlap the ones below them.
    for (auto it = elements.crbegin(); it != elements.crend(); ++it) {
        if (it->is_visible() && *it != _press_element) {
            paintElementData(*it, painter);
        }
    }
    // The grabbed element was left out of the loop and comes last, so it lies over all other rows.
    if (_press_element.get_id() != no_id) {
        paintElementData(_press_element, painter);
    }
}

// Sets _row_top and _row_bottom to the element's row; false when the row is
// not drawn (hidden, or no longer in the layout).
bool WorkspacePainter::placeElementRow(const Element& element)
{
    const int i = _workspace->get_ui()->index_of_element(element);
    // Reset first, so a row that cannot be placed does not keep the position of the element
    // painted before it.
    _row_top = -1;
    _row_bottom = -1;
    // The lists date from layoutRows; an element unknown to the list or added since then has no
    // entry in them.
    if (i < 0 || i >= _row_index.size()) {
        qWarning() << "num_line is not find !";
        return false;
    }
    const int l = _row_index.at(i);
    if (l == -2) {
        return false;
    }
    if (l == -1) {
        // The grabbed row follows the pointer and keeps the distance between the pointer and its
        // top edge.
        _row_top = _mouse_y - _drag_grab_dy;
    } else if (l < -2) {
        qWarning() << "l value is not valid:" << l;
        return false;
    } else {
        // With a margin of 10, a pitch of 60, l = 2 and nothing extra above or scrolled, the top
        // is 10 + 50 + 120 = 180 and the bottom is 180 + 60 - 20 = 220.
        _row_top = _rows.row_margin + 50 + l * _rows.row_pitch + _row_units.at(i) * _rows.trace_height +
                   _row_halves.at(i) * (_rows.trace_height / 2 + _rows.row_margin) +
                   _row_measures.at(i) * 16 - static_cast<int>(_geometry.v_offset);
    }
    _row_bottom = _row_top + _rows.row_pitch - 2 * _rows.row_margin;
    return true;
}

// Places the row first, because the paint methods read _row_top and _row_bottom instead of taking
// them as arguments.
void WorkspacePainter::paintElementData(const Element& element, QPainter& painter)
{
    if (!placeElementRow(element)) {
        return;
    }
    if (element.is_vac()) {
        // placeElementRow gives the height of a single unit; an analog channel with a display size
        // of 3 gets two more trace heights.
        _row_bottom += (vacDisplaySize(element.get_id()) - 1) * _rows.trace_height;
    }
    if (element.get_id() == no_id) {
        return;
    }
    // A bus has no row in this system.
    if (element.is_channel()) {
        paintChannelData(element, element.get_id(), painter, no_id);
    } else if (element.is_vac()) {
        try {
            // An exception is caught here so that one failing analog channel does not stop the
            // rows still to be painted.
            paintAnalogData(element, element.get_id(), painter);
        } catch (const std::exception& error) {
            qWarning() << "analog channel" << element.get_id() << "not drawn:" << error.what();
        }
    }
}

// Paints the band first, then the trace, then the overlays on top. A bus of no_id means the
// channel has a row of its own, and only then are highlight bars and decoded items drawn.
void WorkspacePainter::paintChannelData(const Element& element, quint64 channel, QPainter& painter,
                                        quint64 bus)
{
    if (channel == no_id) {
        return;
    }
    Workspace_UI* ui = _workspace->get_ui();
    // The second channel of an active pair is drawn in the first one's row.
    if (ui->is_paired_channel(channel) && ui->get_paired_channel(channel) != channel) {
        return;
    }
    _row_middle = (_row_top + _row_bottom) / 2;
    // Comes before the hover and first-drawn fields are written, so a row out of view leaves them
    // as they are.
    if (_row_bottom < 50 || _row_top > height() - _rows.bottom_height) {
        return;
    }
    if (_first_drawn_channel == no_id && _first_drawn_bus == no_id) {
        _first_drawn_channel = channel;
        _first_drawn_bus = bus;
    }
    _element_color = _workspace->get_colors()->get_channel_color(channel);

    const QRect row(QPoint(_geometry.legend_width, _row_top), QPoint(width() - 1, _row_bottom - 1));
    // Done before paintTrace, which looks at these fields to decide whether this channel shows the
    // measured pulse.
    if (row.contains(_mouse_x, _mouse_y)) {
        _hover_element = element;
        _hover_channel = channel;
        _hover_zone = hover_channel_row;
        _hover_bus = bus;
        _hover_bus_channel = bus != no_id ? channel : no_id;
    }
    if (current_waveforms_set().h_grid) {
        QColor band = _element_color;
        band.setAlpha(25);
        if (element == _press_element) {
            // One part element colour to nine parts background, as the translucent band roughly
            // looks, but opaque so that the rows beneath do not show through. A red of 250 over 50
            // gives (250 + 450) / 10 = 70.
            band = QColor((_element_color.red() + 9 * _bg_color.red()) / 10,
                          (_element_color.green() + 9 * _bg_color.green()) / 10,
                          (_element_color.blue() + 9 * _bg_color.blue()) / 10, 255);
        }
        painter.fillRect(row, band);
        if (bus == no_id) {
            paintHighlightBars(channel, painter);
        }
    }
    // The list has one entry per iterator, so a channel number beyond it has nowhere to be
    // recorded.
    if (channel < _channel_rows.size()) {
        _channel_rows[channel] = {_row_top, _row_bottom};
    }
    // Without samples in view the trace is skipped, but the overlays below still run.
    if (_available > 0 && _last_sample > 0 && _first_sample < _available) {
        try {
            paintTrace(channel, painter, bus);
        } catch (const std::exception& error) {
            // A store that fails one call loses its trace for this paint only.
            qWarning() << "trace of channel" << channel << "not drawn:" << error.what();
        }
    }
    // The row overlays, each skipped alone when its store fails.
    auto overlay = [&](const char* what, auto&& draw) {
        try {
            draw();
        } catch (const std::exception& error) {
            qWarning() << what << "of channel" << channel << "not drawn:" << error.what();
        }
    };
    overlay("overlay", [&] { paintOverlayEditor(element, channel, painter); });
    overlay("device memory", [&] { paintDeviceMemory(channel, bus, painter); });
    if (bus == no_id) {
        overlay("decoded items", [&] { paintDecodedItems(channel, painter); });
    }
    overlay("edge arrows", [&] { paintEdgeArrows(channel, bus, painter); });
}

// Walks the channel's transitions from left to right. Each step draws the level that held from s
// up to the next transition, so level and s always describe the segment still to be drawn. The
// stretch after the last transition is drawn separately at the end.
void WorkspacePainter::paintTrace(quint64 channel, QPainter& painter, quint64 bus)
{
    if (channel >= _iterators.size()) {
        return;
    }
    trs::manager& transitions = _workspace->get_device()->get_trs_manager();
    const int w = width();
    // Segments that begin before the view start 10 pixels left of the legend's right edge, so
    // their cut end is outside the trace area.
    const int left_limit = _geometry.legend_width - 10;
    const qint64 available = _available;

    painter.setBrush(_element_color);
    _trace_pen = QPen(_element_color, _workspace->get_colors()->get_theme_value(),
                      transitions.is_rescaled(channel) ? Qt::DashLine : Qt::SolidLine);
    painter.setPen(_trace_pen);

    // Draws one segment of level `level` from x1 to x2 with its sample circles.
    auto draw_level = [&](std::uint8_t level, qint64 s, qint64 end_sample, int x1, int x2,
                          bool solid_allowed) {
        int y = _row_top;
        ++_counters.draw_calls;
        // Level 0 runs along the bottom of the row and level 1 along the top; a higher level is a
        // filled block over the whole height, used where no single level can be shown.
        if (level == 0) {
            y = _row_bottom;
            painter.drawLine(x1, y, x2, y);
        } else if (level == 1) {
            painter.drawLine(x1, y, x2, y);
        } else if (solid_allowed && x1 != x2) {
            painter.fillRect(QRect(QPoint(x1, _row_top), QPoint(x2 - 1, _row_bottom - 1)), _element_color);
        }
        // Circles appear only when a sample is more than 20 pixels wide, and sit in its middle: at
        // a scale of 40 that is 20 pixels after its start. The loop begins at the first sample in
        // view, so a long segment does not cost a step for each sample out of sight.
        if (_geometry.scale > 20.0) {
            for (qint64 k = std::max<qint64>(x_to_sample(left_limit), s);; ++k) {
                const qint64 cx = sample_to_x(k) + static_cast<qint64>(_geometry.scale * 0.5);
                if (cx >= x2 || k >= end_sample) {
                    break;
                }
                if (cx > x1) {
                    ++_counters.draw_calls;
                    painter.drawEllipse(QPoint(static_cast<int>(cx), y), 3, 3);
                }
            }
        }
    };

    // The pulse under the pointer carries the dimension lines; none in the
    // fit-to-region modes.
    pulse_span pulse;
    if (_geometry.mode != 9 && _geometry.mode != 10 && _hover_channel == channel && _hover_bus == bus &&
        _mouse_x >= _geometry.legend_width && _mouse_x < w) {
        pulse = pulseAt(channel, x_to_sample(_mouse_x));
        describePulse(pulse);
    }

    trs::iterator& cursor = _iterators[channel];
    const qint64 end_sample = x_to_sample(w);
    // After the reset, previous() supplies the level the row has at its left edge and the sample
    // that level began at.
    cursor.reset(static_cast<qint64>(_first_sample_f), _geometry.scale, end_sample);
    const trs::tr p = cursor.previous();
    ++_counters.iterator_answers;
    qint64 s = p.sample;
    std::uint8_t level = p.level;
    bool right_edge = false;
    // Stops at the last transition, at the right edge of the view or past the available samples,
    // whichever comes first.
    while (cursor.has_next() && !right_edge && s <= available) {
        const trs::tr t = cursor.next();
        ++_counters.iterator_answers;
        // A segment of no sample has nothing to show.
        if (t.sample > _first_sample && t.sample != s) {
            const int x1 = static_cast<int>(std::max<qint64>(sample_to_x(s), left_limit));
            // A transition may lie beyond the available samples; the segment is then cut there,
            // and never goes past the right edge.
            const int x2 =
                static_cast<int>(std::min<qint64>(sample_to_x(std::min<qint64>(t.sample, available)), w));
            right_edge = x2 >= w;
            draw_level(level, s, t.sample, x1, x2, t.sample != s);
            // The vertical edge is left out next to a filled block, at the right border and at the
            // last transition, whose edge is drawn after the loop.
            if (t.sample != 0 && t.level <= 1 && x2 < w && cursor.has_next() && s != available &&
                t.sample <= available) {
                ++_counters.draw_calls;
                painter.drawLine(x2, _row_top, x2, _row_bottom);
            }
            // A segment drawn at its own level is one of the pulse's two
            // segments when its ends are theirs.
            const qint64 end = std::min<qint64>(t.sample, available);
            if (level <= 1 && ((s == pulse.start && end == pulse.end) ||
                               (s == pulse.next_start && end == pulse.next_end))) {
                paintDimensionLines(painter, x1, x2, spanText(end - s));
            }
        }
        // Updated even when nothing was drawn, so transitions left of the view still set the level
        // the first visible segment has.
        level = t.level;
        s = t.sample;
    }

    // The last segment runs to the samples every channel holds.
    cursor.reset(s, 1.0, end_sample);
    const trs::tr e = cursor.next();
    ++_counters.iterator_answers;
    if (_first_sample < available && s < available) {
        const int x1 = static_cast<int>(std::max<qint64>(sample_to_x(s), left_limit));
        const int x2 = static_cast<int>(std::min<qint64>(sample_to_x(available), w));
        // A channel whose only answer is at sample 0 gets no filled block.
        draw_level(e.level, s, available, x1, x2, !(s == 0 && e.sample == 0));
        // Supplies the vertical edge the loop left out at its last transition, provided that
        // transition lies inside the view.
        if (e.sample != 0 && e.sample != available && x1 >= left_limit && s > _first_sample) {
            painter.drawLine(x1, _row_top, x1, _row_bottom);
        }
    }
}
