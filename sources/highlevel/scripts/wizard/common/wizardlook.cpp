/*
 * Sets the shared appearance of the script wizards and arranges their list pages; both functions
 * change the objects passed in and keep nothing.
 */
#include "highlevel/scripts/wizard/common/wizardlook.h"

#include "vel_widgets/theme/vel_color.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWizard>

namespace script_wizard {

void apply_wizard_look(QWizard& wizard)
{
    using Vel_widgets::Vel_color;
    wizard.setWizardStyle(QWizard::ClassicStyle);
    wizard.setStyleSheet(QStringLiteral("background-color: %1;border: none;color: %2;")
                             .arg(Vel_color::getColor(Vel_color::Role::Background).name(),
                                  Vel_color::getColor(Vel_color::Role::Text).name()));
    // Lets registerField() work with channel combo boxes by class name: it reads `currentk` and
    // follows the given signal, so it has to come before such fields are registered.
    wizard.setDefaultProperty("ComboBoxChannels", "currentk", SIGNAL(currentChannelChanged(trs::ich)));
    wizard.setMinimumSize(600, 500);
    // setWindowFlags() hides a visible window, so the look is applied before the wizard is shown.
    wizard.setWindowFlags(wizard.windowFlags() & ~Qt::WindowContextHelpButtonHint);
    wizard.setOption(QWizard::HaveHelpButton, true);
}

void lay_out_list_page(QVBoxLayout& layout, QLabel& title, QWidget& list)
{
    QFont title_font(QStringLiteral("Segoe UI"));
    title_font.setPixelSize(18);
    title.setFont(title_font);
    QFont list_font(QStringLiteral("Segoe UI"));
    list_font.setPixelSize(14);
    list.setFont(list_font);
    layout.addWidget(&title, 0);
    layout.addSpacing(20);
    layout.addWidget(&list, 1);
}

} // namespace script_wizard
