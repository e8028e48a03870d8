#pragma once

// The trigger editor's page for an edge on the device's "TRIG IN" input:
// polarity and input impedance, and on a VT7G the input's threshold. The
// page only collects the choices; the editor stores them on Apply.

#include "features/varnet/vnt_mode.h"

#include <QWidget>

class QLabel;
class VT7GthresholdSchema;
class Workspace;

namespace Vel_widgets {
class Vel_combobox;
class Vel_slider;
} // namespace Vel_widgets

class PageVarnetExtRMx : public QWidget
{
    Q_OBJECT

public:
    explicit PageVarnetExtRMx(QWidget* parent);

    // The thresholds of the level entries 0 to 2 ("Custom threshold" is 3).
    static constexpr int level_mv[3] = {900, 1650, 2500};
    // What the VT7G models' trigger input takes.
    static constexpr int threshold_min_mv = 0;
    static constexpr int threshold_max_mv = 2500;

    Vel_widgets::Vel_combobox* polarityBox() const { return polarity_; }
    Vel_widgets::Vel_combobox* impedanceBox() const { return impedance_; }
    Vel_widgets::Vel_combobox* levelBox() const { return level_; }
    Vel_widgets::Vel_slider* slider() const { return slider_; }
    VT7GthresholdSchema* schema() const { return schema_; }

public slots:
    void initialize(Workspace* ws, int num_trig);
    void initialize(Workspace* ws) { initialize(ws, 0); }
    vnt::mode_t getMode() const;
    bool getImpedance() const;
    int getThresholdmV() const;
    void onSliderValueChanged(int val);
    void onModeChanged(int index);

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    Workspace* workspace_ = nullptr;
    QLabel* title_;
    QLabel* description_;
    QLabel* polarityLabel_;
    Vel_widgets::Vel_combobox* polarity_;
    QLabel* impedanceLabel_;
    Vel_widgets::Vel_combobox* impedance_;
    QLabel* levelLabel_;
    Vel_widgets::Vel_combobox* level_;
    QLabel* thresholdLabel_;
    Vel_widgets::Vel_slider* slider_;
    VT7GthresholdSchema* schema_;
};
