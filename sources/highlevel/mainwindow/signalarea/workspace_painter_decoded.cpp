// Decoded items picked in the decoded-data views: their highlight bars under
// the trace of their channel, fading in as the previous ones fade out.

#include "highlevel/mainwindow/signalarea/workspace_painter.h"

#include "features/views_storage/decitems/global_store.h"
#include "global/app_settings.h"
#include "highlevel/workspace/overlay_manager.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_ui.h"
#include "vel_widgets/theme/vel_color.h"

#include <QFontMetrics>
#include <QPainter>
#include <QtDebug>

#include <exception>

// Works with two lists: the current selection, whose fade rises, and the previous one, whose fade
// falls from wherever it had got to. refreshTimeoutLightPacket moves both on each timer tick, and
// paintHighlightBars draws both.
void WorkspacePainter::onSelectItemsView(QList<light_packet_t> packets)
{
    // What was shown fades out; what still faded out from before goes.
    _light_packets2 = _light_packets;
    _light_packets.clear();
    for (const light_packet_t& packet : packets) {
        if (static_cast<quint64>(packet.id) != no_id) {
            _light_packets.append(packet);
        }
    }
    // A running timer is left alone, since starting it again would restart its interval.
    if (_light_packets.isEmpty() && _light_packets2.isEmpty()) {
        _light_packet_timer.stop();
    } else if (!_light_packet_timer.isActive()) {
        _light_packet_timer.start();
    }
    // While the view is locked, as during the removal of a bus, only the lists change and no
    // repaint is asked for.
    if (_unlocked) {
        refresh();
    }
}

// Each tick moves a fade by 5, so a bar going from 0 to 100 takes 20 ticks.
void WorkspacePainter::refreshTimeoutLightPacket()
{
    bool changed = false;
    for (light_packet_t& packet : _light_packets) {
        if (packet.fade < 100) {
            packet.fade = static_cast<qint8>(packet.fade + 5);
            changed = true;
        }
    }
    // Runs backwards so that removing an entry does not shift the ones still to be visited.
    for (int i = _light_packets2.size() - 1; i >= 0; --i) {
        light_packet_t& packet = _light_packets2[i];
        if (packet.fade > 0) {
            packet.fade = static_cast<qint8>(packet.fade - 5);
            changed = true;
            if (packet.fade <= 0) {
                _light_packets2.removeAt(i);
            }
        }
    }
    // Once the fades have settled, a tick costs no repaint.
    if (changed) {
        update();
    }
}

// Hangs the bars 5 pixels below _row_bottom, so placeElementRow must have placed the row of this
// channel first.
void WorkspacePainter::paintHighlightBars(quint64 channel, QPainter& painter)
{
    const AppSettings* settings = AppSettings::global();
    const bool printer_friendly = settings && settings->getZelvaroSet().enable_printer_friendly_colors;
    for (const QList<light_packet_t>* list : {&_light_packets, &_light_packets2}) {
        for (const light_packet_t& packet : *list) {
            if (static_cast<quint64>(packet.id) != channel) {
                continue;
            }
            const int x1 =
                static_cast<int>(std::max<qint64>(sample_to_x(packet.start_sample), legend_width() - 10));
            int x2 = static_cast<int>(std::min<qint64>(sample_to_x(packet.end_sample), width()));
            // A short item still shows a bar 10 pixels wide.
            if (x2 - x1 < 11) {
                // With x1 = 300 and x2 = 304 the bar covers 300 to 309. An item wholly left of the
                // view also ends up here; its bar then stops just before the legend's right edge
                // and stays out of the trace area.
                x2 = x1 + 10;
            }
            QColor colour = printer_friendly ? QColor(0, 0, 0) : QColor(255, 255, 255);
            // The alpha runs from 25 to 125 as the fade goes from 0 to 100, so the bar stays
            // translucent.
            colour.setAlpha(packet.fade + 25);
            painter.fillRect(QRect(QPoint(x1, _row_bottom + 5), QPoint(x2 - 1, _row_bottom + 9)), colour);
        }
    }
}

