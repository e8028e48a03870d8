#pragma once

// Fonts and sizes the trigger editor's pages share: titles at 18 px, field
// labels at 14 px and 200 px wide, 20 px between the title and the rest.

#include <QFont>

namespace varnet {

constexpr int title_pixels = 18;
constexpr int label_pixels = 14;
constexpr int label_width = 200;
constexpr int title_spacing = 20;

inline QFont page_font(int pixels)
{
    QFont font(QStringLiteral("Segoe UI"));
    font.setPixelSize(pixels);
    return font;
}

} // namespace varnet
