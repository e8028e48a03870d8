/*
 * Builds the menu that opens below its anchor and turns presses, clicks and toggles of its entries
 * into signals of its own; the work itself is left to whoever connects to them. State comes in the
 * other way: callers set the log check and the device entry, while the printer colours check is
 * read from the settings store, at construction and at each opening. Texts are set in one place,
 * so that a language change can run it again.
 */
#include "highlevel/mainwindow/menu/workspace_setting_bubble.h"

#include "global/app_settings.h"

#include <QEvent>
#include <QSignalBlocker>

// The entries are members that also have this widget as their Qt parent. Members are destroyed
// before the QWidget base, so they have left its child list by then and are not deleted twice.
// Their texts stay empty until setTexts.
WorkspaceSettingBubble::WorkspaceSettingBubble(QWidget* anchor)
    : Vel_bubblebox(anchor, BelowAnchor), settingsEntry(this, QString()), showLog(this, QString()),
      printerColors(this, QString()), separator1(Vel_widgets::Vel_separator::horizontal, this),
      update(this, QString()), scriptManager(this, QString()), report(this, QString()),
      separator2(Vel_widgets::Vel_separator::horizontal, this), help(this, QString()),
      deviceInformation(this, QString()), aboutEntry(this, QString())
{
    showPrinterColorsSetting();

    // An entry that acts closes the menu first, as a menu does: what it
    // opens (a dialog, the browser) takes the user's attention and keys.
    for (Vel_widgets::Vel_bubblebox_item* entry :
         {&settingsEntry, &update, &scriptManager, &report, &help, &aboutEntry})
        connect(entry, &QPushButton::pressed, this, &QWidget::hide);
    // This entry reports on clicked, so it hides there too: hiding at the press could keep the
    // click from completing.
    connect(&deviceInformation, &QPushButton::clicked, this, &QWidget::hide);

    // Slots run in the order they were connected, so the hide connections must stay above these
    // for the menu to be closed before a signal goes out. The two check entries have no hide
    // connection and leave the menu open.
    connect(&settingsEntry, &QPushButton::pressed, this, &WorkspaceSettingBubble::settings);
    connect(&showLog, &QCheckBox::toggled, this, &WorkspaceSettingBubble::toggled_showLog);
    connect(&printerColors, &QCheckBox::toggled, this, &WorkspaceSettingBubble::toggled_printerColor);
    connect(&update, &QPushButton::pressed, this, &WorkspaceSettingBubble::checkForUpdate);
    connect(&scriptManager, &QPushButton::pressed, this, &WorkspaceSettingBubble::protocolManager);
    connect(&report, &QPushButton::pressed, this, &WorkspaceSettingBubble::sendReport);
    connect(&help, &QPushButton::pressed, this, &WorkspaceSettingBubble::onlineHelp);
    // The one entry that waits for a complete click.
    connect(&deviceInformation, &QPushButton::clicked, this, &WorkspaceSettingBubble::deviceInfo);
    connect(&aboutEntry, &QPushButton::pressed, this, &WorkspaceSettingBubble::about);

    for (QWidget* entry : std::initializer_list<QWidget*>{&settingsEntry, &showLog, &printerColors, &separator1,
                                                          &update, &scriptManager, &report, &separator2, &help,
                                                          &deviceInformation, &aboutEntry})
        addWidget(entry);
    setTexts();
}

void WorkspaceSettingBubble::setTexts()
{
    // Log names stay outside tr(), so an entry is logged alike in every language: "Show log" may
    // be translated, its name still ends in Show_Log.
    const QString prefix = QStringLiteral("Mainwindow/WorkspaceTabbar/Settings/");
    settingsEntry.setText(tr("Settings"));
    settingsEntry.setLogName(prefix + QStringLiteral("Settings"));
    showLog.setText(tr("Show log"));
    showLog.setLogName(prefix + QStringLiteral("Show_Log"));
    printerColors.setText(tr("Use printer friendly colors"));
    printerColors.setLogName(prefix + QStringLiteral("Printer_friendly"));
    update.setText(tr("Check for software update"));
    update.setLogName(prefix + QStringLiteral("Software_update"));
    scriptManager.setText(tr("Script manager"));
    scriptManager.setLogName(prefix + QStringLiteral("Script_manager"));
    report.setText(tr("Send a report to Velomar"));
    report.setLogName(prefix + QStringLiteral("Send_report"));
    help.setText(tr("Online help"));
    help.setLogName(prefix + QStringLiteral("Online_Help"));
    deviceInformation.setText(tr("Device info"));
    deviceInformation.setLogName(prefix + QStringLiteral("Device_info"));
    aboutEntry.setText(tr("About"));
    aboutEntry.setLogName(prefix + QStringLiteral("About"));
}

void WorkspaceSettingBubble::themeChanged()
{
    showLog.updateColors();
    printerColors.updateColors();
}

void WorkspaceSettingBubble::updateLogCheck(bool visible)
{
    showLog.setEnabled(true);
    // Not blocked, unlike the printer colours check: a change here sends toggled_showLog. From
    // unchecked, a call with true emits it once, and a second call with true emits nothing.
    showLog.setChecked(visible);
}

void WorkspaceSettingBubble::disableLogCheck()
{
    showLog.setEnabled(false);
    // Unchecking works on a disabled box too, and sends toggled_showLog(false) if it was checked.
    showLog.setChecked(false);
}

void WorkspaceSettingBubble::enableDeviceInfo(bool enabled)
{
    deviceInformation.setEnabled(enabled);
}

void WorkspaceSettingBubble::showPrinterColorsSetting()
{
    // Only the box's look: the setting already holds this value.
    const QSignalBlocker quiet(&printerColors);
    // Without a settings store the check keeps the state it had.
    if (const AppSettings* store = AppSettings::global())
        printerColors.setChecked(store->getZelvaroSet().enable_printer_friendly_colors);
}

void WorkspaceSettingBubble::showEvent(QShowEvent* e)
{
    // The setting as it stands when the menu opens, however it was last set.
    showPrinterColorsSetting();
    Vel_bubblebox::showEvent(e);
}

void WorkspaceSettingBubble::changeEvent(QEvent* e)
{
    // tr() looks a text up when it is called, so the entries keep the old language until they are
    // set again.
    if (e->type() == QEvent::LanguageChange)
        setTexts();
    Vel_bubblebox::changeEvent(e);
}
