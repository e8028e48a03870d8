#include "vel_widgets/bubbles/vel_bubblebox.h"

#include "vel_widgets/bubbles/vel_bubble_manager.h"
#include "vel_widgets/bubbles/vel_popup_input_watch.h"
#include "vel_widgets/controls/vel_hover_events.h"
#include "vel_widgets/controls/vel_tab_stops.h"
#include "vel_widgets/theme/vel_color.h"
#include "vel_widgets/theme/vel_compositing.h"
#include "vel_widgets/theme/vel_paint.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDebug>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QPropertyAnimation>
#include <QRegion>
#include <QScreen>

#include <algorithm>

namespace Vel_widgets {

namespace {
constexpr int fade_ms = 100;
constexpr int arrow_reach_px = 14;
constexpr qreal body_radius = 5;
} // namespace

Vel_bubblebox::Vel_bubblebox(QWidget* anchor, int side)
    : QWidget(anchor, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint), anchor(anchor),
      contentGrid(new QGridLayout(this)), manager(Vel_bubble_manager::instance()),
      opacityEffect(new QGraphicsOpacityEffect(this)),
      opacityAnimation(new QPropertyAnimation(opacityEffect, "opacity", this)),
      inputWatch(new Vel_popup_input_watch(this)), side(side)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_WindowPropagation);

    contentGrid->setSpacing(0);
    switch (side) {
    case RightOfAnchor:
        contentGrid->setContentsMargins(23, 10, 10, 10);
        setMinimumSize(93, 40);
        break;
    case BelowAnchor:
        contentGrid->setContentsMargins(10, 23, 10, 10);
        setMinimumSize(80, 53);
        break;
    case LeftOfAnchor:
        contentGrid->setContentsMargins(10, 10, 23, 10);
        setMinimumSize(93, 40);
        break;
    default:
        contentGrid->setContentsMargins(0, 0, 0, 0);
        break;
    }

    opacityEffect->setOpacity(full_opacity);
    setGraphicsEffect(opacityEffect);
    opacityAnimation->setStartValue(full_opacity);
    connect(manager, &Vel_bubble_manager::opacityBubbles, this, &Vel_bubblebox::onOpacityBubbles);
    // The open popup holds the pointer: the waveform view sees no Enter then,
    // and the bubble follows the pointer itself.
    connect(inputWatch, &Vel_popup_input_watch::pointerEnteredFadingArea, manager,
            &Vel_bubble_manager::onOpacityBubblesNeed);
    connect(inputWatch, &Vel_popup_input_watch::pointerEnteredPopup, this,
            [this] { fadeTo(full_opacity, fade_ms); });
}

void Vel_bubblebox::addWidget(QWidget* w)
{
    contentGrid->addWidget(w);
    fitToContent();
}

void Vel_bubblebox::removeWidget(QWidget* w)
{
    contentGrid->removeWidget(w);
    fitToContent();
}

QSize Vel_bubblebox::bubbleLayoutSizeHint() const
{
    return contentGrid->sizeHint();
}

double Vel_bubblebox::currentOpacity() const
{
    return opacityEffect->opacity();
}

void Vel_bubblebox::setAllowHide(bool b)
{
    qDebug() << Q_FUNC_INFO << b;
    if (b) {
        if (dialogDepth++ == 0) {
            showAfterDialog = isVisible();
            hide();
        }
        return;
    }
    if (dialogDepth == 0 || --dialogDepth > 0)
        return;
    if (showAfterDialog) {
        showAfterDialog = false;
        // The dialog has gone and took the activation with it. The window the
        // bubble came from is active again before the bubble takes the input
        // back: an activation arriving while a popup is open is not passed
        // on, and that window would be left without the keys once the bubble
        // closes.
        QWidget* home = anchor ? anchor->window() : nullptr;
        if (home && QApplication::activeWindow() == nullptr) {
            QApplication::setActiveWindow(home);
            home->activateWindow();
        }
        show();
    }
}

void Vel_bubblebox::setVisible(bool visible)
{
    if (!visible && showing) {
        hideOnceShown = true;
        return;
    }
    if (!visible) {
        // An entry that hid the bubble as it was pressed gets no release: up
        // again, or it keeps the focus pressed when the bubble next opens and
        // takes Escape for itself.
        for (QAbstractButton* button : findChildren<QAbstractButton*>()) {
            if (button->isDown())
                button->setDown(false);
        }
        QWidget::setVisible(false);
        // The anchor shows no pointer over it that has gone meanwhile.
        if (anchor)
            leaveUnlessPointed(*anchor);
        // Qt gives a popup shown again the focus its content had when it
        // closed: a slider chosen then would take the wheel at once. A bubble
        // reopened starts as a fresh one does; one that steps aside for a
        // dialog comes back as it was.
        if (dialogDepth == 0) {
            if (QWidget* kept = focusWidget())
                kept->clearFocus();
        }
        return;
    }
    showing = true;
    hideOnceShown = false;
    QWidget::setVisible(true);
    showing = false;
    if (hideOnceShown) {
        hideOnceShown = false;
        QWidget::setVisible(false);
    }
}

