/*
 * Moves the RM3x input settings between the record and the popup's rows. actualise() marks the
 * popup loaded, fills the controls and refreshes which boxes are enabled; onApply() does nothing
 * unless that has happened, then updates a freshly read record and closes the popup. Both use
 * rmxTerminationIndex(), so a box is read from and written to the same element.
 */
#include "highlevel/mainwindow/devicepopups/rmx_input_widget.h"

#include "highlevel/workspace/workspace_device.h"
#include "hw/rm3/rm3_config.h"
#include "vel_widgets/controls/vel_combobox.h"
#include "vel_widgets/controls/vel_toggleswitch.h"

namespace {

const PortInputsPopup::layout rmx_inputs_layout = {
    "RmxInputWidget",
    {QT_TRANSLATE_NOOP("RmxInputWidget", "LIN bus"), QT_TRANSLATE_NOOP("RmxInputWidget", "RS232 Rx2"),
     QT_TRANSLATE_NOOP("RmxInputWidget", "RS232 Rx1"), QT_TRANSLATE_NOOP("RmxInputWidget", "RS485 2"),
     QT_TRANSLATE_NOOP("RmxInputWidget", "RS485 1"), QT_TRANSLATE_NOOP("RmxInputWidget", "CAN bus")},
    RmxInputWidget::first_terminated_row,
    "Mainwindow/Dock/Device_RMx/Config_Inputs"};

// The record keeps the terminations of channels 6, 5 and 4 in this order.
std::size_t rmxTerminationIndex(std::size_t row)
{
    // Row 3 gives 6 - 1 - 3 = 2, row 4 gives 1 and row 5 gives 0. Lower rows would give 3 or more,
    // so callers first check that the row has a box.
    return RmxInputWidget::rows - 1 - row;
}

} // namespace

RmxInputWidget::RmxInputWidget(QWidget* parent)
    : PortInputsPopup(hw::device_t::rm3x, rmx_inputs_layout, parent)
{}

void RmxInputWidget::actualise()
{
    Workspace_device* device = familyDevice();
    if (device == nullptr) {
        return;
    }
    markLoaded();
    const rm3::config config = device->get_rm3x_config();
    for (std::size_t i = 0; i < rows; ++i) {
        switches_[i]->setChecked(config.input_termination[i]);
        if (terminations_[i] != nullptr) {
            terminations_[i]->setCurrentIndex(config.industrial_port[rmxTerminationIndex(i)] ? 1 : 0);
        }
    }
    // Needed after the loop because setChecked() does not emit the released signal that normally
    // updates the boxes.
    toggled_changed();
}

void RmxInputWidget::onApply()
{
    Workspace_device* device = familyDevice();
    if (device == nullptr || !loaded()) {
        return;
    }
    rm3::config config = device->get_rm3x_config();
    for (std::size_t i = 0; i < rows; ++i) {
        config.input_termination[i] = switches_[i]->isChecked();
        // Written whether or not the box is enabled.
        if (terminations_[i] != nullptr) {
            config.industrial_port[rmxTerminationIndex(i)] = terminations_[i]->currentIndex() != 0;
        }
    }
    device->set_rm3x_config(config);
    markWritten();
    emit onHide();
}
