/*
 * Gives a QSplitter hand-painted handles. QSplitter calls createHandle when it needs a handle, and
 * the one returned paints its background and a grip of dots, repainting on enter and leave so that
 * the colour follows the mouse.
 */
#include "vel_widgets/controls/vel_splitter.h"

#include "vel_widgets/theme/vel_color.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>

namespace Vel_widgets {

namespace {
// Dots in each row or column. The divisors 5 and 10 in paintEvent are this count and its double,
// so they must change with it.
constexpr int grip_dots = 5;
// Below this thickness the handle shows no grip.
constexpr int grip_minimum_thickness = 8;
} // namespace

Vel_splitterhandle::Vel_splitterhandle(Qt::Orientation orientation, QSplitter* parent)
    : QSplitterHandle(orientation, parent)
{}

bool Vel_splitterhandle::event(QEvent* e)
{
    if (e->type() == QEvent::Enter || e->type() == QEvent::Leave)
        update();
    return QSplitterHandle::event(e);
}

void Vel_splitterhandle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Vel_color::getColor(Vel_color::Role::Background));
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor grip =
        Vel_color::getColor(underMouse() ? Vel_color::Role::Accent : Vel_color::Role::Disabled);
    painter.setPen(grip);
    painter.setBrush(grip);

    // A 3 x 3 px dot on the pixel (x, y): radius 1 plus the half-pixel pen.
    const auto dot = [&painter](int x, int y) { painter.drawEllipse(QPointF(x + 0.5, y + 0.5), 1.0, 1.0); };
    const int w = width();
    const int h = height();
    if (orientation() == Qt::Vertical) {
        // A horizontal bar: two rows of dots.
        if (h < grip_minimum_thickness)
            return;
        // The grip takes at most 40 x 15 px, centred, and shrinks with a smaller bar.
        const int gh = std::min(h, 15);
        const int gw = std::min(w, 40);
        // A bar 8 px high has its rows at y = 2 and y = 6.
        const int y0 = (h - gh) / 2 + gh / 4;
        // In a bar 200 px wide the dots stand at x = 84, 92, 100, 108 and 116: half a step in from
        // the grip's edge at 80, then 8 px apart.
        for (const int y : {y0, y0 + gh / 2}) {
            for (int k = 0; k < grip_dots; ++k)
                dot((w - gw) / 2 + gw / 10 + (k * gw) / 5, y);
        }
    } else {
        // A vertical bar: two columns of dots.
        if (w < grip_minimum_thickness)
            return;
        const int gw = std::min(w, 15);
        const int gh = std::min(h, 40);
        // The same sums with the axes swapped: a bar 10 px wide has its columns at x = 2 and x =
        // 7.
        const int x0 = (w - gw) / 2 + gw / 4;
        for (const int x : {x0, x0 + gw / 2}) {
            for (int k = 0; k < grip_dots; ++k)
                dot(x, (h - gh) / 2 + gh / 10 + (k * gh) / 5);
        }
    }
}

Vel_splitter::Vel_splitter(Qt::Orientation orientation, QWidget* parent) : QSplitter(orientation, parent) {}

QSplitterHandle* Vel_splitter::createHandle()
{
    return new Vel_splitterhandle(orientation(), this);
}

} // namespace Vel_widgets
