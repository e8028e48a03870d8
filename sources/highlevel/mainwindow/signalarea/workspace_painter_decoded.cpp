// Decoded items picked in the decoded-data views: their highlight bars under
// the trace of their channel, fading in as the previous ones fade out.

#include "highlevel/mainwindow/signalarea/workspace_painter.h"

#include "global/app_settings.h"

#include <QPainter>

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
    if (_light_packets.isEmpty() && _light_packets2.isEmpty()) {
        _light_packet_timer.stop();
    } else if (!_light_packet_timer.isActive()) {
        _light_packet_timer.start();
    }
    if (_unlocked) {
        refresh();
    }
}

void WorkspacePainter::refreshTimeoutLightPacket()
{
    bool changed = false;
    for (light_packet_t& packet : _light_packets) {
        if (packet.fade < 100) {
            packet.fade = static_cast<qint8>(packet.fade + 5);
            changed = true;
        }
    }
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
    if (changed) {
        update();
    }
}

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
                x2 = x1 + 10;
            }
            QColor colour = printer_friendly ? QColor(0, 0, 0) : QColor(255, 255, 255);
            colour.setAlpha(packet.fade + 25);
            painter.fillRect(QRect(QPoint(x1, _row_bottom + 5), QPoint(x2 - 1, _row_bottom + 9)), colour);
        }
    }
}
