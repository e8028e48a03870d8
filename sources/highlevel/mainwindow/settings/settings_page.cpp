/*
 * Provides the common frame of the settings pages: a styled heading on top, then rows in the order
 * they are added. A derived constructor adds its rows and then calls finishPage(), which closes
 * the layout and fills in the texts. After that, changeEvent() calls the same retranslateUi()
 * whenever the language changes.
 */
#include "highlevel/mainwindow/settings/settings_page.h"

#include "vel_widgets/theme/vel_color.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

constexpr int heading_space = 10;
constexpr int option_indent = 40;

} // namespace

SettingsPage::SettingsPage(QWidget* parent) : QWidget(parent), layout(new QVBoxLayout(this))
{
    setStyleSheet(themeStyleSheet());
    heading.setFont(pageFont(heading_pixels));
    layout->addWidget(&heading);
    layout->addSpacing(heading_space);
}

QFont SettingsPage::pageFont(int pixel_size)
{
    QFont font(QStringLiteral("Segoe UI"));
    font.setPixelSize(pixel_size);
    return font;
}

// With background #202020 and text #ffffff this returns "background-color: #202020;border:
// none;color: #ffffff;". Having no selector, the rules also reach the child widgets.
QString SettingsPage::themeStyleSheet()
{
    return QStringLiteral("background-color: %1;border: none;color: %2;")
        .arg(Vel_widgets::Vel_color::getColor(Vel_widgets::Vel_color::Role::Background).name(),
             Vel_widgets::Vel_color::getColor(Vel_widgets::Vel_color::Role::Text).name());
}

void SettingsPage::addRow(QWidget* row)
{
    layout->addWidget(row);
}

void SettingsPage::addRow(QBoxLayout* row)
{
    layout->addLayout(row);
}

QBoxLayout* SettingsPage::addIndentedRow()
{
    auto* row = new QHBoxLayout;
    row->addSpacing(option_indent);
    layout->addLayout(row);
    return row;
}

// Rows added after the stretch would land below it, at the bottom of the page. retranslateUi() is
// pure virtual here, so the base constructor could not make this call itself.
void SettingsPage::finishPage()
{
    layout->addStretch();
    retranslateUi();
}

void SettingsPage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QWidget::changeEvent(event);
}
