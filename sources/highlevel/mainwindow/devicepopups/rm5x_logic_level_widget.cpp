/*
 * Supplies the RM5x side of the grouped logic-level popup: names for three channel groups, and the
 * reading and writing of their levels in the record's logic_level_mv.
 */
#include "highlevel/mainwindow/devicepopups/rm5x_logic_level_widget.h"

#include "highlevel/workspace/workspace_device.h"
#include "hw/rm5/config.h"

namespace {

// Builds one group's tab text and its two log names, for example ".../Logic_level/CH1_to_CH3" and
// ".../Logic_level/CH1-3". The tab text stays untranslated here.
GroupLogicLevelWidget::group_names rm5xGroup(const char* tabText, const char* tabWord, const char* range)
{
    const QString base = QStringLiteral("Mainwindow/Dock/Device_RMx/Logic_level/");
    return {tabText, base + QLatin1String(tabWord), base + QLatin1String(range)};
}

} // namespace

Rm5xLogicLevelWidget::Rm5xLogicLevelWidget(QWidget* parent)
    : GroupLogicLevelWidget(
          hw::device_t::rm5x,
          {rm5xGroup(QT_TRANSLATE_NOOP("GroupLogicLevelWidget", "CH1 to CH3"), "CH1_to_CH3", "CH1-3"),
           rm5xGroup(QT_TRANSLATE_NOOP("GroupLogicLevelWidget", "CH4 to CH6"), "CH4_to_CH6", "CH4-6"),
           rm5xGroup(QT_TRANSLATE_NOOP("GroupLogicLevelWidget", "CH7 to CH9"), "CH7_to_CH9", "CH7-9")},
          QStringLiteral("Mainwindow/Dock/Device_RMx/Logic_level"), parent)
{}

std::vector<std::uint16_t> Rm5xLogicLevelWidget::storedLevels(Workspace_device& device) const
{
    const rm5::config_t config = device.get_rm5x_config();
    return {config.logic_level_mv.begin(), config.logic_level_mv.end()};
}

void Rm5xLogicLevelWidget::writeLevels(Workspace_device& device, const levels& chosen)
{
    rm5::config_t config = device.get_rm5x_config();
    // Bounded by both sizes, so a shorter list leaves the remaining groups as stored.
    for (std::size_t g = 0; g < config.logic_level_mv.size() && g < chosen.size(); ++g) {
        // An entry without a value also keeps its group's stored level: if just entry 1 is set,
        // only CH4 to CH6 changes.
        if (chosen[g]) {
            config.logic_level_mv[g] = *chosen[g];
        }
    }
    device.set_rm5x_config(config);
}
