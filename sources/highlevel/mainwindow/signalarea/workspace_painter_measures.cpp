// Statistics pass: under each expanded channel row, a table per time block
// of that channel with one row per measure, "Calculating ..." while the
// block computes; a block being moved or placed follows the pointer here.

#include "highlevel/mainwindow/signalarea/workspace_painter.h"

#include "features/annotations/manager.h"
#include "features/trs/manager.h"
#include "global/app_settings.h"
#include "highlevel/mainwindow/signalarea/measure_texts.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_colors.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_ui.h"

#include <QPainter>
#include <QtDebug>

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

// Draws the tables of measures below expanded channel rows and lets a block that is being moved or
// placed follow the pointer. The element pass places each row, and the channel step then asks the
// workspace for the blocks near the screen and hands each to the table painter. Before the first
// table of a paint, followMeasure may move a block, so that the tables are laid out from its new
// place. The steps share _row_bottom, which placement must set first, and a table under the
// pointer leaves its id in _hover_measure.
QColor measure_alpha(QColor colour, int alpha)
{
    colour.setAlpha(alpha);
    return colour;
}

// The edge-count icons: kind 9 both edges, 10 rising, 11 falling.
void paint_edge_icon(QPainter& painter, quint32 kind, int x1, int y1, const QColor& colour)
{
    // The icon fills the same 20 by 12 pixel box as a text label. For x1 = 100 and y1 = 50 the far
    // corner is (119, 61) and the centre is (109, 55).
    const int x2 = x1 + 19;
    const int y2 = y1 + 11;
    const int mx = (x1 + x2) / 2;
    const int my = (y1 + y2) / 2;
    painter.setPen(QPen(colour, 1));
    QVector<QPolygon> heads;
    if (kind == 9) {
        painter.drawLine(x1 + 4, y2 - 1, x2 - 4, y2 - 1);
        painter.drawLine(mx, y2 - 1, mx, y1 + 1);
        painter.drawLine(x1 + 4, y1 + 1, x2 - 4, y1 + 1);
        heads = {QPolygon({QPoint(mx, my + 1), QPoint(mx + 3, my + 4), QPoint(mx - 3, my + 4)}),
                 QPolygon({QPoint(mx, my + 1), QPoint(mx + 3, my - 2), QPoint(mx - 3, my - 2)})};
    } else if (kind == 10) {
        painter.drawLine(x1 + 4, y2 - 1, mx, y2 - 1);
        painter.drawLine(mx, y2 - 1, mx, y1 + 1);
        painter.drawLine(mx, y1 + 1, x2 - 4, y1 + 1);
        heads = {QPolygon({QPoint(mx, my - 1), QPoint(mx + 3, my + 2), QPoint(mx - 3, my + 2)})};
    } else {
        painter.drawLine(x1 + 4, y1 + 1, mx, y1 + 1);
        painter.drawLine(mx, y1 + 1, mx, y2 - 1);
        painter.drawLine(mx, y2 - 1, x2 - 4, y2 - 1);
        heads = {QPolygon({QPoint(mx, my + 3), QPoint(mx + 3, my), QPoint(mx - 3, my)})};
    }
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(colour);
    for (const QPolygon& head : heads) {
        painter.drawPolygon(head, Qt::OddEvenFill);
    }
    painter.setBrush(Qt::NoBrush);
    painter.setRenderHint(QPainter::Antialiasing, false);
}

} // namespace

void WorkspacePainter::paintElementsMeasures(QPainter& painter)
{
    if (!_workspace || !_workspace->get_ui()->get_annotation_mode()) {
        return;
    }
    // Cleared for each pass, so the first channel row that gets as far as its tables applies the
    // pointer movement once.
    _measures_followed = false;
    const QList<Element> elements = _workspace->get_ui()->get_elements();
    // Walking backwards paints the later elements first, so where tables overlap, those of earlier
    // elements end on top. The pressed element is left out here and painted last.
    for (auto it = elements.crbegin(); it != elements.crend(); ++it) {
        if (it->is_visible() && *it != _press_element && it->is_expanded()) {
            paintElementMeasures(*it, painter);
        }
    }
    // The tables of a dragged row lie over the others.
    if (_press_element.get_id() != no_id && _press_element.is_expanded()) {
        paintElementMeasures(_press_element, painter);
    }
}

