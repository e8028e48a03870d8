/*
 * Keeps no configuration of its own: levels are read from and written to the device passed in.
 */
#pragma once

#include "highlevel/mainwindow/devicepopups/group_logic_level_widget.h"

// The PE6 logic-level popup: one group, channels 1 to 4.
class PE6LogicLevelWidget : public GroupLogicLevelWidget
{
    Q_OBJECT

public:
    explicit PE6LogicLevelWidget(QWidget* parent);

protected:
    std::vector<std::uint16_t> storedLevels(Workspace_device& device) const override;
    void writeLevels(Workspace_device& device, const levels& chosen) override;
};
