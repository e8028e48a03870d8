#pragma once

// The KT memory split popup: shares the sample memory between capture and
// pattern generator, shown as a bar, one slider per part (samples) and one
// time entry per part (at the configured sampling frequency), and sets
// whether a generated signal loops. What may be set follows the KT
// operating mode: capture only, generator only or mixed. A KT run takes
// multiples of 4 samples: the values judged and stored are rounded to 4.

#include "highlevel/mainwindow/devicepopups/device_popup.h"

#include <QString>

#include <cstdint>

class QLabel;
class VelMemoryUsage;
class VelTimeEdit;

namespace Vel_widgets {
class Vel_button;
class Vel_checkbox;
class Vel_slider;
} // namespace Vel_widgets

class DeviceMemoryWidget : public DevicePopup
{
    Q_OBJECT

public:
    enum split_t : std::int32_t { split_none = 0, split_capture = 1, split_generator = 2, split_mixed = 3 };

    explicit DeviceMemoryWidget(QWidget* parent);

    // v rounded to the nearest multiple of 4 (a remainder of 2 or 3 rounds up).
    static int roundTo4(int v);

    int splitMode() const { return split_; }
    int total() const { return total_; }
    int captureValue() const { return capture_; }
    int generatorValue() const { return generator_; }

    VelMemoryUsage* memoryBar() const { return bar_; }
    VelTimeEdit* captureEntry() const { return captureTime_; }
    VelTimeEdit* generatorEntry() const { return generatorTime_; }
    Vel_widgets::Vel_slider* captureSlider() const { return captureSlider_; }
    Vel_widgets::Vel_slider* generatorSlider() const { return generatorSlider_; }
    Vel_widgets::Vel_checkbox* loopBox() const { return loop_; }
    Vel_widgets::Vel_button* resetButton() const { return reset_; }
    Vel_widgets::Vel_button* okButton() const { return ok_; }
    Vel_widgets::Vel_button* cancelButton() const { return cancel_; }

    void themeChanged() override;

signals:
    // A split was applied.
    void onValueChanged();

public slots:
    void actualise() override;
    // Reloads at once from a new current workspace.
    void workspaceChanged(Workspace* from, Workspace* to) override;
    void setMemorySample(int total, int capture, int generator);
    void onApply() override;
    void onMemoryValueChanged();
    void updateMemoryBar();
    void onCheckIfValid();
    void onMixedMode();
    void onReset(bool);
    void onCaptureOnly();
    void onGenerateOnly();
    void onCaptureValueWrite2(QString text);
    void onGeneratorValueWrite2(QString text);
    void onCaptureValueChanged(int v);
    void onGeneratorValueChanged(int v);
    void onCaptureValueMoved(int v);
    void onGeneratorValueMoved(int v);

protected:
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void dropCopy() override { split_ = split_none; }

private:
    void retranslate();
    void setSliderQuietly(Vel_widgets::Vel_slider* slider, int value);
    // Samples of a time entry; negative when the frequency is unknown.
    double entrySamples(const VelTimeEdit* entry) const;
    void showTime(VelTimeEdit* entry, int samples);

    std::int32_t split_ = split_none;
    int argTotal_ = 0;
    int argCapture_ = 0;
    int argGenerator_ = 0;
    int total_ = 0;
    int capture_ = 0;
    int generator_ = 0;
    std::uint32_t frequency_ = 0;
    // The loop choice read at actualise(): the record's mode was gen or gen_once.
    bool generatorMode_ = false;

    QLabel* title_;
    Vel_widgets::Vel_button* reset_;
    VelMemoryUsage* bar_;
    QLabel* captureLabel_;
    VelTimeEdit* captureTime_;
    Vel_widgets::Vel_slider* captureSlider_;
    QLabel* generatorLabel_;
    VelTimeEdit* generatorTime_;
    Vel_widgets::Vel_slider* generatorSlider_;
    Vel_widgets::Vel_checkbox* loop_;
    Vel_widgets::Vel_button* ok_;
    Vel_widgets::Vel_button* cancel_;
};
