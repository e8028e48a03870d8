#pragma once

// The RM5x inputs popup: for channels 1 to 6, whether the input serves its
// industrial port, and for the three bus ports (channels 1 to 3) the line
// termination. It keeps no copy: opening and Apply each read the
// workspace's record, and Apply changes only the port and termination bits
// the popup shows.

#include "highlevel/mainwindow/devicepopups/device_form_popup.h"

#include <array>
#include <cstdint>

namespace Vel_widgets {
class Vel_combobox;
class Vel_toggleswitch;
} // namespace Vel_widgets

class Rm5xInputWidget : public DeviceFormPopup
{
    Q_OBJECT

public:
    explicit Rm5xInputWidget(QWidget* parent);

    static constexpr int rows = 6;
    static constexpr int terminated_rows = 3;
    // Bits of the record's input word: the port byte is its low byte, the
    // termination byte its high byte.
    static constexpr std::array<int, rows> port_bit = {0, 1, 2, 4, 3, 5};
    static constexpr std::array<int, terminated_rows> termination_bit = {1, 2, 3};

    Vel_widgets::Vel_toggleswitch* portSwitch(int row) const
    {
        return switches_.at(static_cast<std::size_t>(row));
    }
    Vel_widgets::Vel_combobox* termination(int row) const
    {
        return terminations_.at(static_cast<std::size_t>(row));
    }

    void themeChanged() override;

public slots:
    void actualise() override;
    void onApply() override;
    void toggled_changed();

protected:
    void retranslate() override;

private:
    std::array<QLabel*, rows> channels_{};
    std::array<Vel_widgets::Vel_toggleswitch*, rows> switches_{};
    std::array<QLabel*, rows> ports_{};
    std::array<Vel_widgets::Vel_combobox*, terminated_rows> terminations_{};
};