void Vel_bubblebox::fadeTo(double opacity, int duration_ms)
{
    opacityAnimation->stop();
    opacityAnimation->setDuration(duration_ms);
    opacityAnimation->setStartValue(opacityEffect->opacity());
    opacityAnimation->setEndValue(opacity);
    opacityAnimation->start();
    update();
}

void Vel_bubblebox::onOpacityBubbles()
{
    // Every bubble fades on every entry of the pointer into the waveform
    // area: nothing of it goes to the log. A desktop without transparency
    // would show the faded bubble over black, not over the signals.
    if (isVisible() && seeThrough)
        fadeTo(faded_opacity, fade_ms);
}

bool Vel_bubblebox::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::Enter:
        fadeTo(full_opacity, fade_ms);
        break;
    case QEvent::Show:
        inputWatch->start();
        break;
    case QEvent::Hide:
        inputWatch->stop();
        break;
    default:
        break;
    }
    return QWidget::event(e);
}

bool Vel_bubblebox::focusNextPrevChild(bool next)
{
    // Content is built and rebuilt while the bubble lives (the items of a
    // list, the fields of a script's form): Qt's chain keeps the order of
    // making, which is not the order they show in.
    return focusNextStop(*this, next) || QWidget::focusNextPrevChild(next);
}

void Vel_bubblebox::mousePressEvent(QMouseEvent* e)
{
    // A press outside closes the bubble (QWidget's handling of popups). Where
    // the platform passes that press on to what lies under it, the bubble's
    // own button would open it again at once: a press on the anchor stops.
    if (!rect().contains(e->pos())) {
        const bool on_anchor = anchor && anchor->rect().contains(anchor->mapFromGlobal(e->globalPos()));
        setAttribute(Qt::WA_NoMouseReplay, on_anchor);
    }
    QWidget::mousePressEvent(e);
}

void Vel_bubblebox::mouseMoveEvent(QMouseEvent*)
{
    if (windowOpacity() < full_opacity)
        setWindowOpacity(full_opacity);
    update();
}

int Vel_bubblebox::extentAlongSide() const
{
    return side == BelowAnchor ? width() : height();
}

void Vel_bubblebox::placeBesideAnchor()
{
    if (!anchor || !hasBody())
        return;
    QPoint g;
    int anchor_extent = 0;
    switch (side) {
    case RightOfAnchor:
        g = anchor->mapToGlobal(QPoint(anchor->width() - 1, 0));
        anchor_extent = anchor->height();
        break;
    case BelowAnchor:
        g = anchor->mapToGlobal(QPoint(0, anchor->height() - 1));
        anchor_extent = anchor->width();
        break;
    default:
        g = anchor->mapToGlobal(QPoint(0, 0));
        anchor_extent = anchor->height();
        break;
    }

    // An anchor outside every screen (a screen just unplugged) takes the
    // anchor's own screen, then the primary one.
    QScreen* screen = QGuiApplication::screenAt(g);
    if (!screen)
        screen = anchor->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect s = screen->geometry();

    const int h = anchor_extent / 2;
    const bool vertical = side != BelowAnchor;
    const int c = (vertical ? g.y() : g.x()) + h;
    const int screen_start = vertical ? s.top() : s.left();
    const int screen_extent = vertical ? s.height() : s.width();
    const int own_extent = extentAlongSide();
    if (screen_extent <= 0)
        return;

    // The arrow sits on the bubble where the anchor's centre sits on its
    // screen, which keeps the bubble on that screen.
    int a = static_cast<int>(double(c - screen_start) / double(screen_extent) * own_extent);
    a = std::min(a, own_extent - arrow_margin_px);
    a = std::max(a, arrow_margin_px);
    arrowOffset = a;

    const int along = h + c - a - arrow_size_px;
    switch (side) {
    case RightOfAnchor:
        move(g.x(), along);
        break;
    case BelowAnchor:
        move(along, g.y());
        break;
    default:
        move(g.x() - width(), along);
        break;
    }
}

void Vel_bubblebox::followDesktop()
{
    seeThrough = desktopComposites();
    // The opacity effect paints through an image of its own: pointless where
    // nothing fades.
    opacityEffect->setEnabled(seeThrough);
}

void Vel_bubblebox::updateWindowShape()
{
    if (seeThrough || !hasBody()) {
        clearMask();
        return;
    }
    // The window system cuts a window to a shape without a compositor: the
    // desktop shows what lies beside the arrow, where it would show black.
    clampArrowOffset();
    setMask(QRegion(bodyRect()) + arrowPixels());
}

