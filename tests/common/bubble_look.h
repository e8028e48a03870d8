#pragma once

#include "vel_widgets/bubbles/vel_bubblebox.h"
#include "vel_widgets/theme/vel_compositing.h"

#include <QPoint>
#include <QRect>

// The desktop's answer on transparency (whether a compositing manager runs)
// while it lives; switching it is a compositor started or stopped.
struct desktop_answer
{
    explicit desktop_answer(bool composites) : composites(composites)
    {
        Vel_widgets::setDesktopCompositesProbe([this] { return this->composites; });
    }
    ~desktop_answer() { Vel_widgets::setDesktopCompositesProbe({}); }
    desktop_answer(const desktop_answer&) = delete;
    desktop_answer& operator=(const desktop_answer&) = delete;

    bool composites;
};

// The body of a bubble: the bubble less the strip of its arrow.
inline QRect bubble_body(const Vel_widgets::Vel_bubblebox& bubble)
{
    const QRect all = bubble.rect();
    const int strip = Vel_widgets::Vel_bubblebox::arrow_size_px;
    switch (bubble.getSide()) {
    case Vel_widgets::Vel_bubblebox::RightOfAnchor:
        return all.adjusted(strip, 0, 0, 0);
    case Vel_widgets::Vel_bubblebox::BelowAnchor:
        return all.adjusted(0, strip, 0, 0);
    default:
        return all.adjusted(0, 0, -strip, 0);
    }
}

// The corner of a bubble beside the root of its arrow, where nothing is drawn.
inline QPoint bubble_strip_corner(const Vel_widgets::Vel_bubblebox& bubble)
{
    return bubble.getSide() == Vel_widgets::Vel_bubblebox::LeftOfAnchor ? QPoint(bubble.width() - 1, 0)
                                                                        : QPoint(0, 0);
}
