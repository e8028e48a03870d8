/*
 * Paints a scroll bar by hand and animates it between a rest look and a hover look. Enter and
 * leave events call animateTo, whose two animations run side by side and write the thickness and
 * alpha properties. Each setter stores its value and asks for a repaint, and paintEvent draws from
 * those two fields. The style sheet only shapes the geometry: the style gives the handle's length,
 * while its offset is computed here.
 */
#include "vel_widgets/controls/vel_scrollbar.h"

#include "vel_widgets/theme/vel_color.h"

#include <QEvent>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QStyleOptionSlider>

namespace Vel_widgets {

namespace {
// No arrow buttons: the groove spans the whole bar.
const char* const overlay_scroll_bar_style = "QScrollBar {    border: none;}"
                                             "QScrollBar:vertical {          margin: 0px 0px 0px 0px;}"
                                             "QScrollBar::add-line:vertical {    height: 0px;    "
                                             "subcontrol-position: bottom;    subcontrol-origin: margin;}"
                                             "QScrollBar::sub-line:vertical {    height: 0px;    "
                                             "subcontrol-position: top;    subcontrol-origin: margin;}"
                                             "QScrollBar:horizontal {          margin: 0px 0px 0px 0px;}"
                                             "QScrollBar::add-line:horizontal {    width: 0px;    "
                                             "subcontrol-position: left;    subcontrol-origin: margin;}"
                                             "QScrollBar::sub-line:horizontal {    width: 0px;    "
                                             "subcontrol-position: right;    subcontrol-origin: margin;}";
} // namespace

// The animations find their targets by the property names "alpha" and "thickness", so these
// strings must change together with the Q_PROPERTY lines.
Vel_scrollbar::Vel_scrollbar(QWidget* parent)
    : QScrollBar(parent), animationGroup(new QParallelAnimationGroup(this)),
      alphaAnimation(new QPropertyAnimation(this, "alpha")),
      thicknessAnimation(new QPropertyAnimation(this, "thickness"))
{
    // The group takes ownership of both animations.
    animationGroup->addAnimation(thicknessAnimation);
    animationGroup->addAnimation(alphaAnimation);
    setStyleSheet(QString::fromLatin1(overlay_scroll_bar_style));
    // Keeps Qt from filling the background, so that the area beside the strip stays see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    thickness = rest_thickness;
    alpha = rest_alpha;
    thicknessAnimation->setStartValue(rest_thickness);
    alphaAnimation->setStartValue(rest_alpha);
}

void Vel_scrollbar::setThickness(float value)
{
    thickness = value;
    update();
}

void Vel_scrollbar::setAlpha(int value)
{
    alpha = value;
    update();
}

void Vel_scrollbar::animateTo(float endThickness, int endAlpha)
{
    // The running transition ends before new values are set, and the new one starts from the
    // current fields. A pointer that leaves when the thickness is 7.5 makes the bar shrink from
    // 7.5 to 5, without a jump to 10 first.
    animationGroup->stop();
    thicknessAnimation->setDuration(transition_ms);
    thicknessAnimation->setStartValue(thickness);
    thicknessAnimation->setEndValue(endThickness);
    alphaAnimation->setDuration(transition_ms);
    alphaAnimation->setStartValue(alpha);
    alphaAnimation->setEndValue(endAlpha);
    animationGroup->start();
}

void Vel_scrollbar::enterEvent(QEvent* e)
{
    animateTo(hover_thickness, hover_alpha);
    QScrollBar::enterEvent(e);
}

void Vel_scrollbar::leaveEvent(QEvent* e)
{
    animateTo(rest_thickness, rest_alpha);
    QScrollBar::leaveEvent(e);
}

bool Vel_scrollbar::event(QEvent* e)
{
    if (e->type() == QEvent::Wheel)
        activateWindow();
    else if (e->type() == QEvent::Resize)
        update();
    return QScrollBar::event(e);
}

void Vel_scrollbar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    painter.setRenderHint(QPainter::Antialiasing);

    QStyleOptionSlider option;
    initStyleOption(&option);
    // Only the length of this rectangle is used; the strip and the handle get their place across
    // the bar from the thickness.
    const QRect handle_rect =
        style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    const bool vertical = orientation() == Qt::Vertical;
    const int handle_length = vertical ? handle_rect.height() : handle_rect.width();

    // An empty range shows nothing; what lies beneath stays visible.
    if (maximum() == minimum()) {
        painter.fillRect(rect(), Qt::transparent);
        // Leaving here also keeps the divisions by span below from a zero divisor.
        return;
    }

    // Whole pixels only: 7.9 in mid-animation draws 7.
    const int t = static_cast<int>(thickness);
    const int length = vertical ? height() : width();
    // Each limit is converted before the subtraction, so a very wide range cannot overflow int.
    const float span = float(maximum()) - float(minimum());
    // With a length of 200, a handle of 40, a range of 0 to 100 and the slider at 50, the offset
    // is 100 - 20 = 80, the middle of the 160 px that are free.
    const float position = float(sliderPosition()) - float(minimum());
    // From 0 at the minimum to length - handle_length at the maximum.
    const int offset = static_cast<int>(length * position / span - position * handle_length / span);

    QColor handle_colour = Vel_color::getColor(Vel_color::Role::IconHover);
    // Only the handle fades; the strip keeps the alpha of its theme colour.
    handle_colour.setAlpha(alpha);
    const QColor strip_colour = Vel_color::getColor(Vel_color::Role::Track);
    if (vertical) {
        // Measured from the right edge: in a bar 12 px wide with t = 5, strip and handle start at
        // x = 7.
        painter.fillRect(QRect(width() - t, 0, t, height()), strip_colour);
        painter.setBrush(handle_colour);
        painter.drawRoundedRect(QRect(width() - t, offset, t, handle_length), 2, 2);
    } else {
        painter.fillRect(QRect(0, height() - t, width(), t), strip_colour);
        painter.setBrush(handle_colour);
        painter.drawRoundedRect(QRect(offset, height() - t, handle_length, t), 2, 2);
    }
}

} // namespace Vel_widgets
