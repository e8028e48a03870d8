#pragma once

// The VT7G input-threshold popup: per probe, a threshold in millivolts set
// by three presets or the slider, drawn in the threshold diagram.

#include "highlevel/mainwindow/devicepopups/vt7g_probe_popup.h"

namespace Vel_widgets {
class Vel_combobox;
class Vel_slider;
} // namespace Vel_widgets

class VT7GthresholdSchema;

class Vt7GLogicLevelWidget : public Vt7gProbePopup
{
    Q_OBJECT

public:
    explicit Vt7GLogicLevelWidget(QWidget* parent);

    Vel_widgets::Vel_combobox* presets() const { return presets_; }
    Vel_widgets::Vel_slider* slider() const { return slider_; }
    VT7GthresholdSchema* schema() const { return schema_; }

    void themeChanged() override;

    // The thresholds of the presets 0 to 2 ("Custom threshold" is 3).
    static constexpr int preset_mv[3] = {900, 1650, 2500};

public slots:
    void onSliderValueChanged(int millivolts);
    void onModeChanged(int presetIndex);

protected:
    void retranslate() override;
    void copyRead(Workspace_device& device) override;
    void storeProbe(int p) override;
    void showProbe(int p) override;

private:
    QLabel* levelLabel_;
    QLabel* voltageLabel_;
    Vel_widgets::Vel_combobox* presets_;
    Vel_widgets::Vel_slider* slider_;
    VT7GthresholdSchema* schema_;
};
