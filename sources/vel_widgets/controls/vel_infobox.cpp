#include "vel_widgets/controls/vel_infobox.h"

#include "vel_widgets/theme/vel_color.h"
#include "vel_widgets/theme/vel_font.h"
#include "vel_widgets/theme/vel_icon_lib.h"

#include <QPainter>
#include <QTextOption>

#include <algorithm>

namespace Vel_widgets {

namespace {
constexpr int info_text_left = 35;
constexpr int info_text_top = 10;
// Left margin + right margin of the text.
constexpr int info_horizontal_room = 45;
constexpr int info_vertical_room = 20;
} // namespace

Vel_infobox::Vel_infobox(QWidget* parent, const QString& text) : QLabel(text, parent)
{
    setMinimumHeight(35);
    setMinimumWidth(80);
    setFont(kitFont());
    setStyleSheet(QString());
    setWordWrap(true);
    buildIcon();
}

void Vel_infobox::setText(const QString& text)
{
    QLabel::setText(text);
    fitSize();
    update();
    emit sizeAdjusted();
}

void Vel_infobox::updateColors()
{
    buildIcon();
    update();
}

void Vel_infobox::buildIcon()
{
    const QColor on_accent = Vel_color::getColor(Vel_color::Role::TextOnAccent);
    infoIcon = Vel_icon_lib::getIcon(Vel_icon_id::info_circle, on_accent, on_accent, on_accent, on_accent);
}

void Vel_infobox::fitSize()
{
    const int w = width();
    const int h = height();
    const QFontMetrics metrics(font());
    const QRect measured = metrics.boundingRect(
        QRect(info_text_left, info_text_top, w - info_horizontal_room, h - info_vertical_room),
        Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text());
    const int fitted_height = measured.height() - metrics.lineWidth() + info_vertical_room;
    setFixedHeight(fitted_height);
    resize(std::max(w - info_horizontal_room, measured.width()) + info_horizontal_room, fitted_height);
}

void Vel_infobox::resizeEvent(QResizeEvent*)
{
    // The label's own handling would relayout a text it does not draw.
    fitSize();
    update();
}

void Vel_infobox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    fitSize();
    const int w = width();
    const int h = height();
    painter.fillRect(rect(), Vel_color::getColor(Vel_color::Role::Background));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Vel_color::getColor(Vel_color::Role::Accent));
    painter.drawRoundedRect(QRect(0, 0, w, h), 5, 5);

    painter.setPen(Vel_color::getColor(Vel_color::Role::TextOnAccent));
    infoIcon.paint(&painter, QRect(QPoint(11, 11), QPoint(23, 23)), Qt::AlignCenter, QIcon::Normal,
                   QIcon::Off);
    QTextOption option(Qt::AlignLeft | Qt::AlignTop);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    painter.setFont(font());
    painter.drawText(QRectF(info_text_left, info_text_top, w - info_horizontal_room, h - info_vertical_room),
                     text(), option);
}

} // namespace Vel_widgets
