#pragma once

#include "highlevel/mainwindow/devicepopups/group_logic_level_widget.h"

// The RM3x logic-level popup: groups CH1 to CH3, CH4 to CH6 and CH7 to CH9,
// each 1.8 V, 2.5 V, 3.3 V or 5 V, stored as the codes 0, 1, 2 and 4.
class RmxLogicLevelWidget : public GroupLogicLevelWidget
{
    Q_OBJECT

public:
    explicit RmxLogicLevelWidget(QWidget* parent);

protected:
    std::vector<std::uint16_t> storedLevels(Workspace_device& device) const override;
    void writeLevels(Workspace_device& device, const levels& chosen) override;
};
