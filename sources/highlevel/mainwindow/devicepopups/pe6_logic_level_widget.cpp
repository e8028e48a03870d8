/*
 * Connects the shared logic-level popup to the single level that the PE6 keeps for its four
 * channels.
 */
#include "highlevel/mainwindow/devicepopups/pe6_logic_level_widget.h"

#include "highlevel/workspace/workspace_device.h"
#include "hw/pe6/config.h"

PE6LogicLevelWidget::PE6LogicLevelWidget(QWidget* parent)
    : GroupLogicLevelWidget(hw::device_t::pe6,
                            {{QT_TRANSLATE_NOOP("GroupLogicLevelWidget", "CH1 to CH4"),
                              QStringLiteral("Mainwindow/Dock/Device_PE6/Logic_level/CH1_to_CH4"),
                              QStringLiteral("Mainwindow/Dock/Device_PE6/Logic_level/CH1-4")}},
                            QStringLiteral("Mainwindow/Dock/Device_PE6/Logic_level"), parent)
{}

std::vector<std::uint16_t> PE6LogicLevelWidget::storedLevels(Workspace_device& device) const
{
    return {device.get_pe6_config().logic_level_mv[0]};
}

void PE6LogicLevelWidget::writeLevels(Workspace_device& device, const levels& chosen)
{
    // Starts from the device's present configuration, so only the level changes. With no level
    // chosen, the configuration is set again with its old level.
    pe6::config_t config = device.get_pe6_config();
    if (!chosen.empty() && chosen[0]) {
        config.logic_level_mv[0] = *chosen[0];
    }
    device.set_pe6_config(config);
}
