/*
 * Draws a fixed-size picture with three captions: the host on its left, the analyser on its right
 * and the trigger input near the bottom. setDevice() picks the analyser caption and asks for a
 * repaint; paintEvent() then derives the positions from the widget size, the scaled picture and
 * the font height.
 */
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/schemakelvrix.h"

#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnet_page_style.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnet_resources.h"
#include "vel_widgets/theme/vel_color.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>

SchemaKelvrix::SchemaKelvrix(QWidget* parent) : QWidget(parent), label_(tr("Logic Analyzer"))
{
    // Done before the first paint, which loads the picture from a resource path.
    varnet::register_resources();
    setFixedSize(picture_width, picture_height);
    setFont(varnet::page_font(varnet::label_pixels));
}

void SchemaKelvrix::setDevice(hw::device_t type)
{
    switch (type) {
    case hw::device_t::none:
    case hw::device_t::vt7g:
    case hw::device_t::pa:
    case hw::device_t::pe6:
        label_ = tr("Logic Analyzer");
        break;
    case hw::device_t::kt:
        label_ = tr("Halvin") + QLatin1Char('\n') + tr("Logic Analyzer");
        break;
    case hw::device_t::rm3x:
        label_ = tr("RMx") + QLatin1Char('\n') + tr("Logic Analyzer");
        break;
    case hw::device_t::rm5x:
        label_ = tr("RM5x") + QLatin1Char('\n') + tr("Logic Analyzer");
        break;
    }
    update();
}

void SchemaKelvrix::paintEvent(QPaintEvent*)
{
    const int w = width();
    const int h = height();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPixmap picture = QPixmap(tr(":/images/kelvrix")).scaledToHeight(h, Qt::SmoothTransformation);
    const int pw = picture.width();
    const int ph = picture.height();
    // Centres the picture, which fills the height: one 300 px wide in 620 starts at x = 309 - 149
    // = 160.
    painter.drawPixmap((w - 1) / 2 - (pw - 1) / 2, (h - 1) / 2 - (ph - 1) / 2, pw, ph, picture);

    painter.setPen(Vel_widgets::Vel_color::getColor(1));
    painter.setFont(font());
    const QFontMetrics metrics(font());
    const int line = metrics.height();
    // The rectangle ends at the picture's left edge, so right alignment puts the text against it,
    // with its middle 43 px above the centre.
    painter.drawText(QRect(0, ph / 2 - line / 2 - 43, (w - pw) / 2, line), Qt::AlignRight | Qt::AlignVCenter,
                     tr("HOST"));
    // Measured first because the label may have two lines; the taller block still centres on the
    // same height as HOST.
    const QRect labelSize = metrics.boundingRect(QRect(0, 0, w, h), Qt::AlignLeft, label_);
    painter.drawText(
        QRect((w + pw) / 2, (h - labelSize.height()) / 2 - 43, labelSize.width(), labelSize.height()),
        Qt::AlignLeft, label_);
    // Starts 120 px left of the picture's right edge: 460 - 120 = 340 for a 300 px picture.
    const int left = (w + pw) / 2 - 120;
    painter.drawText(QRect(left, h - line / 2 - 17, w - left, line), Qt::AlignLeft | Qt::AlignVCenter,
                     tr("TRIG - IN"));
}
