/*
 * Sets up and paints the plus, settings and close buttons of the tab strip. Each constructor fixes
 * the size and calls updateColors(), which renders the icon in the theme's colours of that moment;
 * nothing here listens for a theme change, so updateColors() must be called again after one. The
 * paint handlers read the background colour anew and choose only the icon's mode. Presses on the
 * plus and the cross go through pressLog, and the cross answers with a signal carrying its page.
 */
#include "vel_widgets/tabs/vel_tabbar_buttons.h"

#include "vel_widgets/controls/vel_button_row.h"
#include "vel_widgets/controls/vel_hover_events.h"
#include "vel_widgets/theme/vel_color.h"
#include "vel_widgets/theme/vel_focus_frame.h"
#include "vel_widgets/theme/vel_icon_lib.h"

#include <QDebug>
#include <QEvent>
#include <QPainter>

namespace Vel_widgets {

namespace {

QIcon tabbarIcon(Vel_icon_id id)
{
    const QColor accent = Vel_color::getColor(Vel_color::Role::Accent);
    return Vel_icon_lib::getIcon(id, Vel_color::getColor(Vel_color::Role::ButtonText),
                                 Vel_color::getColor(Vel_color::Role::Disabled), accent, accent);
}

// Plus and settings buttons: no disabled look, the icon in a centred square.
void paintTabbarButton(QAbstractButton& button, const QRect& iconRect)
{
    QPainter painter(&button);
    painter.setRenderHint(QPainter::Antialiasing);
    const QIcon::Mode mode = (button.underMouse() || button.isChecked()) ? QIcon::Selected : QIcon::Normal;
    painter.fillRect(button.rect(), Vel_color::getColor(Vel_color::Role::Background));
    button.icon().paint(&painter, iconRect, Qt::AlignCenter, mode, QIcon::Off);
    paintKeyboardFocus(painter, button);
}

} // namespace

Vel_tabbar_buttonplus::Vel_tabbar_buttonplus(QWidget* parent) : QPushButton(parent)
{
    setFixedSize(30, 30);
    setCheckable(false);
    setContentsMargins(0, 0, 0, 0);
    updateColors();
}

void Vel_tabbar_buttonplus::setLogName(const QString& name)
{
    logName = name;
}

void Vel_tabbar_buttonplus::updateColors()
{
    setIcon(tabbarIcon(Vel_icon_id::plus));
}

bool Vel_tabbar_buttonplus::event(QEvent* e)
{
    // The icon's colour depends on underMouse(), so entering and leaving need a repaint; update()
    // only queues it, and it runs after the base class has handled the event.
    if (e->type() == QEvent::Enter || e->type() == QEvent::Leave)
        update();
    return QPushButton::event(e);
}

void Vel_tabbar_buttonplus::pressFirst()
{
    if (!logName.isEmpty())
        qInfo() << logName << "clicked";
}

void Vel_tabbar_buttonplus::mousePressEvent(QMouseEvent* e)
{
    pressLog.handledPress([&] { QPushButton::mousePressEvent(e); });
}

void Vel_tabbar_buttonplus::paintEvent(QPaintEvent*)
{
    // In the fixed 30 px, (30 - 13) / 2 = 8 leaves 8 px before the icon and 9 after it.
    paintTabbarButton(*this, QRect((width() - 13) / 2, (height() - 13) / 2, 13, 13));
}

Vel_tabbar_buttonsettting::Vel_tabbar_buttonsettting(QWidget* parent) : Vel_button(parent, QString(), false)
{
    setFixedSize(26, 26);
    setCheckable(false);
    setContentsMargins(0, 0, 0, 0);
    updateColors();
}

void Vel_tabbar_buttonsettting::updateColors()
{
    QAbstractButton::setIcon(tabbarIcon(Vel_icon_id::sliders));
}

bool Vel_tabbar_buttonsettting::event(QEvent* e)
{
    if (e->type() == QEvent::Enter || e->type() == QEvent::Leave)
        update();
    return QPushButton::event(e);
}

// In the fixed 26 px the square starts at (26 - 11) / 2 = 7 and, 17 px wide, ends 2 px before the
// far edge.
void Vel_tabbar_buttonsettting::paintEvent(QPaintEvent*)
{
    // The glyph sits 3 px right of and below the centre.
    paintTabbarButton(*this, QRect((width() - 11) / 2, (height() - 11) / 2, 17, 17));
}

void Vel_tabbar_buttonsettting::resizeEvent(QResizeEvent* e)
{
    QPushButton::resizeEvent(e);
}

// The page must stay alive as long as the button can be pressed, since the signal dereferences it;
// a null page sends no signal.
Vel_tabbarbuttonclosetab::Vel_tabbarbuttonclosetab(QWidget* page, QWidget* parent)
    : QToolButton(parent), page(page)
{
    setFixedSize(12, 12);
    updateColors();
    // Space on the focused cross asks for the close as a click does; the
    // mouse's press never reaches the button's own pressed().
    connect(this, &QAbstractButton::pressed, this, [this] {
        // Unqualified, page would name the constructor's parameter, which this lambda does not
        // capture.
        if (this->page)
            emit pressed(*this->page);
    });
}

void Vel_tabbarbuttonclosetab::setLogName(const QString& name)
{
    logName = name;
}

void Vel_tabbarbuttonclosetab::updateColors()
{
    const QColor text = Vel_color::getColor(Vel_color::Role::Text);
    // An idle cross takes the theme's Disabled colour; one drawn in Disabled mode takes the
    // background's and vanishes into the fill of paintEvent.
    setIcon(Vel_icon_lib::getIcon(Vel_icon_id::times, Vel_color::getColor(Vel_color::Role::Disabled),
                                  Vel_color::getColor(Vel_color::Role::Background), text, text));
    update();
}

bool Vel_tabbarbuttonclosetab::event(QEvent* e)
{
    // Returning false tells Qt the event was not handled, so a wheel turn, for one, can go on to
    // the parent.
    if (!handleHoverAndWheel(*this, e))
        return false;
    return QToolButton::event(e);
}

void Vel_tabbarbuttonclosetab::pressFirst()
{
    if (!logName.isEmpty())
        qInfo() << logName << "clicked";
}

void Vel_tabbarbuttonclosetab::mousePressEvent(QMouseEvent*)
{
    // QToolButton's handler is left out on purpose: it would emit pressed(), and the constructor's
    // connection would then request the close a second time.
    pressLog.handledPress([&] {
        if (page)
            emit pressed(*page);
    });
}

void Vel_tabbarbuttonclosetab::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(Qt::transparent);
    painter.setBrush(Vel_color::getColor(Vel_color::Role::Background));
    painter.drawRect(rect());
    painter.setRenderHint(QPainter::Antialiasing);
    const QIcon::Mode mode = button_row::look(*this, true, QColor()).mode;
    icon().paint(&painter, rect(), Qt::AlignCenter, mode, QIcon::Off);
    paintKeyboardFocus(painter, *this);
}

} // namespace Vel_widgets
