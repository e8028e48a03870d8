#pragma once

// The sampling-rate form popup shared by the PE6 and the VT7G: a rate is
// chosen among integer divisions of the family's base clock, by a slider and
// a combo box that follow each other; the info box shows the clock and the
// resolution it gives. Apply stores the rate and closes; Close stores
// nothing.

#include "highlevel/mainwindow/devicepopups/device_form_popup.h"

#include <QVector>

#include <cstdint>

namespace Vel_widgets {
class Vel_combobox;
class Vel_infobox;
class Vel_slider;
} // namespace Vel_widgets

class SamplingRateWidget : public DeviceFormPopup
{
    Q_OBJECT

public:
    // modelWord: the device word of the click-log names ("PE6", "VT7G").
    SamplingRateWidget(hw::device_t family, std::uint32_t baseClock, const QString& modelWord,
                       QWidget* parent);

    const QVector<int>& divisors() const { return divisors_; }
    QLabel* rateLabel() const { return rateLabel_; }
    Vel_widgets::Vel_slider* slider() const { return slider_; }
    Vel_widgets::Vel_combobox* comboBox() const { return combo_; }
    Vel_widgets::Vel_infobox* infoBox() const { return info_; }

    void themeChanged() override;

public slots:
    void actualise() override;
    void onApply() override;
    void onSliderValueChanged(int value);
    void onComboIndexChanged(int index);
    void updateInfoText();

protected:
    void retranslate() override;
    // The family's part: a fresh copy from the device, the divisors it
    // offers, the stored rate (Hz) and the write of a new rate.
    virtual void readCopy(Workspace_device& device) = 0;
    virtual bool hasCopy() const = 0;
    virtual QVector<int> divisorList(Workspace_device& device) const = 0;
    virtual std::uint32_t storedRate() const = 0;
    virtual void writeRate(Workspace_device& device, std::uint32_t rate) = 0;

private:
    std::uint32_t baseClock_;
    QString modelWord_;
    QVector<int> divisors_;
    QLabel* rateLabel_;
    Vel_widgets::Vel_slider* slider_;
    Vel_widgets::Vel_combobox* combo_;
    Vel_widgets::Vel_infobox* info_;
};
