#pragma once

// The VT7G inputs popup: per probe, a pull-down or pull-up resistor for each
// of its nine channels (switch off = pull-down, on = pull-up).

#include "highlevel/mainwindow/devicepopups/vt7g_probe_popup.h"

#include <array>

namespace Vel_widgets {
class Vel_toggleswitch;
}

class Vt7GInputWidget : public Vt7gProbePopup
{
    Q_OBJECT

public:
    explicit Vt7GInputWidget(QWidget* parent);

    static constexpr int rows = 9;
    QLabel* channelLabel(int row) const { return names_.at(static_cast<std::size_t>(row)); }
    Vel_widgets::Vel_toggleswitch* pullSwitch(int row) const
    {
        return switches_.at(static_cast<std::size_t>(row));
    }

protected:
    void retranslate() override;
    void storeProbe(int p) override;
    void showProbe(int p) override;

private:
    std::array<QLabel*, rows> names_{};
    std::array<QLabel*, rows> downLabels_{};
    std::array<Vel_widgets::Vel_toggleswitch*, rows> switches_{};
    std::array<QLabel*, rows> upLabels_{};
};
