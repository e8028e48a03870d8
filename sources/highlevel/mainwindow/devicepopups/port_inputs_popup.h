#pragma once

// What the RM3x and RM5x inputs popups share: six rows of channel, switch
// (whether the input serves its industrial port) and port name, and for the
// three bus ports a termination box, enabled while its switch is on. The
// subclass reads and writes its family's record; after a workspace switch its
// Apply writes nothing until the popup has been opened on the new record.

#include "highlevel/mainwindow/devicepopups/device_form_popup.h"

#include <array>

namespace Vel_widgets {
class Vel_combobox;
class Vel_toggleswitch;
} // namespace Vel_widgets

class PortInputsPopup : public DeviceFormPopup
{
    Q_OBJECT

public:
    static constexpr int rows = 6;

    // How a family lays the rows out.
    struct layout
    {
        // Translation context of the port names.
        const char* context;
        // The port of each row, marked with QT_TRANSLATE_NOOP(context, ...).
        std::array<const char*, rows> port_names;
        // The three rows from this one on choose a termination.
        int first_terminated_row;
        // Click-log names: prefix + "/CH1" ... and the buttons'.
        const char* log_prefix;
    };

    Vel_widgets::Vel_toggleswitch* portSwitch(int row) const
    {
        return switches_.at(static_cast<std::size_t>(row));
    }
    // Null for the rows without termination.
    Vel_widgets::Vel_combobox* termination(int row) const
    {
        return terminations_.at(static_cast<std::size_t>(row));
    }

    void themeChanged() override;

public slots:
    void toggled_changed();

protected:
    PortInputsPopup(hw::device_t family, const layout& rows_layout, QWidget* parent);

    void retranslate() override;
    void dropCopy() override { loaded_ = false; }
    // The choices show the record of the current workspace.
    void markLoaded() { loaded_ = true; }
    bool loaded() const { return loaded_; }

    std::array<Vel_widgets::Vel_toggleswitch*, rows> switches_{};
    std::array<Vel_widgets::Vel_combobox*, rows> terminations_{};

private:
    const layout layout_;
    bool loaded_ = false;
    std::array<QLabel*, rows> channels_{};
    std::array<QLabel*, rows> ports_{};
};
