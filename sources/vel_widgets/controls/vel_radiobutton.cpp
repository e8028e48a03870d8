/*
 * Draws a radio button itself from an icon, a text and an optional badge, leaving checking and
 * grouping to QRadioButton. The icon is built ahead with its colours, so updateColors() must
 * rebuild it after a theme change, while the text and background colours are read at each paint.
 * setText() and paintEvent() both take their width from reservedTextWidth(), so the minimum width
 * and the painted width agree.
 */
#include "vel_widgets/controls/vel_radiobutton.h"

#include "vel_widgets/controls/vel_button_row.h"
#include "vel_widgets/theme/vel_color.h"
#include "vel_widgets/theme/vel_font.h"
#include "vel_widgets/theme/vel_icon_lib.h"
#include "vel_widgets/theme/vel_paint.h"

#include <QDebug>
#include <QEvent>
#include <QPainter>

namespace Vel_widgets {

Vel_radiobutton::Vel_radiobutton(QWidget* parent, const QString& text, bool isNew)
    : QRadioButton(text, parent), Vel_standardnew(isNew)
{
    setFixedHeight(button_row::row_height);
    // Holds until setText() is called; a text given to the constructor does not change it.
    setMinimumWidth(80);
    // Without a parent there is no width to take: the button keeps its own.
    if (parentWidget())
        resize(parentWidget()->width(), button_row::row_height);
    setFont(kitFont());
    setStyleSheet(QString());
    buildIcon();
    setChecked(false);
}

void Vel_radiobutton::setText(const QString& text)
{
    QRadioButton::setText(text);
    setMinimumWidth(reservedTextWidth() + button_row::text_padding);
}

void Vel_radiobutton::setLogName(const QString& name)
{
    logName = name;
}

void Vel_radiobutton::updateColors()
{
    buildIcon();
}

void Vel_radiobutton::buildIcon()
{
    const QColor accent = Vel_color::getColor(Vel_color::Role::Accent);
    setIcon(Vel_icon_lib::getTwoStateIcon(Vel_icon_id::circle_o, Vel_icon_id::dot_circle_o,
                                          Vel_color::getColor(Vel_color::Role::Text),
                                          Vel_color::getColor(Vel_color::Role::Disabled), accent, accent));
}

int Vel_radiobutton::reservedTextWidth() const
{
    return textWidth(font(), text()) + (isNew ? button_row::badge_width : 0);
}

bool Vel_radiobutton::event(QEvent* e)
{
    if (e->type() == QEvent::Enter || e->type() == QEvent::Leave)
        update();
    return QRadioButton::event(e);
}

void Vel_radiobutton::pressFirst()
{
    if (isEnabled())
        removeNewMark(this);
    // Written at the press; for a mouse QRadioButton checks itself only on release, so isChecked()
    // may still be false here.
    if (!logName.isEmpty())
        qInfo() << logName << "checked";
}

void Vel_radiobutton::mousePressEvent(QMouseEvent* e)
{
    pressLog.handledPress([&] { QRadioButton::mousePressEvent(e); });
}

void Vel_radiobutton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QIcon::State state = isChecked() ? QIcon::On : QIcon::Off;

    const auto [pen, mode] = button_row::look(*this, false, Vel_color::getColor(Vel_color::Role::Text));

    const int text_width = reservedTextWidth();
    // Comes before rect() is read, so the fill covers the new width. A changed size brings another
    // paint, in which the same width is asked for and resize() does nothing.
    resize(text_width + button_row::text_padding, height());
    painter.fillRect(rect(), Vel_color::getColor(Vel_color::Role::Background));
    button_row::paintIconAndText(painter, *this, icon(), mode, state, pen, text(), text_width);
    paintNewMark(painter, *this);
}

} // namespace Vel_widgets