void WorkspacePainter::paintElementMeasures(const Element& element, QPainter& painter)
{
    // Placement has to succeed before anything is drawn, since the tables hang from the row's
    // bottom edge.
    if (!placeElementRow(element)) {
        return;
    }
    if (element.is_channel() && element.get_id() != no_id) {
        paintChannelMeasures(element.get_id(), painter);
    }
}

void WorkspacePainter::paintChannelMeasures(quint64 channel, QPainter& painter)
{
    AppSettings* settings = AppSettings::global();
    if (settings && !settings->getWaveformsSet().tb_visible) {
        return;
    }
    // This changes the member itself, so the table painter sees the same shifted edge. Calling
    // this method twice without placing the row again would push the tables down by another pixel.
    _row_bottom += 1;
    _element_color = _workspace->get_colors()->get_channel_color(static_cast<trs::ich>(channel));
    // The block being moved or placed takes its place before the first
    // table is laid out, once per paint.
    if (!_measures_followed) {
        // Set before the attempts, so a block that throws is not tried again for the next channel.
        // Each attempt has its own try, so a failure of the active block does not keep the placed
        // one from following.
        _measures_followed = true;
        // A block (or marker) removed meanwhile follows nothing, as a block
        // no longer in the list.
        try {
            followMeasure(_active_measure);
        } catch (const std::exception&) {
        }
        try {
            if (_placed_measure != _active_measure) {
                followMeasure(_placed_measure);
            }
        } catch (const std::exception&) {
        }
    }
    // Only the blocks of the samples on screen, and of them only those whose
    // rows reach the rows area, are read from the store. The window of rows
    // asked for is a row wider on each side than the test below.
    const int rows_bottom = height() - _rows.bottom_height;
    // Rows are 16 pixels high and counted from the row's bottom edge, with negative numbers above
    // it. With _row_bottom at 100 and rows_bottom at 500, the window runs from -5 - 1 = -6 to 25 +
    // 1 = 26. The division is done in floating point so that floor rounds negative values down
    // rather than towards zero.
    const TimeblockRows::row_window rows{static_cast<int>(std::floor((20.0 - _row_bottom) / 16.0)) - 1,
                                         static_cast<int>(std::ceil((rows_bottom - _row_bottom) / 16.0)) + 1};
    for (const TimeblockRows::block_rows& laid :
         _workspace->get_ui()->get_timeblocks_between(channel, _first_sample, _last_sample, rows)) {
        // A block's rows end at row_end, which is exclusive. With row_end 5 and 2 measures the
        // table starts at row 3, 48 pixels below the edge. The table painter computes the same top
        // from its own lookup, so the two formulas must stay in step.
        const int top = _row_bottom + 16 * (laid.row_end - laid.measures);
        if (top + 16 * laid.measures - 2 < 20 || top > rows_bottom) {
            continue;
        }
        // A table narrower than one pixel draws nothing: its texts are cut
        // to its empty rectangle. Only one of no width may still lie under
        // the pointer.
        if (!_plain_drawing) {
            const auto [left, right] = tableColumns(laid.first_sample, laid.last_sample);
            if (right - left < 0 || (right == left && _mouse_x != left)) {
                continue;
            }
        }
        // A block or marker removed meanwhile skips this table only.
        try {
            paintTimeblockMeasures(laid.index, painter);
        } catch (const std::exception& error) {
            qWarning() << "time block" << laid.index << "not drawn:" << error.what();
        }
    }
}

