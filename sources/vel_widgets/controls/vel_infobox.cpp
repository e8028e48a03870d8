/*
 * Shows a text beside an info icon on a rounded accent panel and fits its size to that text.
 * QLabel stores the text and the format, while measuring, painting and link handling are done
 * here. Plain text goes through font metrics and rich text through a QTextDocument, laid out by
 * one function for all uses. Changing the text or the size fits the box again, and a text change
 * also emits sizeAdjusted.
 */
#include "vel_widgets/controls/vel_infobox.h"

#include "vel_widgets/theme/vel_color.h"
#include "vel_widgets/theme/vel_font.h"
#include "vel_widgets/theme/vel_icon_lib.h"

#include <QAbstractTextDocumentLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QTextDocument>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace Vel_widgets {

namespace {
// The text's top left corner, used alike for measuring, painting and finding links.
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
    // Without tracking, moves would arrive only while a button is held, and the cursor would not
    // change over a link.
    setMouseTracking(true);
    buildIcon();
}

// The size is fitted before sizeAdjusted goes out, so a receiver reads the new geometry.
void Vel_infobox::setText(const QString& text)
{
    QLabel::setText(text);
    fitSize();
    update();
    emit sizeAdjusted();
}

void Vel_infobox::updateColors()
{
    // The icon carries its colours from when it was built, so it must be rebuilt; the panel and
    // text colours are looked up at each paint.
    buildIcon();
    update();
}

void Vel_infobox::buildIcon()
{
    const QColor on_accent = Vel_color::getColor(Vel_color::Role::TextOnAccent);
    infoIcon = Vel_icon_lib::getIcon(Vel_icon_id::info_circle, on_accent, on_accent, on_accent, on_accent);
}

// Keeps the current width, takes the height the text needs at that width, and grows wider only for
// plain text that does not fit. It resizes from within resizeEvent too; this settles because
// resizing to an unchanged size sends no further event.
void Vel_infobox::fitSize()
{
    const int w = width();
    const int h = height();
    const QFontMetrics metrics(font());
    int text_height = 0;
    int text_width = w - info_horizontal_room;
    if (isRichText()) {
        QTextDocument document;
        layOut(document, w - info_horizontal_room);
        text_height = static_cast<int>(std::ceil(document.size().height()));
    } else {
        const QRect measured = metrics.boundingRect(
            QRect(info_text_left, info_text_top, w - info_horizontal_room, h - info_vertical_room),
            Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text());
        text_height = measured.height() - metrics.lineWidth();
        // A word too long to wrap widens the box: at width 200 there is room for 155, and a
        // measured 180 gives a new width of 225.
        text_width = std::max(text_width, measured.width());
    }
    const int fitted_height = text_height + info_vertical_room;
    // Sets both the minimum and the maximum height, replacing the minimum from the constructor.
    setFixedHeight(fitted_height);
    resize(text_width + info_horizontal_room, fitted_height);
}

// Automatic format is decided by Qt's guess from the text, so a new text can switch the way the
// box is measured and drawn.
bool Vel_infobox::isRichText() const
{
    return textFormat() == Qt::RichText || (textFormat() == Qt::AutoText && Qt::mightBeRichText(text()));
}

void Vel_infobox::layOut(QTextDocument& document, int width) const
{
    const QString colour = Vel_color::getColor(Vel_color::Role::TextOnAccent).name();
    // The default margin would shift the contents away from the offset that painting and linkAt
    // count with.
    document.setDocumentMargin(0);
    document.setDefaultFont(font());
    document.setDefaultStyleSheet(QStringLiteral("body { color: %1; } a { color: %1; }").arg(colour));
    document.setHtml(QStringLiteral("<body>%1</body>").arg(text()));
    // At least 1, because a negative text width turns wrapping off in QTextDocument.
    document.setTextWidth(std::max(width, 1));
}

// Lays the text out again for each query and answers an empty string for plain text or a point
// outside any link.
QString Vel_infobox::linkAt(const QPoint& point) const
{
    if (!isRichText())
        return QString();
    QTextDocument document;
    layOut(document, width() - info_horizontal_room);
    // Moves the point into document coordinates: (50, 30) in the widget is (15, 20) in the
    // document.
    return document.documentLayout()->anchorAt(QPointF(point - QPoint(info_text_left, info_text_top)));
}

void Vel_infobox::mouseMoveEvent(QMouseEvent* e)
{
    if (linkAt(e->pos()).isEmpty())
        unsetCursor();
    else
        setCursor(Qt::PointingHandCursor);
}

void Vel_infobox::mouseReleaseEvent(QMouseEvent* e)
{
    // Decided by where the left button is released; other buttons yield an empty link and emit
    // nothing.
    const QString link = e->button() == Qt::LeftButton ? linkAt(e->pos()) : QString();
    if (!link.isEmpty())
        emit linkActivated(link);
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
    // Comes before the width and height are read, so the panel is drawn at the fitted size.
    fitSize();
    const int w = width();
    const int h = height();
    // Fills the corners that the rounded panel leaves uncovered.
    painter.fillRect(rect(), Vel_color::getColor(Vel_color::Role::Background));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Vel_color::getColor(Vel_color::Role::Accent));
    painter.drawRoundedRect(QRect(0, 0, w, h), 5, 5);

    painter.setPen(Vel_color::getColor(Vel_color::Role::TextOnAccent));
    infoIcon.paint(&painter, QRect(QPoint(11, 11), QPoint(23, 23)), Qt::AlignCenter, QIcon::Normal,
                   QIcon::Off);
    if (isRichText()) {
        QTextDocument document;
        layOut(document, w - info_horizontal_room);
        // drawContents starts at the painter's origin, so the origin moves to the text's corner,
        // matching the subtraction in linkAt.
        painter.translate(info_text_left, info_text_top);
        document.drawContents(&painter);
        return;
    }
    QTextOption option(Qt::AlignLeft | Qt::AlignTop);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    painter.setFont(font());
    painter.drawText(QRectF(info_text_left, info_text_top, w - info_horizontal_room, h - info_vertical_room),
                     text(), option);
}

} // namespace Vel_widgets
