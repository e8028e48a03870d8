/*
 * Holds the theme and scaling choices in the controls themselves, with no separate copy, so the
 * getters reflect clicks at once.
 */
#pragma once

#include "highlevel/mainwindow/settings/settings_page.h"
#include "vel_widgets/controls/vel_checkbox.h"
#include "vel_widgets/controls/vel_radiobutton.h"
#include "vel_widgets/controls/vel_separator.h"

#include <QButtonGroup>
#include <QLabel>

// The "Display" page: light or dark theme, and high-DPI scaling.
class SettingsPageTheme : public SettingsPage
{
    Q_OBJECT

public:
    explicit SettingsPageTheme(QWidget* parent);

    // 0 with "Light theme (default)" checked, else 1 (also with neither).
    int getTheme() const { return lightTheme.isChecked() ? 0 : 1; }
    bool getHDPI() const { return hdpi.isChecked(); }

    Vel_widgets::Vel_radiobutton& lightButton() { return lightTheme; }
    Vel_widgets::Vel_radiobutton& darkButton() { return darkTheme; }
    Vel_widgets::Vel_checkbox& hdpiBox() { return hdpi; }

public slots:
    // Only the chosen button is touched; the exclusive group clears the other. After
    // setTheme(true), getTheme returns 1.
    void setTheme(bool dark) { (dark ? darkTheme : lightTheme).setChecked(true); }
    void setHDPI(bool on) { hdpi.setChecked(on); }

protected:
    void retranslateUi() override;

private:
    // The controls are members as well as children of the page; they are destroyed before the
    // QWidget base, which therefore finds none of them left to delete.
    QButtonGroup group;
    Vel_widgets::Vel_radiobutton lightTheme;
    Vel_widgets::Vel_radiobutton darkTheme;
    Vel_widgets::Vel_separator separator;
    QLabel scalingHeading;
    Vel_widgets::Vel_checkbox hdpi;
};