void WorkspacePainter::followMeasure(qint64 id)
{
    // An id of -1 means that no block is being followed.
    if (id == -1) {
        return;
    }
    annotations::manager& notes = _workspace->get_device()->get_annotations();
    const auto block = notes.get_timeblocks().get_timeblock(id);
    quint64 target = block->get_channel();
    // The block changes channel only while the pointer is over a channel outside a bus; elsewhere
    // it keeps its own channel.
    if (_hover_channel != no_id && _hover_bus == no_id) {
        target = _hover_channel;
    }
    if (target == no_id) {
        return;
    }
    annotations::markers& list = notes.get_markers();
    const auto [start_id, end_id] = block->get_marker_ids();
    const qint64 start = list.get_marker(start_id).sample;
    const qint64 end = list.get_marker(end_id).sample;
    // The active block keeps the distance at which it was grabbed: cursor sample 1200 with a grab
    // of 200 starts it at 1000. A block that is only being placed keeps its start and can change
    // channel.
    qint64 s = id == _active_measure ? _cursor_sample - _measure_grab : start;
    const qint64 span = end - start;
    // Keeps the end inside the captured samples without changing the length. With 10000 available
    // and a span of 500, a start of 9800 becomes 9500; a span longer than the capture starts at 0.
    if (s + span > _available) {
        s = std::max<qint64>(_available - span, 0);
    }
    // Moving restarts the computation: only a new place is worth it, or the
    // table would never leave "Calculating ...".
    if (target == block->get_channel() && s == start) {
        return;
    }
    notes.get_timeblocks().move_timeblock(id, s, target, static_cast<float>(_geometry.scale), false);
}

// Gives the pixel columns between two samples, one pixel inside each, cut to the trace area. With
// a legend of 100, no offset and a scale of 0.5, samples 10 and 50 give 106 and 124. Two samples
// on the same pixel give a right edge 2 below the left one, so callers must cope with a negative
// width.
std::pair<int, int> WorkspacePainter::tableColumns(qint64 lo, qint64 hi) const
{
    const qint64 origin = _geometry.legend_width + _geometry.offset;
    const qint64 xl = ViewGeometry::round_half_up(static_cast<double>(lo) * _geometry.scale) + origin + 1;
    const qint64 xr = ViewGeometry::round_half_up(static_cast<double>(hi) * _geometry.scale) + origin - 1;
    return {static_cast<int>(std::max<qint64>(xl, _geometry.legend_width)),
            static_cast<int>(std::min<qint64>(xr, width()))};
}

