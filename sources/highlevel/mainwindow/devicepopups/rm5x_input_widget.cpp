/*
 * Translates between the popup's rows and the bits of the RM5x input word. actualise() unpacks the
 * word into switches and boxes, and onApply() packs them back into a freshly read record. The bit
 * tables in the class drive both directions, so a change to them affects reading and writing
 * alike.
 */
#include "highlevel/mainwindow/devicepopups/rm5x_input_widget.h"

#include "highlevel/workspace/workspace_device.h"
#include "hw/rm5/config.h"
#include "vel_widgets/controls/vel_combobox.h"
#include "vel_widgets/controls/vel_toggleswitch.h"

#include <cstdint>

namespace {

const PortInputsPopup::layout rm5x_inputs_layout = {
    "Rm5xInputWidget",
    {QT_TRANSLATE_NOOP("Rm5xInputWidget", "CAN bus"), QT_TRANSLATE_NOOP("Rm5xInputWidget", "RS485 1"),
     QT_TRANSLATE_NOOP("Rm5xInputWidget", "RS485 2"), QT_TRANSLATE_NOOP("Rm5xInputWidget", "RS232 Rx1"),
     QT_TRANSLATE_NOOP("Rm5xInputWidget", "RS232 Rx2"), QT_TRANSLATE_NOOP("Rm5xInputWidget", "LIN bus")},
    0,
    "Mainwindow/Dock/Device_RM5x/Config_Inputs"};

// The termination bits sit in the high byte of the input word.
constexpr int termination_shift = 8;

} // namespace

Rm5xInputWidget::Rm5xInputWidget(QWidget* parent)
    : PortInputsPopup(hw::device_t::rm5x, rm5x_inputs_layout, parent)
{}

void Rm5xInputWidget::actualise()
{
    Workspace_device* device = familyDevice();
    if (device == nullptr) {
        return;
    }
    markLoaded();
    const std::uint16_t inputs = device->get_rm5x_config().inputs;
    for (std::size_t i = 0; i < rows; ++i) {
        // Row order is not bit order: a word of 0x0010 has bit 4 set, which port_bit assigns to
        // row 3, so CH 4 is switched on.
        switches_[i]->setChecked(((inputs >> port_bit[i]) & 1u) != 0);
    }
    for (std::size_t i = 0; i < terminated_rows; ++i) {
        // Row 0 reads bit 8 + 1 = 9, so 0x0200 selects its entry 1, 120 Ohms.
        terminations_[i]->setCurrentIndex((inputs >> (termination_shift + termination_bit[i])) & 1u);
    }
    // Setting the switches from code emits no released signal, so the boxes are enabled or
    // disabled here.
    toggled_changed();
}

void Rm5xInputWidget::onApply()
{
    Workspace_device* device = familyDevice();
    if (device == nullptr || !loaded()) {
        return;
    }
    rm5::config_t config = device->get_rm5x_config();
    // Starting from the stored word keeps the bits without a control: 6 to 8 and 12 to 15.
    std::uint16_t inputs = config.inputs;
    const auto put = [&inputs](int bit, bool on) {
        const auto mask = static_cast<std::uint16_t>(1u << bit);
        inputs = static_cast<std::uint16_t>(on ? (inputs | mask) : (inputs & ~mask));
    };
    for (std::size_t i = 0; i < rows; ++i) {
        put(port_bit[i], switches_[i]->isChecked());
    }
    // Written whether or not the box is enabled.
    for (std::size_t i = 0; i < terminated_rows; ++i) {
        put(termination_shift + termination_bit[i], terminations_[i]->currentIndex() != 0);
    }
    config.inputs = inputs;
    device->set_rm5x_config(config);
    markWritten();
    emit onHide();
}