// Fetches fresh readers for each paint and moves them to the first visible sample;
// paintDecodedItems then walks them forward.
void WorkspacePainter::positionDecodedReaders()
{
    try {
        _dec_readers = _workspace->get_device()->get_decitems_store().iterators();
        // The number of samples that cover 3 pixels: 300 at a scale of 0.01, and 0 once a sample
        // is wider than 3 pixels.
        const qint64 min_width = static_cast<qint64>(3 / _geometry.scale);
        for (decitems::iterator& reader : _dec_readers) {
            reader.seek(_first_sample, min_width);
        }
    } catch (const std::exception& error) {
        // Without readers this paint shows no decoded item.
        _dec_readers.clear();
        qWarning() << "decoded items not read:" << error.what();
    }
}

// Consumes the readers placed by positionDecodedReaders, so a channel's items can be walked once
// per paint. Nothing is drawn while the transitions editor is enabled or before there are samples.
void WorkspacePainter::paintDecodedItems(quint64 channel, QPainter& painter)
{
    Workspace_device* device = _workspace->get_device();
    if (_available <= 0 || device->get_trs_editor().is_enabled()) {
        return;
    }
    // Mixes one part of the element colour with parts_bg parts of the background. A channel value
    // of 1.0 over a background of 0.0 gives 0.5 for one part and about 0.17 for five.
    const auto blend = [this](int parts_bg, double alpha) {
        const double sum = 1 + parts_bg;
        QColor out;
        out.setRgbF((_element_color.redF() + parts_bg * _bg_color.redF()) / sum,
                    (_element_color.greenF() + parts_bg * _bg_color.greenF()) / sum,
                    (_element_color.blueF() + parts_bg * _bg_color.blueF()) / sum, alpha);
        return out;
    };
    // Both ends share the same x, so the gradient is purely vertical, and its 20 pixels match the
    // height of the item strip.
    _gradient =
        QLinearGradient(QPointF(legend_width(), _row_middle - 10), QPointF(legend_width(), _row_middle + 10));
    _gradient.setColorAt(0, blend(1, 0.7));
    _gradient.setColorAt(1, blend(5, 0.8));
    // Set once for all items; paintDecodedItem has to put this brush back whenever it changes it.
    painter.setBrush(_gradient);

    Workspace_UI* ui = _workspace->get_ui();
    const qint64 min_width = static_cast<qint64>(3 / _geometry.scale);
    for (decitems::iterator& reader : _dec_readers) {
        if (static_cast<quint64>(reader.channel()) != channel ||
            !ui->is_decoder_shown(static_cast<qint64>(reader.source_id()))) {
            continue;
        }
        for (;;) {
            const std::optional<script::dec_item> item = reader.current();
            ++_counters.iterator_answers;
            // The first item that starts at or after the last visible sample ends the walk, which
            // relies on items arriving in order of their start.
            if (!item || item->start >= _last_sample) {
                break;
            }
            // Items narrower than about 3 pixels are left out; the limit is the one the readers
            // were placed with.
            if (item->end - item->start >= min_width) {
                ++_counters.draw_calls;
                paintDecodedItem(*item, painter);
            }
            if (!reader.has_next()) {
                break;
            }
            reader.next(_last_sample);
        }
    }
    painter.setBrush(Qt::NoBrush);
}

