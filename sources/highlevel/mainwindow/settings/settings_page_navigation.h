/*
 * Declares a page of three check boxes whose accessors read and write the boxes directly, with no
 * second copy of the values to keep in step.
 */
#pragma once

#include "highlevel/mainwindow/settings/settings_page.h"
#include "vel_widgets/controls/vel_checkbox.h"

// The "Navigation" page: zoom on jumps, wheel scrolling, the miniview.
class SettingsPageNavigation : public SettingsPage
{
    Q_OBJECT

public:
    explicit SettingsPageNavigation(QWidget* parent);

    bool getCheckForAdaptZoom() const { return adaptZoom.isChecked(); }
    bool getCheckForWheelZoom() const { return wheelZoom.isChecked(); }
    bool getCheckForMiniMap() const { return miniMap.isChecked(); }

public slots:
    void setCheckForAdaptZoom(bool on) { adaptZoom.setChecked(on); }
    void setCheckForWheelZoom(bool on) { wheelZoom.setChecked(on); }
    void setCheckForMiniMap(bool on) { miniMap.setChecked(on); }

protected:
    // Runs first from finishPage() at the end of the constructor, when the boxes already exist.
    void retranslateUi() override;

private:
    Vel_widgets::Vel_checkbox adaptZoom;
    Vel_widgets::Vel_checkbox wheelZoom;
    Vel_widgets::Vel_checkbox miniMap;
};
