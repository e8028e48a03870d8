#pragma once

#include "highlevel/mainwindow/settings/settings_page_connection.h"
#include "highlevel/mainwindow/settings/settings_page_filter_behaviour.h"
#include "highlevel/mainwindow/settings/settings_page_navigation.h"
#include "highlevel/mainwindow/settings/settings_page_report.h"
#include "highlevel/mainwindow/settings/settings_page_script_editor.h"
#include "highlevel/mainwindow/settings/settings_page_server.h"
#include "highlevel/mainwindow/settings/settings_page_shortcuts.h"
#include "highlevel/mainwindow/settings/settings_page_theme.h"
#include "highlevel/mainwindow/settings/settings_page_updates.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/tabs/vel_tab.h"
#include "vel_widgets/tabs/vel_tab_item.h"

#include <QDialog>
#include <QLabel>
#include <QStackedWidget>

#include <array>
#include <memory>

// The preferences window: a page list at the left, the pages at the right.
// It fills the pages from the settings store when it is built; Apply stores
// exactly what the pages show (fields no page shows keep their values),
// switches the theme and closes. Close and Escape store nothing.
class SettingsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SettingsDialog(QWidget* parent);

    static constexpr int list_entries = 8;
    // The list entry of the filter-behaviour page, always hidden.
    static constexpr int hidden_entry = 4;

    // Parts, for tests and look checks.
    Vel_widgets::Vel_tab& pageList() { return list; }
    QStackedWidget& pageStack() { return stack; }
    std::shared_ptr<Vel_widgets::Vel_tab_item_textonly> listItem(int index) const
    {
        return items[static_cast<std::size_t>(index)];
    }
    SettingsPageUpdates& updatesPage() { return updates; }
    SettingsPageConnection& connectionPage() { return connection; }
    SettingsPageNavigation& navigationPage() { return navigation; }
    SettingsPageShortcuts& shortcutsPage() { return shortcuts; }
    SettingsPageFilterBehaviour& filterPage() { return filter; }
    SettingsPageTheme& themePage() { return theme; }
    SettingsPageScriptEditor& scriptEditorPage() { return scriptEditor; }
    SettingsPageReport& reportPage() { return report; }
    SettingsPageServer& serverPage() { return server; }
    Vel_widgets::Vel_button& applyButton() { return apply; }
    Vel_widgets::Vel_button& closeButton() { return closeBtn; }

signals:
    // True once the dialog has closed through Apply or Close: the window
    // binds its shortcuts to the stored keys again.
    void connectShortcut(bool enable);
    // The high-DPI choice changed; sent before the new choice is stored.
    void needRebootForScaling();

public slots:
    void onApply();
    void onCancel();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildUi();
    void load();
    void retranslateUi();

    QLabel heading;
    Vel_widgets::Vel_tab list;
    QStackedWidget stack;
    SettingsPageUpdates updates;
    SettingsPageConnection connection;
    SettingsPageNavigation navigation;
    SettingsPageShortcuts shortcuts;
    SettingsPageFilterBehaviour filter;
    SettingsPageTheme theme;
    SettingsPageScriptEditor scriptEditor;
    SettingsPageReport report;
    SettingsPageServer server;
    Vel_widgets::Vel_button apply;
    Vel_widgets::Vel_button closeBtn;
    std::array<std::shared_ptr<Vel_widgets::Vel_tab_item_textonly>, list_entries> items;
};
