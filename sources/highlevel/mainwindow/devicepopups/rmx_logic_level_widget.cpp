/*
 * Supplies the RM3x side of the grouped logic-level popup: three channel groups, a fixed list of
 * voltages with their codes, and the reading and writing of those codes in the record.
 */
#include "highlevel/mainwindow/devicepopups/rmx_logic_level_widget.h"

#include "highlevel/workspace/workspace_device.h"
#include "hw/rm3/rm3_config.h"

namespace {

// Builds one group's tab text and its two log names, such as ".../Logic_level/CH1_to_CH3" and
// ".../Logic_level/CH1".
GroupLogicLevelWidget::group_names rmxGroup(const char* tabText, const char* tabWord, const char* first)
{
    const QString base = QStringLiteral("Mainwindow/Dock/Device_RMx/Logic_level/");
    return {tabText, base + QLatin1String(tabWord), base + QLatin1String(first)};
}

} // namespace

// A code is not a list position: 5V is the fourth choice but is stored as 4, and 3 is not offered.
RmxLogicLevelWidget::RmxLogicLevelWidget(QWidget* parent)
    : GroupLogicLevelWidget(
          hw::device_t::rm3x,
          {rmxGroup(QT_TRANSLATE_NOOP("GroupLogicLevelWidget", "CH1 to CH3"), "CH1_to_CH3", "CH1"),
           rmxGroup(QT_TRANSLATE_NOOP("GroupLogicLevelWidget", "CH4 to CH6"), "CH4_to_CH6", "CH4"),
           rmxGroup(QT_TRANSLATE_NOOP("GroupLogicLevelWidget", "CH7 to CH9"), "CH7_to_ch9", "CH7")},
          {{QT_TRANSLATE_NOOP("GroupLogicLevelWidget", "1.8V"), 0},
           {QT_TRANSLATE_NOOP("GroupLogicLevelWidget", "2.5V"), 1},
           {QT_TRANSLATE_NOOP("GroupLogicLevelWidget", "3.3V"), 2},
           {QT_TRANSLATE_NOOP("GroupLogicLevelWidget", "5V"), 4}},
          QStringLiteral("Mainwindow/Dock/Device_RMx/Logic_level"), parent)
{}

std::vector<std::uint16_t> RmxLogicLevelWidget::storedLevels(Workspace_device& device) const
{
    const rm3::config config = device.get_rm3x_config();
    return {config.logic_level.begin(), config.logic_level.end()};
}

void RmxLogicLevelWidget::writeLevels(Workspace_device& device, const levels& chosen)
{
    rm3::config config = device.get_rm3x_config();
    // Stops at the shorter of the two lists; groups beyond it keep their codes.
    for (std::size_t g = 0; g < config.logic_level.size() && g < chosen.size(); ++g) {
        // An entry without a value leaves that group's stored code alone.
        if (chosen[g]) {
            // The offered codes, at most 4, fit the narrowing to eight bits.
            config.logic_level[g] = static_cast<std::uint8_t>(*chosen[g]);
        }
    }
    device.set_rm3x_config(config);
}
