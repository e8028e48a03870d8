// Element pass: the data row of every displayed element, and the logic trace
// of a channel drawn from its transitions.

#include "highlevel/mainwindow/signalarea/workspace_painter.h"

#include "features/trs/manager.h"
#include "global/app_settings.h"
#include "global/textformat/textformat.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_colors.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_ui.h"

#include <QPainter>
#include <QtDebug>

#include <algorithm>
#include <exception>

namespace {

WaveformsSet current_waveforms_set()
{
    AppSettings* settings = AppSettings::global();
    return settings ? settings->getWaveformsSet() : WaveformsSet();
}

} // namespace

void WorkspacePainter::paintElementsData(QPainter& painter)
{
    if (!_workspace) {
        return;
    }
    _channel_rows.assign(_iterators.size(), {-1, -1});
    _hover_dec_item_data.reset();
    const QList<Element> elements = _workspace->get_ui()->get_elements();
    // Last to first, so that the rows above overlap the ones below them.
    for (auto it = elements.crbegin(); it != elements.crend(); ++it) {
        if (it->is_visible() && *it != _press_element) {
            paintElementData(*it, painter);
        }
    }
    if (_press_element.get_id() != no_id) {
        paintElementData(_press_element, painter);
    }
}

// Sets _row_top and _row_bottom to the element's row; false when the row is
// not drawn (hidden, or no longer in the layout).
bool WorkspacePainter::placeElementRow(const Element& element)
{
    const int i = _workspace->get_ui()->index_of_element(element);
    _row_top = -1;
    _row_bottom = -1;
    if (i < 0 || i >= _row_index.size()) {
        qWarning() << "num_line is not find !";
        return false;
    }
    const int l = _row_index.at(i);
    if (l == -2) {
        return false;
    }
    if (l == -1) {
        _row_top = _mouse_y - _drag_grab_dy;
    } else if (l < -2) {
        qWarning() << "l value is not valid:" << l;
        return false;
    } else {
        _row_top = _rows.row_margin + 50 + l * _rows.row_pitch + _row_units.at(i) * _rows.trace_height +
                   _row_halves.at(i) * (_rows.trace_height / 2 + _rows.row_margin) +
                   _row_measures.at(i) * 16 - static_cast<int>(_geometry.v_offset);
    }
    _row_bottom = _row_top + _rows.row_pitch - 2 * _rows.row_margin;
    return true;
}

void WorkspacePainter::paintElementData(const Element& element, QPainter& painter)
{
    if (!placeElementRow(element)) {
        return;
    }
    if (element.is_vac()) {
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
            paintAnalogData(element, element.get_id(), painter);
        } catch (const std::exception& error) {
            qWarning() << "analog channel" << element.get_id() << "not drawn:" << error.what();
        }
    }
}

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
    if (_row_bottom < 50 || _row_top > height() - _rows.bottom_height) {
        return;
    }
    if (_first_drawn_channel == no_id && _first_drawn_bus == no_id) {
        _first_drawn_channel = channel;
        _first_drawn_bus = bus;
    }
    _element_color = _workspace->get_colors()->get_channel_color(channel);

    const QRect row(QPoint(_geometry.legend_width, _row_top), QPoint(width() - 1, _row_bottom - 1));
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
            band = QColor((_element_color.red() + 9 * _bg_color.red()) / 10,
                          (_element_color.green() + 9 * _bg_color.green()) / 10,
                          (_element_color.blue() + 9 * _bg_color.blue()) / 10, 255);
        }
        painter.fillRect(row, band);
        if (bus == no_id) {
            paintHighlightBars(channel, painter);
        }
    }
    if (channel < _channel_rows.size()) {
        _channel_rows[channel] = {_row_top, _row_bottom};
    }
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

