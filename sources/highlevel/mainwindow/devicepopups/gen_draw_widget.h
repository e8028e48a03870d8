#pragma once

// The drawing-grid popup of the signal overlay: no grid, a grid that follows
// the zoom level, or a custom step, with "Snap to grid" and "Show grid". It
// serves every family. Mode, step and "Show grid" take effect in the
// workspace at once; Apply also takes "Snap to grid", Cancel keeps what was
// stored last.

#include "highlevel/mainwindow/devicepopups/device_popup.h"
#include "highlevel/workspace/overlay_manager.h"

#include <cstdint>
#include <memory>
#include <vector>

class QLabel;

namespace Vel_widgets {
class Vel_button;
class Vel_checkbox;
class Vel_lineedit;
class Vel_slider;
class Vel_tab;
class Vel_tab_item_textonly;
} // namespace Vel_widgets

class GenDrawWidget : public DevicePopup
{
    Q_OBJECT

public:
    explicit GenDrawWidget(QWidget* parent);
    ~GenDrawWidget() override;

    // The step scale: position p is m x 10^e seconds with p = 9e + m, m 1 to 9.
    static double stepOfPosition(int position);
    // The position of the scale step nearest to seconds (> 0).
    static int positionOfTime(double seconds);

    Vel_widgets::Vel_tab* modeList() const { return modes_; }
    QLabel* sizeLabel() const { return sizeLabel_; }
    Vel_widgets::Vel_slider* slider() const { return slider_; }
    Vel_widgets::Vel_lineedit* editBox() const { return edit_; }
    QLabel* durationLabel() const { return duration_; }
    Vel_widgets::Vel_checkbox* snapBox() const { return snap_; }
    Vel_widgets::Vel_checkbox* showBox() const { return show_; }
    Vel_widgets::Vel_button* applyButton() const { return apply_; }
    Vel_widgets::Vel_button* cancelButton() const { return cancel_; }
    std::uint64_t currentStep() const { return step_; }
    double minimumStep() const { return minStep_; }
    double maximumStep() const { return maxStep_; }

public slots:
    void actualise() override;
    void onApply() override;
    void onModeChange();
    void restore_change();
    void update_draw();
    void OnEditValueChange(QString text);
    void OnSliderValueChange(int position);

protected:
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    // After a workspace switch nothing is stored before the next opening.
    void dropCopy() override { loaded_ = false; }

private:
    void retranslate();
    void applyVisibility();
    void selectMode(int index);
    void setSliderQuietly(int position);
    void store(const Overlay_manager::grid_settings& grid);
    // Steps need a sampling period and samples; without them the size
    // controls stay disabled and only the mode and switches are stored.
    bool sizeUsable() const { return period_ > 0.0 && maxStep_ > 0.0; }

    // The controls hold the grid of the current workspace.
    bool loaded_ = false;
    bool editEcho_ = false;
    bool sliderEcho_ = false;
    double minStep_ = 0.0;
    double maxStep_ = 0.0;
    double period_ = 0.0;
    std::uint64_t step_ = 0;
    Overlay_manager::grid_settings grid_;

    QLabel* title_;
    Vel_widgets::Vel_tab* modes_;
    std::vector<std::shared_ptr<Vel_widgets::Vel_tab_item_textonly>> modeItems_;
    QWidget* settings_;
    QLabel* sizeLabel_;
    Vel_widgets::Vel_slider* slider_;
    Vel_widgets::Vel_lineedit* edit_;
    QLabel* duration_;
    Vel_widgets::Vel_checkbox* snap_;
    Vel_widgets::Vel_checkbox* show_;
    Vel_widgets::Vel_button* apply_;
    Vel_widgets::Vel_button* cancel_;
};
