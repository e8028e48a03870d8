// Analog row pass: the band, the value grid with its labels and the trace of
// a virtual analog channel, drawn from one point bucket per pixel column and
// kept inside the row; and the readout box of the isolated point under the
// pointer.

#include "highlevel/mainwindow/signalarea/workspace_painter.h"

#include "features/extended_channels/vac_manager.h"
#include "features/trs/manager.h"
#include "global/app_settings.h"
#include "highlevel/mainwindow/signalarea/analog_scale.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_colors.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_ui.h"

#include <QPainter>
#include <QtDebug>

#include <algorithm>
#include <cmath>

namespace {

// Draws the bars and segments of a trace inside the band top .. bottom.
// Where the trace leaves the band it is cut at the edge, and once it comes
// back a thin dashed line along that edge joins the exit and re-entry points.
class analog_band_clip
{
public:
    // The painter is held by reference and must outlive this object, while both pens are copied.
    // Pixel y grows downwards, so top is the smaller number and a point above the band has y <
    // top.
    analog_band_clip(QPainter& painter, const QPen& solid, const QPen& thin, double top, double bottom)
        : painter_(painter), solid_(solid), thin_(thin), top_(top), bottom_(bottom)
    {
    }

    // Counts solid and dashed lines alike; paintAnalogData adds the sum to its draw-call counter
    // once the trace is done.
    qint64 draws = 0;

    // The two ends may come in either order. A bar wholly outside only extends the excursion along
    // that edge; one that reaches the band ends an open excursion and is cut to the band, without
    // opening a new one where it sticks out.
    void bar(double x, double y1, double y2)
    {
        const double lo = std::min(y1, y2);
        const double hi = std::max(y1, y2);
        if (hi < top_) {
            outside(x, x, top_);
            return;
        }
        if (lo > bottom_) {
            outside(x, x, bottom_);
            return;
        }
        if (open_) {
            // A bar yields no crossing point, so the dashed line stops at the last x known to be
            // outside.
            close(latest_out_);
        }
        line(x, std::max(lo, top_), x, std::min(hi, bottom_), solid_);
    }

    // The order of steps matters: the excursion being left is closed, then the visible part is
    // drawn, then a new excursion is opened. A segment that crosses the whole band thus ends one
    // on the first edge and starts another on the opposite edge.
    void segment(double x1, double y1, double x2, double y2)
    {
        if (y1 < top_ && y2 < top_) {
            outside(x1, x2, top_);
            return;
        }
        if (y1 > bottom_ && y2 > bottom_) {
            outside(x1, x2, bottom_);
            return;
        }
        // The part of the segment between the two edges.
        double t0 = 0;
        double t1 = 1;
        const double dy = y2 - y1;
        // t0 and t1 are fractions of the segment. With a band of 100 .. 200 and y going from 50 to
        // 150, the top edge gives t = 0.5 as the entry, the bottom edge gives 1.5 and leaves t1 at
        // 1, so the second half is drawn.
        auto clip_edge = [&](double edge) {
            // A level segment that gets here lies inside the band and stays whole; it would also
            // divide by zero below.
            if (dy == 0) {
                return;
            }
            const double t = (edge - y1) / dy;
            // Going down, the segment enters through the top edge and leaves through the bottom
            // one; going up, the roles swap.
            const bool entering = (edge == top_) == (dy > 0);
            if (entering) {
                t0 = std::max(t0, t);
            } else {
                t1 = std::min(t1, t);
            }
        };
        clip_edge(top_);
        clip_edge(bottom_);
        const double xa = x1 + (x2 - x1) * t0;
        const double ya = y1 + dy * t0;
        const double xb = x1 + (x2 - x1) * t1;
        const double yb = y1 + dy * t1;
        if (t0 > 0) {
            // An excursion already open on this edge keeps its earlier exit point, so the dashed
            // line runs from there to the crossing at xa; otherwise one starts at x1.
            outside(x1, xa, y1 < top_ ? top_ : bottom_);
            close(xa);
        } else if (open_) {
            close(x1);
        }
        line(xa, ya, xb, yb, solid_);
        if (t1 < 1) {
            // Nothing is open here, as both branches above have closed it. The exit is set
            // directly because it begins at the crossing xb, not at the start of the segment.
            open_ = true;
            exit_x_ = xb;
            exit_edge_ = y2 < top_ ? top_ : bottom_;
            latest_out_ = x2;
        }
    }