QString WorkspacePainter::pulseHint(qint64 s0, qint64 s, qint64 t, std::uint8_t after)
{
    Workspace_device* device = _workspace->get_device();
    _cursor_hint.clear();
    const bool rising = after == 1;
    _cursor_hint.high_first = rising;
    const qint64 previous = s - s0;
    const qint64 current = t - s;
    const qint64 period = t - s0;
    QString p_text;
    QString c_text;
    if (device->get_external_clock_mode()) {
        p_text = TextFormat::formatSamples(previous, -1);
        c_text = TextFormat::formatSamples(current, -1);
    } else {
        const double p = device->get_trs_manager().get_sampling_period();
        p_text = TextFormat::formatValue(static_cast<double>(previous) * p, -1);
        c_text = TextFormat::formatValue(static_cast<double>(current) * p, -1);
        if (period > 0 && p > 0) {
            _cursor_hint.frequency =
                tr("F = %1").arg(TextFormat::formatFrequency(1.0 / (p * static_cast<double>(period)), 3));
        }
    }
    _cursor_hint.t_high = tr("T<SUB>H</SUB> = %1").arg(rising ? p_text : c_text);
    _cursor_hint.t_low = tr("T<SUB>L</SUB> = %1").arg(rising ? c_text : p_text);
    if (period > 0) {
        const double high = static_cast<double>(rising ? previous : current);
        const double duty = std::min(100.0, high / static_cast<double>(period) * 100.0);
        _cursor_hint.duty = tr("D = %1").arg(duty, 0, 'f', 2);
    }
    return c_text;
}

void WorkspacePainter::paintDimensionLines(QPainter& painter, int x1, int x2, qint64 s0, qint64 s, qint64 t,
                                           std::uint8_t after)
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
    const QString width_text = pulseHint(s0, s, t, after);
    painter.setFont(_font_12c);
    const int text_width = painter.fontMetrics().horizontalAdvance(width_text);
    _counters.draw_calls += 3;
    if (text_width + 10 < x2 - x1) {
        painter.drawText(QRect(QPoint(x1, y - 5), QPoint(x2 - 1, y + 4)), Qt::AlignCenter, width_text);
        const int m = x1 + (x2 - x1) / 2;
        const int h = (text_width + 10) / 2;
        painter.drawLine(x1, y, m - h, y);
        painter.drawLine(m + h, y, x2, y);
    } else {
        painter.drawLine(x1, y, x2, y);
    }
}

void WorkspacePainter::paintTrace(quint64 channel, QPainter& painter, quint64 bus)
{
    if (channel >= _iterators.size()) {
        return;
    }
    trs::manager& transitions = _workspace->get_device()->get_trs_manager();
    const int w = width();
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
        if (level == 0) {
            y = _row_bottom;
            painter.drawLine(x1, y, x2, y);
        } else if (level == 1) {
            painter.drawLine(x1, y, x2, y);
        } else if (solid_allowed && x1 != x2) {
            painter.fillRect(QRect(QPoint(x1, _row_top), QPoint(x2 - 1, _row_bottom - 1)), _element_color);
        }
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

    trs::iterator& cursor = _iterators[channel];
    const qint64 end_sample = x_to_sample(w);
    cursor.reset(static_cast<qint64>(_first_sample_f), _geometry.scale, end_sample);
    const trs::tr p = cursor.previous();
    ++_counters.iterator_answers;
    qint64 s = p.sample;
    qint64 s0 = p.sample;
    std::uint8_t level = p.level;
    bool right_edge = false;
    // The segment under the pointer and the one after it carry dimension lines.
    bool next_segment = false;
    const bool measuring = _geometry.mode != 9 && _geometry.mode != 10;
    while (cursor.has_next() && !right_edge && s <= available) {
        const trs::tr t = cursor.next();
        ++_counters.iterator_answers;
        // A segment of no sample has nothing to show.
        if (t.sample > _first_sample && t.sample != s) {
            const int x1 = static_cast<int>(std::max<qint64>(sample_to_x(s), left_limit));
            const int x2 =
                static_cast<int>(std::min<qint64>(sample_to_x(std::min<qint64>(t.sample, available)), w));
            right_edge = x2 >= w;
            draw_level(level, s, t.sample, x1, x2, t.sample != s);
            if (t.sample != 0 && t.level <= 1 && x2 < w && cursor.has_next() && s != available &&
                t.sample <= available) {
                ++_counters.draw_calls;
                painter.drawLine(x2, _row_top, x2, _row_bottom);
            }
            if (measuring && (next_segment || (x1 < _mouse_x && _mouse_x < x2 && _hover_channel == channel &&
                                               _hover_bus == bus))) {
                paintDimensionLines(painter, x1, x2, s0, s, std::min<qint64>(t.sample, available), t.level);
                next_segment = !next_segment;
            }
        }
        s0 = s;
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
        draw_level(e.level, s, available, x1, x2, !(s == 0 && e.sample == 0));
        if (e.sample != 0 && e.sample != available && x1 >= left_limit && s > _first_sample) {
            painter.drawLine(x1, _row_top, x1, _row_bottom);
        }
    }
}