void WorkspacePainter::paintTimeblockMeasures(quint64 index, QPainter& painter)
{
    annotations::manager& notes = _workspace->get_device()->get_annotations();
    const auto block = notes.get_timeblocks().at(index);
    ++_counters.timeblock_tables;
    const std::vector<annotations::measure> measures = block->get_measures();
    const int n = static_cast<int>(measures.size());
    const int depth = _workspace->get_ui()->get_timeblock_row_end(static_cast<int>(index));
    const int top = _row_bottom + 16 * (depth - n);
    // The last 2 pixels of the final row stay free, which separates this table from one directly
    // below. Three measures give a height of 46.
    const int h = 16 * n - 2;
    const int bottom = top + h;
    if (top + h < 20 || top > height() - _rows.bottom_height) {
        return;
    }
    const auto [first_id, second_id] = block->get_marker_ids();
    const qint64 first = notes.get_markers().get_marker(first_id).sample;
    const qint64 second = notes.get_markers().get_marker(second_id).sample;
    // The markers may stand in either order, so they are sorted before use. A block whose ends lie
    // beyond opposite edges of the screen is still drawn.
    const qint64 lo = std::min(first, second);
    const qint64 hi = std::max(first, second);
    if ((lo > _last_sample && hi > _last_sample) || (lo < _first_sample && hi < _first_sample)) {
        return;
    }
    const auto [left, right] = tableColumns(lo, hi);
    const int w = right - left;
    // Room for text after a margin of 15 pixels. It is negative for a narrow table, which sends
    // the texts below to their shortest form.
    const int room = w - 15;

    const bool hovered =
        _mouse_x >= left && _mouse_x <= left + w && _mouse_y >= top + 1 && _mouse_y <= top + 1 + h;
    if (hovered) {
        // A later table under the pointer overwrites this, so the hovered block is the one painted
        // on top.
        _hover_measure = block->get_id();
    }
    const QColor fill = measure_alpha(_element_color, hovered ? 50 : 25);
    if (w > 0) {
        painter.fillRect(QRect(left, top + 1, w, h), fill);
    }
    painter.setPen(QPen(_element_color, 3));
    // Each bracket arm reaches 4 pixels into the table. At a width of 9 the arms end on
    // neighbouring columns, while at 8 they would share one, so narrower tables get a closed
    // outline instead.
    if (w >= 9) {
        painter.drawLine(left + 4, top + 2, left - 1, top + 2);
        painter.drawLine(left - 1, top + 2, left - 1, bottom - 3);
        painter.drawLine(left - 1, bottom - 3, left + 4, bottom - 3);
        painter.drawLine(right - 4, top + 2, right + 1, top + 2);
        painter.drawLine(right + 1, top + 2, right + 1, bottom - 3);
        painter.drawLine(right + 1, bottom - 3, right - 4, bottom - 3);
    } else if (w >= 1) {
        painter.setBrush(fill);
        painter.drawRect(QRect(QPoint(left - 1, top + 2), QPoint(left + w + 1, top + h - 2)));
        painter.setBrush(Qt::NoBrush);
    }
    _counters.draw_calls += 2;

    painter.setFont(_font_10c);
    const QFontMetrics metrics(_font_10c);
    const QColor text_colour = measure_alpha(_accent_color, 120);
    const QRect table(left, top + 1, std::max(w, 0), h);
    // Values are shown only once the block is computed; until then one text covers the whole table
    // and the rows are skipped.
    if (block->get_state() != annotations::timeblock::state_computed) {
        QString text = tr("Calculating ...");
        if (metrics.horizontalAdvance(text) > room) {
            text = QStringLiteral("...");
        }
        painter.setPen(text_colour);
        painter.drawText(table, Qt::AlignCenter, text);
        return;
    }
    const bool state_mode = externalClock();
    QFont label_font(_font_10c.family());
    label_font.setPixelSize(_font_10c.pixelSize());
    label_font.setWeight(75);
    label_font.setItalic(true);
    QFont sub_font = label_font;
    // The subscript takes two thirds of the label size in whole pixels, so a 12 pixel font gives
    // 8.
    sub_font.setPixelSize(_font_10c.pixelSize() * 2 / 3);
    quint16 r = 0;
    for (const annotations::measure& each : measures) {
        const int y = top + 16 * r + 1;
        ++r;
        const quint32 kind = each.kind();
        const QString text =
            measure_texts::table_value(kind, each.value(), static_cast<qint8>(each.channel()), state_mode);
        const int tw = metrics.horizontalAdvance(text);
        // A row needs 20 pixels for the badge, 10 for the gap and the text's width. With w = 100
        // the room is 85: a text of 50 fits with its badge, and the pair starts 10 pixels in. A
        // text of 60 is drawn without the badge, and one of 90 shrinks to dots.
        if (tw + 20 + 10 < room) {
            const int bx = left + (w - (tw + 30)) / 2;
            const QRect box(bx, y, 20, 12);
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.setPen(_accent_color);
            painter.setBrush(_accent_color);
            painter.drawRoundedRect(box, 2, 2, Qt::AbsoluteSize);
            painter.setBrush(Qt::NoBrush);
            painter.setRenderHint(QPainter::Antialiasing, false);
            if (kind >= 9 && kind <= 11) {
                // Icon and label use the background colour, so they look cut out of the filled
                // badge.
                paint_edge_icon(painter, kind, bx, y, _bg_color);
            } else {
                painter.setPen(_bg_color);
                painter.setFont(label_font);
                painter.drawText(box, Qt::AlignCenter, measure_texts::label(kind));
                painter.setFont(sub_font);
                painter.drawText(box, Qt::AlignHCenter | Qt::AlignBottom, measure_texts::subscript(kind));
            }
            // The badge may have switched fonts, so the table font is set again here. Rows without
            // a badge rely on this, since they set no font themselves.
            painter.setFont(_font_10c);
            painter.setPen(text_colour);
            painter.drawText(QRect(bx + 19 + 10, y, tw, 14), Qt::AlignLeft | Qt::AlignVCenter, text);
        } else {
            painter.setPen(text_colour);
            painter.drawText(QRect(left, y, std::max(w, 0), 14), Qt::AlignHCenter | Qt::AlignVCenter,
                             tw > room ? QStringLiteral("...") : text);
        }
        ++_counters.draw_calls;
    }
}