    // An excursion still open when the points end.
    void finish()
    {
        if (open_) {
            close(latest_out_);
        }
    }

private:
    // An excursion belongs to one edge. When the trace jumps from one side to the other without a
    // crossing, as two neighbouring bars can, the old one is closed first. The edges passed in are
    // copies of top_ and bottom_, so comparing them exactly is enough.
    void outside(double x_first, double x_last, double edge)
    {
        if (open_ && exit_edge_ != edge) {
            close(latest_out_);
        }
        if (!open_) {
            open_ = true;
            exit_x_ = x_first;
            exit_edge_ = edge;
        }
        latest_out_ = x_last;
    }

    void close(double x)
    {
        line(exit_x_, exit_edge_, x, exit_edge_, thin_);
        open_ = false;
    }

    void line(double x1, double y1, double x2, double y2, const QPen& pen)
    {
        // Set for each line, because solid and dashed lines alternate and the dots of isolated
        // points change the painter's pen in between.
        painter_.setPen(pen);
        painter_.drawLine(QPoint(static_cast<int>(x1), AnalogScale::pixel(y1)),
                          QPoint(static_cast<int>(x2), AnalogScale::pixel(y2)));
        ++draws;
    }

    QPainter& painter_;
    QPen solid_;
    QPen thin_;
    double top_;
    double bottom_;
    bool open_ = false;
    double exit_x_ = 0;
    double exit_edge_ = 0;
    // Last x seen outside the band, used as the end of the dashed line when no crossing is known.
    double latest_out_ = 0;
};

// Falls back to the default of WaveformsSet when there is no settings object.
bool analog_h_grid()
{
    AppSettings* settings = AppSettings::global();
    return settings ? settings->getWaveformsSet().h_grid : WaveformsSet().h_grid;
}

QColor analog_alpha(QColor colour, int alpha)
{
    colour.setAlpha(alpha);
    return colour;
}

} // namespace