void Vel_bubblebox::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    followDesktop();
    // The content may have changed since the last fit (a new scale, a new text).
    fitToContent();
    placeBesideAnchor();
    updateWindowShape();
    setAttribute(Qt::WA_NoMouseReplay, false);
    opacityAnimation->stop();
    fadeTo(full_opacity, 1);
    // From now on the pointer is the bubble's: the window behind shows it
    // on the anchor, as after the click that opens a bubble.
    if (anchor)
        holdPointerOn(*anchor);
}

void Vel_bubblebox::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    fitToContent();
    updateWindowShape();
    update();
}

void Vel_bubblebox::clearAndFitShape(QPainter& painter)
{
    // Every pixel opaque where the desktop would show transparent ones black.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(),
                     seeThrough ? QColor(Qt::transparent) : Vel_color::getColor(Vel_color::Role::Background));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    fitToContent();
}

void Vel_bubblebox::fitToContent()
{
    setFixedSize(contentGrid->sizeHint());
}

QRect Vel_bubblebox::bodyRect() const
{
    const int w = width();
    const int h = height();
    switch (side) {
    case RightOfAnchor:
        return QRect(arrow_size_px, 0, w - arrow_size_px, h);
    case BelowAnchor:
        return QRect(0, arrow_size_px, w, h - arrow_size_px);
    default:
        return QRect(0, 0, w - arrow_size_px, h);
    }
}

void Vel_bubblebox::clampArrowOffset()
{
    arrowOffset = std::max(std::min(arrowOffset, extentAlongSide() - arrow_margin_px), arrow_margin_px);
}

QPolygon Vel_bubblebox::arrowFill() const
{
    const int w = width();
    const int a = arrowOffset;
    QPolygon fill;
    switch (side) {
    case RightOfAnchor:
        fill << QPoint(0, a) << QPoint(arrow_reach_px, a + arrow_reach_px)
             << QPoint(arrow_reach_px, a - arrow_reach_px);
        break;
    case BelowAnchor:
        fill << QPoint(a, 0) << QPoint(a + arrow_reach_px, arrow_reach_px)
             << QPoint(a - arrow_reach_px, arrow_reach_px);
        break;
    default:
        fill << QPoint(w, a) << QPoint(w - arrow_reach_px, a - arrow_reach_px)
             << QPoint(w - arrow_reach_px, a + arrow_reach_px);
        break;
    }
    return fill;
}

QRegion Vel_bubblebox::arrowPixels() const
{
    // Line by line across the strip: the two pixels the arrow's outline runs
    // through and those between them.
    QRegion pixels;
    const int a = arrowOffset;
    for (int i = 0; i < arrow_size_px; ++i) {
        switch (side) {
        case RightOfAnchor:
            pixels += QRect(i, a - i, 1, 2 * i + 1);
            break;
        case BelowAnchor:
            pixels += QRect(a - i, i, 2 * i + 1, 1);
            break;
        default:
            pixels += QRect(width() - 1 - i, a - i, 1, 2 * i + 1);
            break;
        }
    }
    return pixels;
}

void Vel_bubblebox::paintArrow(QPainter& painter)
{
    clampArrowOffset();
    const int w = width();
    const int a = arrowOffset;

    // The fill covers the body's outline where the arrow joins it.
    const QPen outline = painter.pen();
    painter.setPen(Qt::NoPen);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.drawPolygon(arrowFill());

    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(outline);
    const qreal o = 0.5; // on pixel centres, so the tip column is sharp
    const qreal s = arrow_size_px;
    switch (side) {
    case RightOfAnchor:
        painter.drawLine(QPointF(s + o, a - s + o), QPointF(o, a + o));
        painter.drawLine(QPointF(o, a + o), QPointF(s + o, a + s + o));
        break;
    case BelowAnchor:
        painter.drawLine(QPointF(a + o, o), QPointF(a - s + o, s + o));
        painter.drawLine(QPointF(a + o, o), QPointF(a + s + o, s + o));
        break;
    default:
        painter.drawLine(QPointF(w - s - o, a - s + o), QPointF(w - o, a + o));
        painter.drawLine(QPointF(w - o, a + o), QPointF(w - s - o, a + s + o));
        break;
    }
}

void Vel_bubblebox::paintBody(QPainter& painter, const QColor& fill)
{
    const QColor outline = Vel_color::getColor(Vel_color::Role::Text);
    const QRect body = bodyRect();
    // The arrow, and a rounded body, are drawn in this brush and pen.
    painter.setBrush(fill);
    painter.setPen(outline);
    if (seeThrough) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.drawRoundedRect(crispOutline(body), body_radius, body_radius);
    } else {
        // Round corners would leave pixels outside them, which the desktop
        // shows black: square, with whole corner pixels.
        painter.fillRect(body, outline);
        painter.fillRect(body.adjusted(1, 1, -1, -1), fill);
    }
    paintArrow(painter);
}

void Vel_bubblebox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    clearAndFitShape(painter);
    if (hasBody())
        paintBody(painter, Vel_color::getColor(Vel_color::Role::Background));
}

} // namespace Vel_widgets
