#pragma once

// Fonts and sizes the trigger editor's pages share: titles at 18 px, field
// labels at 14 px and 200 px wide, 20 px between the title and the rest.

#include <QBoxLayout>
#include <QFont>
#include <QLabel>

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

// The page's column, headed by its title.
inline QVBoxLayout* page_column(QWidget* page, QLabel* title)
{
    title->setFont(page_font(title_pixels));
    auto* column = new QVBoxLayout(page);
    column->addWidget(title);
    column->addSpacing(title_spacing);
    return column;
}

// A field label of the pages' width and size.
inline void style_field_label(QLabel* label)
{
    label->setFont(page_font(label_pixels));
    label->setFixedWidth(label_width);
}

// A row of a page: its lead (label or check box), then the field taking the
// rest of the width.
inline QHBoxLayout* field_row(QWidget* lead, QWidget* field)
{
    auto* row = new QHBoxLayout;
    row->addWidget(lead);
    row->addWidget(field, 1);
    return row;
}

} // namespace varnet
