#pragma once

// The logic-level form popup of the PE6, the RM5x and the RM3x: one tab per
// channel group, each with exclusive voltage choices (six by default). It keeps no copy: opening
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
    // One voltage choice: its text (also the last word of its log name) and
    // the value stored for it.
    struct level_choice
    {
        const char* text;
        std::uint16_t value;
    };
    using levels = std::vector<std::optional<std::uint16_t>>;

    // logPrefix: the log name before "/Apply" and "/Close".
    GroupLogicLevelWidget(hw::device_t family, std::vector<group_names> groups, const QString& logPrefix,
                          QWidget* parent);
    GroupLogicLevelWidget(hw::device_t family, std::vector<group_names> groups,
                          std::vector<level_choice> choices, const QString& logPrefix, QWidget* parent);
    ~GroupLogicLevelWidget() override;

    // The millivolts of the six default choices, in button-id order.
    static const std::vector<std::uint16_t>& choiceLevels();
    // The stored values of this popup's choices, in button-id order.
    const std::vector<std::uint16_t>& choiceValues() const { return values_; }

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
    // After a workspace switch Apply writes nothing before the next opening.
    void dropCopy() override { loaded_ = false; }
    void showEvent(QShowEvent* event) override;
    // The family's part: the stored level of each group, and the write of
    // the chosen ones (an empty entry keeps that group's stored level).
    virtual std::vector<std::uint16_t> storedLevels(Workspace_device& device) const = 0;
    virtual void writeLevels(Workspace_device& device, const levels& chosen) = 0;

private:
    // The choices show the record of the current workspace.
    bool loaded_ = false;
    std::vector<group_names> names_;
    std::vector<level_choice> choices_list_;
    std::vector<std::uint16_t> values_;
    QString logPrefix_;
    Vel_widgets::Vel_tab* tab_;
    QStackedWidget* stack_;
    std::vector<std::shared_ptr<Vel_widgets::Vel_tab_item_textonly>> items_;
    QVector<QButtonGroup*> buttonGroups_;
    QVector<QVector<Vel_widgets::Vel_radiobutton*>> choices_;
};
