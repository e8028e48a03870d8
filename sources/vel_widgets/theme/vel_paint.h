#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QRect>
#include <QRectF>
#include <QString>

namespace Vel_widgets {

// A 1-pixel outline drawn on whole coordinates straddles two pixel rows and
// looks blurred; moving it half a pixel inwards keeps it sharp at scale 1 and 2.
inline QRectF crispOutline(const QRect& r)
{
    return QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5);
}

// Width of a text as one line in a font, the kit's measure for sizing widgets.
inline int textWidth(const QFont& font, const QString& text)
{
    return QFontMetrics(font).size(Qt::TextSingleLine, text).width();
}

} // namespace Vel_widgets
