/*
 * Paints the device item and derives the colour of its state bar from the status text. setStatus
 * is the centre: it picks the colour through statusRole, decides whether the bar blinks and starts
 * or stops the timer. refresh and setServerConnected go back through it to look the colour up
 * again. While the bar blinks, each timer tick runs refreshTimeoutBlink, which swaps the shade,
 * and paintEvent draws what these left in the members.
 */
#include "highlevel/mainwindow/statusbar/statusbar_item_infodevice.h"

#include "highlevel/workspace/workspace_status.h"
#include "vel_widgets/controls/vel_hover_events.h"
#include "vel_widgets/theme/vel_color.h"

#include <QEvent>
#include <QPainter>
#include <QTextOption>

using Vel_widgets::Vel_color;

namespace {

// How much lighter the bar is in the bright half of a blink (HSL lightness).
constexpr int blink_lightening = 30;

} // namespace

StatusBar_item_infodevice::StatusBar_item_infodevice(QWidget* parent)
    : QWidget(parent), color(Vel_color::getColor(2))
{
    blinkTimer.setInterval(blink_interval_ms);
    blinkTimer.setSingleShot(false);
    connect(&blinkTimer, &QTimer::timeout, this, &StatusBar_item_infodevice::refreshTimeoutBlink);
    setStyleSheet(QStringLiteral("border:0px solid black;"));
    QFont itemFont(QStringLiteral("Segoe UI"));
    itemFont.setPixelSize(14);
    setFont(itemFont);
    setFixedSize(item_width, item_height);
    setMouseTracking(true);
}

int StatusBar_item_infodevice::statusRole(const QString& text)
{
    using code = Workspace_Status::code;
    if (text.isEmpty())
        return 2;
    if (text == Workspace_Status::status_text(code::offline))
        return 10;
    if (text == Workspace_Status::status_text(code::generating))
        return 11;
    if (text == Workspace_Status::status_text(code::ready) ||
        text == Workspace_Status::status_text(code::demo))
        return 12;
    if (text == Workspace_Status::status_text(code::error))
        return 14;
    // Texts not matched above share this role, which is also the one refreshTimeoutBlink takes as
    // its base shade.
    return 13;
}

void StatusBar_item_infodevice::setStatus(const QString& text)
{
    color = Vel_color::getColor(statusRole(text));
    blinking = text == Workspace_Status::status_text(Workspace_Status::code::waiting_next_trigger);
    // start() on a running timer begins its interval anew, so a waiting status repeated faster
    // than the interval would keep it from ever firing; hence the test for an active timer.
    if (!blinking)
        blinkTimer.stop();
    else if (!blinkTimer.isActive())
        blinkTimer.start();
    statusText = text;
    update();
}

void StatusBar_item_infodevice::refresh()
{
    // Passes the member to a method that assigns it to itself, which QString allows. A blinking
    // bar goes back to its base shade.
    setStatus(statusText);
}

void StatusBar_item_infodevice::setName(const QString& text)
{
    nameText = text;
    update();
}

void StatusBar_item_infodevice::setServerConnected(bool connected)
{
    if (serverHighlight == connected)
        return;
    serverHighlight = connected;
    refresh();
}

void StatusBar_item_infodevice::refreshTimeoutBlink()
{
    if (blinking) {
        const QColor base = Vel_color::getColor(13);
        // The lightness tells which half of the blink shows: from a base of 120 one tick gives
        // 150, and the next finds 150 and restores the base. The cap keeps a base of 240 at 255,
        // the top of the HSL scale.
        if (color.lightness() == base.lightness()) {
            QColor lighter;
            lighter.setHsl(base.hslHue(), base.hslSaturation(),
                           qMin(base.lightness() + blink_lightening, 255), 255);
            color = lighter;
        } else {
            color = base;
        }
    }
    update();
}

bool StatusBar_item_infodevice::event(QEvent* e)
{
    Vel_widgets::updateOnPointerChange(*this, e);
    return QWidget::event(e);
}

void StatusBar_item_infodevice::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The same two roles as the background in MainWindowStatusBar::themeChanged, so that the item
    // blends into the bar.
    painter.fillRect(rect(), Vel_color::getColor(serverHighlight ? 13 : 2));
    // The state bar: 15 x 40 pixels at the left edge.
    painter.fillRect(QRect(0, 0, 15, 40), color);

    QTextOption option;
    option.setAlignment(Qt::AlignJustify);
    painter.setPen(Vel_color::getColor(5));
    // The name takes the upper half and the status the lower, 20 pixels each at the fixed height
    // of 40.
    const int half = height() / 2;
    painter.drawText(QRectF(25, 0, width() - 25, half), nameText, option);
    if (!statusText.isEmpty())
        painter.drawText(QRectF(25, half, width() - 25, half), statusText, option);
}