// Expects _row_top and _row_bottom from paintElementData, already stretched to the channel's
// display size. It paints in layers, band, grid lines, trace and then labels, and records the
// hover state and the readout on the way.
void WorkspacePainter::paintAnalogData(const Element& element, quint64 id, QPainter& painter)
{
    if (id == no_id) {
        return;
    }
    const int top = _row_top;
    const int bottom = _row_bottom;
    const int w = width();
    _row_middle = (top + bottom) / 2;
    // Returning here, before the fields below are touched, keeps a row out of view from becoming
    // the first drawn or the hovered one.
    if (bottom < 50 || top > height() - _rows.bottom_height) {
        return;
    }
    if (_first_drawn_channel == no_id && _first_drawn_bus == no_id && _first_drawn_vac == no_id) {
        _first_drawn_vac = id;
    }
    Workspace_colors* colors = _workspace->get_colors();
    _element_color = colors->get_element_color(element);
    const int lw = _geometry.legend_width;
    // QRect includes both corners, hence the - 1 on the right and at the bottom. The legend is
    // left out, so hovering it does not count as hovering the row.
    const QRect row(QPoint(lw, top), QPoint(w - 1, bottom - 1));
    if (row.contains(_mouse_x, _mouse_y)) {
        _hover_element = element;
        _hover_vac = id;
        _hover_bus_channel = _hover_channel = _hover_bus = no_id;
        _hover_zone = hover_channel_row;
    }

    vac::manager& analog = _workspace->get_device()->get_vac_manager();
    const auto key = static_cast<vac::unique_id>(id);
    const double min = analog.get_min(key);
    const double max = analog.get_max(key);
    const bool log_scale = analog.get_log_scale(key);
    Workspace_UI* ui = _workspace->get_ui();
    const AnalogScale map(log_scale, min, max, ui->get_vac_scale(key), ui->get_vac_offset(key), top, bottom);

    // Stays empty when the grid is switched off, which also suppresses the labels at the end.
    AnalogScale::grid grid;
    if (analog_h_grid()) {
        painter.setPen(Qt::NoPen);
        // The grabbed row is painted last and gets an opaque band, so the rows it is dragged over
        // do not show through.
        const QColor band = element == _press_element ? mixColors(_element_color, _bg_color, 1, 9, 255)
                                                      : analog_alpha(_element_color, 25);
        painter.fillRect(row, band);
        if (log_scale && min <= 0) {
            // Nothing of such a row can be shown on the logarithmic scale.
            painter.fillRect(row, QBrush(_element_color, Qt::FDiagPattern));
            paintTextBox(painter, row.center(), _font_12d,
                         tr("DATA CAN'T BE DISPLAYED WITH LOGARITHME SCALE"), _element_color);
            _counters.draw_calls += 3;
            return;
        }
        grid = map.grid_values(AnalogScale::lines_wanted(top, bottom, _font_10b.pixelSize()));
        const QColor line = _bg_color.lightness() <= 127 ? QColor(255, 255, 255) : QColor(120, 120, 120);
        auto draw_lines = [&](const std::vector<double>& values, int alpha) {
            painter.setPen(analog_alpha(line, alpha));
            for (const double value : values) {
                const int y = AnalogScale::pixel(map.grid_y(value));
                // A grid value may map outside the row, for it follows the user's scale and
                // offset; such a line is skipped.
                if (y >= top && y <= bottom) {
                    painter.drawLine(lw, y, w - 1, y);
                    ++_counters.draw_calls;
                }
            }
        };
        draw_lines(grid.minor, 20);
        draw_lines(grid.major, 50);
    }

    const qint64 available = _available;
    // Without visible samples only the trace is skipped; the grid labels are still drawn.
    if (analog.get_points_count(key) > 0 && _last_sample > 0 && _first_sample < available) {
        const int theme = colors->get_theme_value();
        _trace_pen = QPen(analog_alpha(_element_color, 127), 3 * theme);
        _analog_thin_pen = QPen(analog_alpha(_element_color, 127), theme, Qt::DashLine);
        painter.setBrush(_element_color);
        // The earlier check returns only with the grid switched on, so this one keeps log10 from
        // seeing a minimum of zero or less when it is off.
        if (log_scale && 0.99 * min <= 0) {
            qWarning() << "DATA CAN'T BE DRAWN WITH LOGARITHME SCALE \t...\t this point should never be reached";
            return;
        }
        painter.setRenderHint(QPainter::Antialiasing, true);
        analog_band_clip clip(painter, _trace_pen, _analog_thin_pen, top, bottom);
        // trace_y takes the exponent on a logarithmic scale, so the value is converted first.
        auto value_y = [&](double v) { return map.trace_y(log_scale ? std::log10(v) : v); };
        // Trace x of a sample, kept to a range QPainter draws exactly.
        auto x_of = [&](qint64 sample) {
            return static_cast<double>(std::clamp<qint64>(sample_to_x(sample), -100000, 100000));
        };
        const double period = _workspace->get_device()->get_trs_manager().get_sampling_period();
        const QString unit = analog.get_unit(key);
        // An isolated point: a dot, and the readout when the pointer is near.
        auto isolated = [&](const vac::point_t& point) {
            const double x = x_of(point.sample);
            const int y = AnalogScale::pixel(value_y(point.first));
            // A dot outside the row is dropped, not moved to the edge, and cannot supply the
            // readout.
            if (y < top || y > bottom) {
                return;
            }
            painter.setPen(_analog_thin_pen);
            painter.drawEllipse(QPointF(x, y), 3, 3);
            ++_counters.draw_calls;
            // Ten pixels wide around the dot and as high as the row, so the pointer need not be at
            // the height of the dot.
            const QRect near(QPoint(static_cast<int>(x) - 5, top), QPoint(static_cast<int>(x) + 4, bottom - 1));
            // An all-zero readout means none taken yet. The first matching point in drawing order
            // wins, across all analog rows, until paintBackground clears it.
            if (_readout.time == 0 && _readout.x == 0 && _readout.y == 0 && near.contains(_mouse_x, _mouse_y)) {
                _readout = readout{period * static_cast<double>(point.sample), point.first, static_cast<int>(x),
                                   y, _element_color, unit};
            }
        };
        vac::iterator_t it;
        analog.iterator_reset(key, it, _first_sample, _last_sample, _geometry.scale, false);
        if (analog.iterator_has_next(key, it)) {
            vac::point_t q = analog.iterator_next(key, it);
            ++_counters.iterator_answers;
            // The first point has no predecessor, so its distance is measured from sample 0; a
            // trace that starts there gets no dot at its start.
            double before_x = x_of(0);
            bool stepped = false;
            // q is the point being drawn and p the one after it. Testing q, not p, against the
            // last sample keeps the line that runs out through the right edge.
            while (analog.iterator_has_next(key, it) && q.sample <= _last_sample) {
                const vac::point_t p = analog.iterator_next(key, it);
                stepped = true;
                ++_counters.iterator_answers;
                const double xq = x_of(q.sample);
                const double xp = x_of(p.sample);
                // Points at most one pixel apart become a bar from minimum to maximum. At a scale
                // of 0.01, points 100 samples apart are 1 pixel apart and give a bar, while 500
                // samples give 5 pixels and a segment.
                if (static_cast<double>(p.sample - q.sample) * _geometry.scale <= 1) {
                    clip.bar(xq, value_y(q.maximum), value_y(q.minimum));
                } else {
                    // A dot needs more than 10 pixels of room on both sides.
                    if (xp - xq > 10 && xq - before_x > 10) {
                        isolated(q);
                    }
                    clip.segment(xq, value_y(q.first), xp, value_y(q.last));
                }
                before_x = xq;
                q = p;
            }
            // The last point, when it stands apart from the one before.
            if (stepped && x_of(q.sample) - before_x > 10) {
                // The stepped flag keeps a lone point from being measured against sample 0.
                isolated(q);
            }
            clip.finish();
        }
        _counters.draw_calls += clip.draws;
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setBrush(Qt::NoBrush);
    }

    if (!grid.major.empty()) {
        const int font_pixels = _font_10b.pixelSize();
        painter.setFont(_font_10b);
        painter.setPen(_accent_color);
        // Starts low enough for the first line inside the row to get its label: the limit tested
        // below is then bottom + 5, which no accepted y reaches.
        int previous = bottom + 10 + font_pixels;
        for (const double value : grid.major) {
            const int y = AnalogScale::pixel(map.grid_y(value));
            // Expects y to fall from one value to the next. With a font of 10 pixels and a label
            // at 200, the next one must lie above 185, which leaves room for its text box.
            if (y < top || y > bottom || y >= previous - (font_pixels + 5)) {
                continue;
            }
            painter.drawText(QRect(lw + 5, y - font_pixels - 4, 100, font_pixels + 5),
                             Qt::AlignLeft | Qt::AlignVCenter, QString::number(value, 'g', 6));
            ++_counters.draw_calls;
            previous = y;
        }
    }
}

// Draws what paintAnalogData stored, so it must run after the element pass of the same paint;
// drawn later, the box also covers the rows.
void WorkspacePainter::paintAnalogReadout(QPainter& painter)
{
    if (_readout.time == 0 && _readout.x == 0 && _readout.y == 0) {
        return;
    }
    QString text = QString::number(_readout.value, 'g', 6);
    if (!_readout.unit.isEmpty()) {
        text += QStringLiteral(" ") + _readout.unit;
    }
    // The font must be set before the metrics are taken, because they describe the painter's
    // current font.
    painter.setFont(_font_12c);
    const QFontMetrics metrics = painter.fontMetrics();
    // The box stands directly above the dot, with its left edge at the dot's x. It is 4 pixels
    // wider and higher than the text: a text 30 pixels wide at x = 100 gives a box from 100 to
    // 133.
    const QRect box(QPoint(_readout.x, _readout.y - (metrics.height() + 4)),
                    QPoint(_readout.x + 3 + metrics.horizontalAdvance(text), _readout.y - 1));
    painter.setPen(_readout.color);
    painter.setBrush(_bg_color);
    painter.drawRect(box);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(analog_alpha(_accent_color, 120));
    painter.drawText(box, Qt::AlignCenter, text);
}
