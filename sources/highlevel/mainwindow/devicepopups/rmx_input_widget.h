#pragma once

// The RM3x inputs popup: for channels 1 to 6, whether the input serves its
// industrial port, and for the three bus ports (channels 4 to 6) the line
// termination. It keeps no copy: opening and Apply each read the
// workspace's record, and Apply changes only the nine settings it shows.

#include "highlevel/mainwindow/devicepopups/device_form_popup.h"

#include <array>

namespace Vel_widgets {
class Vel_combobox;
class Vel_toggleswitch;
} // namespace Vel_widgets

class RmxInputWidget : public DeviceFormPopup
{
    Q_OBJECT

public:
    explicit RmxInputWidget(QWidget* parent);

    static constexpr int rows = 6;
    // Rows 4 to 6 (index 3 to 5) choose a termination.
    static constexpr int first_terminated_row = 3;

    Vel_widgets::Vel_toggleswitch* portSwitch(int row) const
    {
        return switches_.at(static_cast<std::size_t>(row));
    }
    // Row 3, 4 or 5; null for the rows without termination.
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
    // After a workspace switch Apply writes nothing before the next opening.
    void dropCopy() override { loaded_ = false; }

private:
    // The choices show the record of the current workspace.
    bool loaded_ = false;
    std::array<QLabel*, rows> channels_{};
    std::array<Vel_widgets::Vel_toggleswitch*, rows> switches_{};
    std::array<QLabel*, rows> ports_{};
    std::array<Vel_widgets::Vel_combobox*, rows> terminations_{};
};
