/*
 * Arranges a line of text, two buttons and a check box in a fixed-size dialog and maps the button
 * clicks to the dialog's accept and reject. The constructor sets up and connects the widgets
 * without any text. retranslateUi() then fills the texts in, and changeEvent() calls it again when
 * the language changes.
 */
#include "update/dialogs/update_app_popup_dialog.h"

#include "global/app_settings.h"
#include "vel_widgets/theme/vel_color.h"
#include "vel_widgets/theme/vel_font.h"

#include <QEvent>

UpdateAppPopupDialog::UpdateAppPopupDialog(QWidget* parent)
    : QDialog(parent), text(this), details(this, Vel_widgets::Vel_icon_id::ellipsis_h, QString()),
      ignore(this, Vel_widgets::Vel_icon_id::ban, QString()), atStartup(this, QString())
{
    using Vel_widgets::Vel_color;
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setFixedSize(500, 150);
    setStyleSheet(QStringLiteral("background-color: %1;border: none;color: %2;")
                      .arg(Vel_color::getColor(0).name(), Vel_color::getColor(1).name()));
    QFont font = Vel_widgets::kitFont();
    font.setPixelSize(18);
    text.setFont(font);

    // Layouts and widgets are members: each is destroyed before the QDialog base and takes itself
    // off its parent, so the parent does not delete it a second time.
    setLayout(&mainLayout);
    mainLayout.addWidget(&text, 2, Qt::AlignCenter);
    buttonRow.addWidget(&details, 1, Qt::AlignCenter);
    buttonRow.addWidget(&ignore, 1, Qt::AlignCenter);
    mainLayout.addLayout(&buttonRow, 1);
    mainLayout.addWidget(&atStartup, 1);
    details.setDefault(true);
    // Set before toggled is connected below, so opening the dialog does not itself write the
    // setting.
    atStartup.setChecked(true);
    setTabOrder(&details, &ignore);
    setTabOrder(&ignore, &atStartup);
    // Closes the ring: Tab leads from the check box back to the first button.
    setTabOrder(&atStartup, &details);

    if (AppSettings* settings = AppSettings::global())
        connect(&atStartup, &QCheckBox::toggled, settings, &AppSettings::setUpdateAppAtStart);
    connect(&ignore, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(&details, &QAbstractButton::clicked, this, &QDialog::accept);
    retranslateUi();
}

void UpdateAppPopupDialog::retranslateUi()
{
    text.setText(tr("A new update is available!"));
    details.setText(tr("More details..."));
    ignore.setText(tr("Ignore"));
    atStartup.setText(tr("Check for updates at startup"));
    details.setLogName(QStringLiteral("UpdateAppPopupDialog/More_details"));
    ignore.setLogName(QStringLiteral("UpdateAppPopupDialog/Ignore"));
    atStartup.setLogName(QStringLiteral("UpdateAppPopupDialog/Startup_check"));
}

void UpdateAppPopupDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QDialog::changeEvent(event);
}
