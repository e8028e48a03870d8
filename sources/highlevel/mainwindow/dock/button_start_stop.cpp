#include "highlevel/mainwindow/dock/button_start_stop.h"

#include "vel_widgets/theme/vel_color.h"
#include "vel_widgets/theme/vel_icon_lib.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

using Vel_widgets::Vel_color;

namespace {
constexpr int start_stop_height = 44;
constexpr int start_stop_icon = 18;
} // namespace

ButtonStartStop::ButtonStartStop(QWidget* parent)
    : QPushButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(start_stop_height);
    updateColors();
}

void ButtonStartStop::setDemo(bool demo)
{
    demo_ = demo;
    update();
}

void ButtonStartStop::setGenerate(bool generate)
{
    generate_ = generate;
    update();
}

void ButtonStartStop::setServerMode(bool serverMode)
{
    serverMode_ = serverMode;
    update();
}

QString ButtonStartStop::currentText() const
{
    if (isChecked())
        return serverMode_ ? tr("Stop Server Mode") : tr("Stop");
    if (serverMode_)
        return tr("Server Mode");
    if (demo_)
        return tr("Start Demo");
    if (generate_)
        return tr("Start generate and capture");
    return tr("Start");
}

void ButtonStartStop::updateColors()
{
    const QColor onAccent = Vel_color::getColor(Vel_color::Role::TextOnAccent);
    playIcon_ = Vel_widgets::Vel_icon_lib::getPixmap(Vel_widgets::Vel_icon_id::play, onAccent);
    stopIcon_ = Vel_widgets::Vel_icon_lib::getPixmap(Vel_widgets::Vel_icon_id::stop, onAccent);
    update();
}

QSize ButtonStartStop::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(currentText()) + 3 * start_stop_icon, start_stop_height};
}

void ButtonStartStop::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange)
        update();
    QPushButton::changeEvent(e);
}

void ButtonStartStop::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor background = Vel_color::getColor(Vel_color::Role::Background);
    QColor fill;
    if (!isEnabled())
        fill = Vel_color::getColor(Vel_color::Role::Disabled);
    else if (isChecked())
        fill = Vel_color::getColor(Vel_color::Role::Orange);
    else
        fill = Vel_color::getColor(isDown() || underMouse() ? Vel_color::Role::AccentPressed : Vel_color::Role::Accent);
    painter.fillRect(rect(), background);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(6, 6, -6, -6), 4, 4);
    painter.fillPath(path, fill);

    const QString text = currentText();
    const QPixmap& icon = isChecked() ? stopIcon_ : playIcon_;
    QFont f = font();
    f.setPixelSize(14);
    f.setBold(true);
    painter.setFont(f);
    const int textWidth = QFontMetrics(f).horizontalAdvance(text);
    const int total = start_stop_icon + 8 + textWidth;
    const int left = std::max(10, (width() - total) / 2);
    const QRect iconRect(left, (height() - start_stop_icon) / 2, start_stop_icon, start_stop_icon);
    painter.drawPixmap(iconRect, icon);
    painter.setPen(Vel_color::getColor(Vel_color::Role::TextOnAccent));
    painter.drawText(QRect(iconRect.right() + 8, 0, width() - iconRect.right() - 14, height()),
                     Qt::AlignVCenter | Qt::AlignLeft, text);
}
