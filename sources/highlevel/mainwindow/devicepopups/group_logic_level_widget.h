#pragma once

// The logic-level form popup of the PE6 and the RM5x: one tab per channel
// group, each with six exclusive voltage choices. It keeps no copy: opening
// and Apply each read the workspace's record, so Apply keeps what other
// popups wrote meanwhile. A stored level that is none of the six checks no
// choice, and Apply keeps it.

#include "highlevel/mainwindow/devicepopups/device_form_popup.h"

#include <QVector>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QButtonGroup;
class QStackedWidget;

namespace Vel_widgets {
class Vel_radiobutton;
class Vel_tab;
class Vel_tab_item_textonly;
} // namespace Vel_widgets

class GroupLogicLevelWidget : public DeviceFormPopup
{
    Q_OBJECT

public:
    struct group_names
    {
        const char* tabText;  // "CH1 to CH4"
        QString tabLogName;   // ".../Logic_level/CH1_to_CH4"
        QString choicePrefix; // ".../Logic_level/CH1-4"
    };
    using levels = std::vector<std::optional<std::uint16_t>>;

    // logPrefix: the log name before "/Apply" and "/Close".
    GroupLogicLevelWidget(hw::device_t family, std::vector<group_names> groups, const QString& logPrefix,
                          QWidget* parent);
    ~GroupLogicLevelWidget() override;

    // The millivolts of the six choices, in button-id order.
    static const std::vector<std::uint16_t>& choiceLevels();

    Vel_widgets::Vel_tab* tabStrip() const { return tab_; }
    QStackedWidget* pages() const { return stack_; }
    QButtonGroup* buttonGroup(int group) const { return buttonGroups_.at(group); }
    Vel_widgets::Vel_radiobutton* choice(int group, int id) const;

    void themeChanged() override;

public slots:
    void actualise() override;
    void onApply() override;

protected:
    void retranslate() override;
    void showEvent(QShowEvent* event) override;
    // The family's part: the stored level of each group, and the write of
    // the chosen ones (an empty entry keeps that group's stored level).
    virtual std::vector<std::uint16_t> storedLevels(Workspace_device& device) const = 0;
    virtual void writeLevels(Workspace_device& device, const levels& chosen) = 0;

private:
    std::vector<group_names> names_;
    QString logPrefix_;
    Vel_widgets::Vel_tab* tab_;
    QStackedWidget* stack_;
    std::vector<std::shared_ptr<Vel_widgets::Vel_tab_item_textonly>> items_;
    QVector<QButtonGroup*> buttonGroups_;
    QVector<QVector<Vel_widgets::Vel_radiobutton*>> choices_;
};