// Paints from the outside in: emphasis frames, then the strip, then either sample points or a
// text. The fill comes from the brush the caller has set.
void WorkspacePainter::paintDecodedItem(const script::dec_item& item, QPainter& painter)
{
    int left = 0;
    if (item.start < _first_sample) {
        if (item.end < _first_sample) {
            return;
        }
        left = legend_width() - 5; // the edge hides under the legend
    } else if (item.start > _last_sample) {
        return;
    } else {
        left = static_cast<int>(sample_to_x(item.start));
    }
    // An item that runs past the view ends 4 pixels beyond the widget, so its right border is not
    // seen.
    const int right = item.end < _last_sample ? static_cast<int>(sample_to_x(item.end)) - 1 : width() + 4;
    const QRect strip(QPoint(left, _row_middle - 10), QPoint(right, _row_middle + 9));

    if (item.emphasis != script::dec_item::emphasis_none) {
        // The frames must not be filled, so the gradient is set aside here and put back for the
        // strip.
        const QBrush kept = painter.brush();
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(_accent_color, 1));
        painter.drawRect(strip.adjusted(-3, -3, 3, 3));
        // Used for each emphasis other than success and error.
        QColor emphasis = QColor(0xff, 0x99, 0x00);
        if (item.emphasis == script::dec_item::emphasis_success) {
            emphasis = Vel_widgets::Vel_color::getColor(12);
        } else if (item.emphasis == script::dec_item::emphasis_error) {
            emphasis = Vel_widgets::Vel_color::getColor(14);
        }
        painter.setPen(QPen(emphasis, 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        painter.drawRect(QRect(QPoint(left - 1, strip.top() - 1), QPoint(right + 2, strip.bottom() + 2)));
        painter.setBrush(kept);
    }
    painter.setPen(QPen(_accent_color, 1));
    painter.drawRect(strip);
    // Where strips overlap, the item painted last under the pointer wins. paintElementsData clears
    // the field at the start of the pass.
    if (strip.contains(_mouse_x, _mouse_y)) {
        _hover_dec_item_data = item;
    }

    painter.setFont(_font_12d);
    // Sample points replace the text: this branch returns before the content is looked at.
    if (!item.sample_pts.isEmpty()) {
        painter.setBrush(_accent_color);
        QPen pen(_accent_color, 1, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
        const int y = _row_middle;
        // The two lists may differ in length; the shorter one sets the end.
        for (int i = 0; i < item.sample_pts.size() && i < item.sample_pts_types.size(); ++i) {
            const int x = static_cast<int>(sample_to_x(item.sample_pts.at(i)));
            // Markers on or under the legend and past the right edge are skipped, even though the
            // strip itself reaches there.
            if (x <= legend_width() || x >= width()) {
                continue;
            }
            using point = script::dec_item::sample_point;
            const point type = item.sample_pts_types.at(i);
            // The range test needs the four arrow kinds to stay together in the enumeration, from
            // up to left; one placed between them would get the arrow width too.
            pen.setWidth(type == point::dot ? 3 : (type >= point::up && type <= point::left ? 2 : 1));
            painter.setPen(pen);
            const QRect cell(QPoint(x - 5, y - 10), QPoint(x + 4, y + 9));
            switch (type) {
            case point::zero:
                painter.drawText(cell, Qt::AlignCenter, QStringLiteral("0"));
                break;
            case point::one:
                painter.drawText(cell, Qt::AlignCenter, QStringLiteral("1"));
                break;
            case point::cross:
                painter.drawText(cell, Qt::AlignCenter, QStringLiteral("x"));
                break;
            case point::dot:
                painter.drawPoint(x, y);
                break;
            case point::bar:
                painter.drawLine(x, y - 5, x, y + 5);
                break;
            case point::up:
                painter.drawPolygon(QPolygon({QPoint(x - 2, y + 1), QPoint(x, y - 1), QPoint(x + 2, y + 1)}));
                break;
            case point::down:
                painter.drawPolygon(QPolygon({QPoint(x - 2, y - 1), QPoint(x, y + 1), QPoint(x + 2, y - 1)}));
                break;
            case point::right:
                painter.drawPolygon(QPolygon({QPoint(x - 2, y + 2), QPoint(x, y), QPoint(x - 2, y - 2)}));
                break;
            case point::left:
                painter.drawPolygon(QPolygon({QPoint(x + 2, y + 2), QPoint(x, y), QPoint(x + 2, y - 2)}));
                break;
            }
        }
        painter.setPen(QPen(_accent_color, 1));
        // The next item is painted with the same painter and expects the gradient as its fill.
        painter.setBrush(_gradient);
        return;
    }
    // The first alternative that fits the strip.
    const QFontMetrics metrics = painter.fontMetrics();
    // The order of the alternatives decides, not their length: the first one that fits is taken,
    // and when none fits the strip stays without text.
    for (const QString& text : item.content) {
        if (metrics.horizontalAdvance(text) <= right - left) {
            painter.drawText(strip, Qt::AlignCenter, text.simplified());
            break;
        }
    }
}
