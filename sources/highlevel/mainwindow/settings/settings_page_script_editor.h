/*
 * Lets the user choose the outside editor for scripts and how its use is offered. The getters and
 * setters work directly on the controls, so the widgets are the only place this class keeps the
 * settings, and a getter returns whatever the user has entered so far.
 */
#pragma once

#include "highlevel/mainwindow/settings/settings_page.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_checkbox.h"
#include "vel_widgets/controls/vel_lineedit.h"

#include <QLabel>

// The "Script Editor" page: which outside editor opens scripts.
class SettingsPageScriptEditor : public SettingsPage
{
    Q_OBJECT

public:
    explicit SettingsPageScriptEditor(QWidget* parent);

    bool getAskVSCodeAtLaunch() const { return askAtLaunch.isChecked(); }
    bool getUseVSCodeAsEditor() const { return useAsEditor.isChecked(); }
    QString getEditorPath() const { return path.text(); }

    Vel_widgets::Vel_button& browseButton() { return browse; }

public slots:
    void setAskVSCodeAtLaunch(bool ask) { askAtLaunch.setChecked(ask); }
    void setUseVSCodeAsEditor(bool use) { useAsEditor.setChecked(use); }
    // The text is taken as given, with no test that it names an existing program.
    void setEditorPath(const QString& editor_path) { path.setText(editor_path); }
    // Picks the editor program; a cancelled file dialog keeps the path.
    void onButtonBrowse();

protected:
    void retranslateUi() override;

private:
    QLabel recommendation;
    Vel_widgets::Vel_checkbox askAtLaunch;
    Vel_widgets::Vel_checkbox useAsEditor;
    QLabel pathText;
    Vel_widgets::Vel_lineedit path;
    Vel_widgets::Vel_button browse;
};
