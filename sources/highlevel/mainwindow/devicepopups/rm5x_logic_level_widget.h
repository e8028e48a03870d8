#pragma once

#include "highlevel/mainwindow/devicepopups/group_logic_level_widget.h"

// The RM5x logic-level popup: channels 1 to 3, 4 to 6 and 7 to 9.
class Rm5xLogicLevelWidget : public GroupLogicLevelWidget
{
    Q_OBJECT

public:
    explicit Rm5xLogicLevelWidget(QWidget* parent);

protected:
    std::vector<std::uint16_t> storedLevels(Workspace_device& device) const override;
    void writeLevels(Workspace_device& device, const levels& chosen) override;
};
