#include "highlevel/mainwindow/signalarea/workspace_painter.h"

// The grey veils over the view while the user picks a region: the band to
// fit (modes 9 and 10) or the rectangle of a screenshot (modes 7 and 8).

#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cstdlib>

namespace {

// Veils the whole widget but `clear`, which is outlined in `outline`.
void veil_around(QPainter& painter, const QRect& widget, const QRect& clear, const QColor& outline)
{
    painter.save();
    painter.setClipRegion(QRegion(widget).subtracted(QRegion(clear)));
    painter.fillRect(widget, WorkspacePainter::veilColor());
    painter.restore();
    painter.setPen(outline);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(clear);
}

} // namespace

void WorkspacePainter::paintFitRegionVeil(QPainter& painter)
{
    const int mode = _geometry.mode;
    if (mode == 9) {
        painter.fillRect(rect(), veilColor());
    } else if (mode == 10) {
        // The second corner is the pointer's last place over the view, which
        // stays while the pointer is elsewhere.
        const QRect band(std::min(_region_start_x, _drag_x), 50, std::abs(_drag_x - _region_start_x),
                         height() - 101);
        veil_around(painter, rect(), band, _bg_color);
    }
}

void WorkspacePainter::paintScreenshotVeil(QPainter& painter)
{
    const int mode = _geometry.mode;
    if (mode == 7) {
        painter.fillRect(rect(), veilColor());
    } else if (mode == 8) {
        const QRect area(std::min(_region_start_x, _drag_x), std::min(_region_start_y, _drag_y),
                         std::abs(_drag_x - _region_start_x), std::abs(_drag_y - _region_start_y));
        veil_around(painter, rect(), area, _bg_color);
    }
}
