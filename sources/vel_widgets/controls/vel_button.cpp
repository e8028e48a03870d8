#include "vel_widgets/controls/vel_button.h"

#include "vel_widgets/controls/vel_button_row.h"
#include "vel_widgets/controls/vel_hover_events.h"
#include "vel_widgets/controls/vel_outside_text.h"
#include "vel_widgets/theme/vel_color.h"
#include "vel_widgets/theme/vel_focus_frame.h"
#include "vel_widgets/theme/vel_paint.h"

#include <QDebug>
#include <QEvent>
#include <QPainter>

namespace Vel_widgets {

namespace {

using button_row::badge_width;
using button_row::text_padding;

constexpr int empty_minimum_width = 35;

} // namespace

QIcon buttonIcon(Vel_icon_id id)
{
    const QColor on_accent = Vel_color::getColor(Vel_color::Role::TextOnAccent);
    return Vel_icon_lib::getIcon(id, Vel_color::getColor(Vel_color::Role::ButtonText),
                                 Vel_color::getColor(Vel_color::Role::Disabled), on_accent, on_accent);
}

Vel_button::Vel_button(QWidget* parent, const QString& text, bool isNew)
    : Vel_button(parent, Vel_icon_id::no_icon, text, isNew)
{}

Vel_button::Vel_button(QWidget* parent, const Vel_icon_id& icon, const QString& text, bool isNew)
    : QPushButton(text, parent), Vel_standardnew(isNew), iconId(icon)
{
    button_row::setUp(*this);
    setMinimumWidth(textWidth(font(), text) + text_padding);
    rebuildIcon();
}

void Vel_button::setText(const QString& text)
{
    QPushButton::setText(text);
    setMinimumWidth(text.isEmpty() ? empty_minimum_width : textWidth(font(), text) + text_padding);
}

void Vel_button::setIcon(const Vel_icon_id& icon)
{
    iconId = icon;
    rebuildIcon();
}

void Vel_button::updateColors()
{
    rebuildIcon();
}

void Vel_button::setToolTipWhenElided(bool enabled)
{
    toolTipWhenElided = enabled;
}

void Vel_button::setLogName(const QString& name)
{
    logName = name;
}

void Vel_button::rebuildIcon()
{
    QPushButton::setIcon(buttonIcon(iconId));
}

bool Vel_button::event(QEvent* e)
{
    if (!handleHoverAndWheel(*this, e))
        return false;
    return QPushButton::event(e);
}

void Vel_button::pressFirst()
{
    if (isEnabled())
        removeNewMark(this);
    if (!logName.isEmpty())
        qInfo() << logName << "clicked";
}

void Vel_button::mousePressEvent(QMouseEvent* e)
{
    pressLog.handledPress([&] { QPushButton::mousePressEvent(e); });
}

void Vel_button::mouseMoveEvent(QMouseEvent*)
{
    update();
}

void Vel_button::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    QColor outline = Vel_color::getColor(Vel_color::Role::ButtonText);
    QColor fill = Vel_color::getColor(Vel_color::Role::Background);
    QIcon::Mode mode = QIcon::Normal;
    if (isDown()) {
        outline = Vel_color::getColor(Vel_color::Role::TextOnAccent);
        fill = Vel_color::getColor(Vel_color::Role::AccentPressed);
        mode = QIcon::Selected;
    } else if (underMouse() || isChecked()) {
        outline = Vel_color::getColor(Vel_color::Role::TextOnAccent);
        fill = Vel_color::getColor(Vel_color::Role::Accent);
        mode = QIcon::Selected;
    }
    if (!isEnabled()) {
        outline = Vel_color::getColor(Vel_color::Role::Disabled);
        fill = Vel_color::getColor(Vel_color::Role::Background);
        mode = QIcon::Disabled;
    }

    int text_width = textWidth(font(), text());
    if (isNew)
        text_width += badge_width;
    if (!text().isEmpty()) {
        setMinimumWidth(text_width + text_padding);
        resize(text_width + text_padding, height());
    } else {
        setMinimumWidth(empty_minimum_width);
    }

    painter.setPen(outline);
    painter.setBrush(fill);
    painter.drawRoundedRect(crispOutline(QRect(1, 5, width() - 2, height() - 10)), 4, 4);

    button_row::paintIconAndText(painter, *this, icon(), mode, QIcon::Off, outline, text(), text_width);
    paintNewMark(painter, *this);
    paintKeyboardFocus(painter, *this);
}

void Vel_button::resizeEvent(QResizeEvent* e)
{
    QPushButton::resizeEvent(e);
    const int text_width = textWidth(font(), text());
    const int extra = isNew ? badge_width : 0;
    const int available = width() - text_padding - extra;
    // The text fits when one spare pixel remains beside text and badge.
    const bool fits = available + 1 > text_width;
    if (fits) {
        setToolTip(QString());
    } else if (toolTipWhenElided) {
        setToolTip(plainToolTip(text()));
    }

    const bool nothing_to_show =
        text().isEmpty() || (!fits && fontMetrics().elidedText(text(), Qt::ElideRight, available).isEmpty());
    if (nothing_to_show)
        setMinimumWidth(empty_minimum_width);
    else if (fits)
        resize(text_width + text_padding + extra, height());
    update();
}

} // namespace Vel_widgets
