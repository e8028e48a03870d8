/*
 * Checks two RMx popups, one for the input switches and terminations and one for the logic levels,
 * against the stored RM3 configuration. A test stores a known record, binds the popup with
 * workspaceChanged and loads it by actualise or by showing it. Apply must merge the popup's own
 * settings into the record as it then stands, and Close must leave the record alone. The last test
 * clicks controls and looks for their names in the captured log.
 */
#include "popup_fixture.h"

#include "highlevel/mainwindow/devicepopups/rmx_input_widget.h"
#include "highlevel/mainwindow/devicepopups/rmx_logic_level_widget.h"
#include "hw/rm3/rm3_config.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_combobox.h"
#include "vel_widgets/controls/vel_radiobutton.h"
#include "vel_widgets/controls/vel_toggleswitch.h"
#include "vel_widgets/tabs/vel_tab.h"
#include "vel_widgets/tabs/vel_tab_item.h"

#include <QButtonGroup>
#include <QSignalSpy>
#include <QStackedWidget>

using namespace popup_test;

namespace {

class RmxPopups : public PopupTest
{
protected:
    static rm3::config stored(Workspace& w) { return w.get_device()->get_rm3x_config(); }
    // Clears the modified mark after writing, so that a mark found later tells of the popup's
    // write and not of the setup.
    static void store(Workspace& w, const rm3::config& config)
    {
        w.get_device()->set_rm3x_config(config);
        w.set_modified(false);
    }
};

TEST_F(RmxPopups, InputsShowFlagsAndTerminationsOfTheirRows)
{
    auto workspace = make(rm3i_demo);
    rm3::config config = stored(*workspace);
    // Indexed by popup row, so entry 0 belongs to CH1 and entry 5 to CH6. The port array below
    // runs the other way: row r uses entry 5 - r.
    config.input_termination = {true, false, true, true, false, true};
    // CAN bus (CH6), RS485 1 (CH5), RS485 2 (CH4).
    config.industrial_port = {false, true, true};
    store(*workspace, config);

    RmxInputWidget popup(nullptr);
    popup.workspaceChanged(nullptr, workspace.get());
    popup.actualise();
    for (int row = 0; row < RmxInputWidget::rows; ++row) {
        EXPECT_EQ(popup.portSwitch(row)->isChecked(), config.input_termination[static_cast<std::size_t>(row)])
            << row;
    }
    // CH1 has no termination choice, which shows as a null pointer. Row 3 reads port entry 5 - 3 =
    // 2, which is true and reads 120 Ohms; row 5 reads entry 0, which is false and reads High
    // impedance.
    EXPECT_EQ(popup.termination(0), nullptr);
    EXPECT_EQ(popup.termination(3)->currentText(), QStringLiteral("120 Ohms"));
    EXPECT_TRUE(popup.termination(3)->isEnabled());
    // CH5 off: its choice is shown but disabled.
    EXPECT_EQ(popup.termination(4)->currentText(), QStringLiteral("120 Ohms"));
    EXPECT_FALSE(popup.termination(4)->isEnabled());
    EXPECT_EQ(popup.termination(5)->currentText(), QStringLiteral("High impedance"));

    // Turning a switch on enables its choice at once, and off again disables it.
    click(popup.portSwitch(4));
    EXPECT_TRUE(popup.termination(4)->isEnabled());
    click(popup.portSwitch(4));
    EXPECT_FALSE(popup.termination(4)->isEnabled());

    click(popup.closeButton());
    EXPECT_FALSE(modified(*workspace));
    // Compares the whole record, not just the two arrays the popup shows.
    EXPECT_TRUE(stored(*workspace) == config);
}

TEST_F(RmxPopups, InputsApplyChangesOnlyTheNineSettings)
{
    auto workspace = make(rm3_demo);
    rm3::config config = stored(*workspace);
    config.input_termination = {false, false, false, false, false, false};
    config.industrial_port = {false, true, false};
    store(*workspace, config);
    RmxInputWidget popup(nullptr);
    QSignalSpy hidden(&popup, &DevicePopup::onHide);
    popup.workspaceChanged(nullptr, workspace.get());
    popup.actualise();

    // Another part of the program changes the record meanwhile.
    rm3::config meanwhile = stored(*workspace);
    // Neither this field nor the logic levels belong to the popup. Apply must carry both through,
    // so the expected record is built from this one and not from the record loaded at opening.
    meanwhile.post_trig_samples = 1000;
    meanwhile.logic_level = {0, 1, 4};
    workspace->get_device()->set_rm3x_config(meanwhile);

    click(popup.portSwitch(0));
    click(popup.portSwitch(3));
    // The click above switched row 3 on, which enables its choice. Entry 1 is stored as true in
    // port entry 2.
    popup.termination(3)->setCurrentIndex(1);
    click(popup.applyButton());
    EXPECT_EQ(hidden.count(), 1);

    rm3::config expected = meanwhile;
    expected.input_termination = {true, false, false, true, false, false};
    // CH4's termination on; CH5 kept its byte though switched off.
    expected.industrial_port = {false, true, true};
    EXPECT_TRUE(stored(*workspace) == expected);
    EXPECT_TRUE(modified(*workspace));
}

TEST_F(RmxPopups, LogicLevelsShowTheStoredCodesAndStoreTheChosenOnes)
{
    auto workspace = make(rm3_demo);
    rm3::config config = stored(*workspace);
    config.logic_level = {2, 4, 0};
    store(*workspace, config);

    RmxLogicLevelWidget popup(nullptr);
    popup.workspaceChanged(nullptr, workspace.get());
    // There is no call to actualise here: binding and showing the popup must be enough to load the
    // stored codes.
    popup.show();
    EXPECT_EQ(popup.pages()->currentIndex(), 0);
    const char* expected[] = {"3.3V", "5V", "1.8V"};
    for (int group = 0; group < 3; ++group) {
        // Stops the test when no button is checked, since the next line reads the button's text
        // through this pointer.
        ASSERT_NE(popup.buttonGroup(group)->checkedButton(), nullptr) << group;
        EXPECT_EQ(popup.buttonGroup(group)->checkedButton()->text(), QLatin1String(expected[group])) << group;
    }

    // Meanwhile another field changes; Apply keeps it.
    rm3::config meanwhile = stored(*workspace);
    meanwhile.samples = 5000;
    meanwhile.post_trig_samples = 4000;
    workspace->get_device()->set_rm3x_config(meanwhile);

    // The strip hands out a weak pointer. The locked temporary lives until the end of the
    // statement and so keeps the item alive during the click.
    click(popup.tabStrip()->getItem(2).lock().get());
    EXPECT_EQ(popup.pages()->currentIndex(), 2);
    // The fourth choice is 5V and is stored as code 4, not 3: the choices skip code 3, so position
    // and code differ here.
    click(popup.choice(2, 3));
    click(popup.applyButton());
    const rm3::config written = stored(*workspace);
    EXPECT_EQ(written.logic_level, (std::array<std::uint8_t, 3>{2, 4, 4}));
    EXPECT_EQ(written.samples, 5000u);
    EXPECT_TRUE(modified(*workspace));

    // Every opening starts on the first group.
    popup.hide();
    popup.show();
    // Strip and pages were both left at 2, so each is checked for its return to 0.
    EXPECT_EQ(popup.tabStrip()->getCurrentItem(), 0);
    EXPECT_EQ(popup.pages()->currentIndex(), 0);
}

TEST_F(RmxPopups, LogicLevelKeepsACodeItDoesNotOffer)
{
    auto workspace = make(rm3_demo);
    rm3::config config = stored(*workspace);
    config.logic_level = {3, 1, 2};
    store(*workspace, config);
    RmxLogicLevelWidget popup(nullptr);
    popup.workspaceChanged(nullptr, workspace.get());
    popup.actualise();
    // QButtonGroup gives -1 when no button is checked, which is how the unoffered code 3 shows.
    EXPECT_EQ(popup.buttonGroup(0)->checkedId(), -1);
    EXPECT_EQ(popup.buttonGroup(1)->checkedId(), 1);
    // With nothing checked in the first group, Apply must keep the stored 3. Writing the id -1
    // into the byte would give 255.
    popup.onApply();
    EXPECT_EQ(stored(*workspace).logic_level, (std::array<std::uint8_t, 3>{3, 1, 2}));
}

TEST_F(RmxPopups, ControlsLogTheirNames)
{
    // Both popups stay without a workspace, so the Apply clicked below has no device to write to,
    // yet its name must still be logged.
    RmxLogicLevelWidget levels(nullptr);
    RmxInputWidget inputs(nullptr);
    // A logic-level group is logged under its first channel, 3 * group + 1: group 1 gives CH4 and
    // group 2 gives CH7. An input row is logged as row + 1, so row 5 gives CH6.
    const std::pair<QWidget*, const char*> rows[] = {
        {levels.choice(0, 0), "Mainwindow/Dock/Device_RMx/Logic_level/CH1/1.8V"},
        {levels.choice(1, 3), "Mainwindow/Dock/Device_RMx/Logic_level/CH4/5V"},
        {levels.choice(2, 2), "Mainwindow/Dock/Device_RMx/Logic_level/CH7/3.3V"},
        {levels.tabStrip()->getItem(2).lock().get(), "Mainwindow/Dock/Device_RMx/Logic_level/CH7_to_ch9"},
        {levels.applyButton(), "Mainwindow/Dock/Device_RMx/Logic_level/Apply"},
        {inputs.portSwitch(5), "Mainwindow/Dock/Device_RMx/Config_Inputs/CH6"},
        {inputs.closeButton(), "Mainwindow/Dock/Device_RMx/Config_Inputs/Close"},
    };
    for (const auto& row : rows) {
        // A new capture for each row starts with an empty list, so a line logged by an earlier
        // click cannot satisfy this check.
        LogCapture log;
        click(row.first);
        EXPECT_TRUE(log.lines().join('\n').contains(QLatin1String(row.second))) << row.second;
    }
}

} // namespace
