/*
 * Checks how the VT7G and RM5x input popups translate between their switches and the device
 * configuration. Each test puts known flags straight into the device, calls workspaceChanged and
 * actualise to load them into the popup, clicks switches, and reads the configuration back after
 * Apply. VT7G flags are stored per probe and channel, whereas the RM5x packs port switches and
 * terminations into one 16-bit value. Edits stay in the popup until Apply, and the tests cover the
 * cases where they must be dropped: Close, a workspace switch and a device without groups.
 */
#include "popup_fixture.h"

#include "highlevel/mainwindow/devicepopups/rm5x_input_widget.h"
#include "highlevel/mainwindow/devicepopups/vt7g_input_widget.h"
#include "hw/drivers/driver-rmxg/vt7g_config.h"
#include "hw/rm5/config.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_combobox.h"
#include "vel_widgets/controls/vel_toggleswitch.h"
#include "vel_widgets/tabs/vel_tab.h"
#include "vel_widgets/tabs/vel_tab_item.h"

#include <QLabel>
#include <QSignalSpy>

using namespace popup_test;

namespace {

class Inputs : public PopupTest
{
protected:
    // Probes are numbered through all groups, two banks to a group: probe 5 is group 5 / 2 = 2,
    // bank 5 % 2 = 1. The bank is returned as a copy, so it has to be fetched again after an
    // Apply.
    static const vt7g::bank_t bank(Workspace& w, int probe)
    {
        return w.get_device()->get_vt7g_config().groups.at(probe / 2).banks.at(probe % 2);
    }
    // Gives every channel of every probe the same pull flag (mode_a) and further flags (mode_b).
    // The whole configuration is read, changed and set again, because the edit is made on a local
    // copy.
    static void fillFlags(Workspace& w, std::uint8_t pull, std::uint8_t further)
    {
        vt7g::config config = w.get_device()->get_vt7g_config();
        for (vt7g::group_t& group : config.groups) {
            for (vt7g::bank_t& b : group.banks) {
                b.mode_a.fill(pull);
                b.mode_b.fill(further);
            }
        }
        w.get_device()->set_vt7g_config(config);
    }
    static void clickProbe(Vt7GInputWidget& popup, int probe)
    {
        click(popup.probeStrip()->getItem(probe).lock().get());
    }
    static std::uint16_t inputs(Workspace& w) { return w.get_device()->get_rm5x_config().inputs; }
    // Sets the value on the device itself, past the popup. This must not mark the workspace as
    // modified, since later checks take that mark as proof of a write by Apply.
    static void setInputs(Workspace& w, std::uint16_t value)
    {
        rm5::config_t config = w.get_device()->get_rm5x_config();
        config.inputs = value;
        w.get_device()->set_rm5x_config(config);
    }
};

TEST_F(Inputs, Vt7gRowsAreNamedAfterTheProbeChannels)
{
    auto workspace = make(vt7m_demo);
    Vt7GInputWidget popup(nullptr);
    popup.workspaceChanged(nullptr, workspace.get());
    popup.actualise();
    ASSERT_EQ(popup.probeStrip()->count(), 4);
    EXPECT_EQ(popup.channelLabel(0)->text(), QStringLiteral("CH A1"));
    // Probes are lettered in order, so probe 2 is C and its rows read CH C1, CH C2 and so on. The
    // rows are reused for every probe, and only their contents change.
    clickProbe(popup, 2);
    for (int r = 0; r < Vt7GInputWidget::rows; ++r) {
        EXPECT_EQ(popup.channelLabel(r)->text(), QStringLiteral("CH C%1").arg(r + 1));
    }
}

TEST_F(Inputs, Vt7gApplyWritesEveryProbeAndClearsTheFurtherFlags)
{
    auto workspace = make(vt7m_demo);
    // All further flags start at 7, so afterwards a 0 shows that Apply wrote a bank and a 7 that
    // it left the bank alone.
    fillFlags(*workspace, 0, 7);
    vt7g::config config = workspace->get_device()->get_vt7g_config();
    config.groups.at(0).banks.at(1).mode_a[5] = 1;
    config.groups.at(0).banks.at(1).mode_a[6] = 2; // not 1: a pull-down
    workspace->get_device()->set_vt7g_config(config);

    Vt7GInputWidget popup(nullptr);
    QSignalSpy hidden(&popup, &DevicePopup::onHide);
    popup.workspaceChanged(nullptr, workspace.get());
    popup.actualise();
    click(popup.pullSwitch(2));
    EXPECT_TRUE(popup.pullSwitch(2)->isChecked());
    clickProbe(popup, 1);
    EXPECT_TRUE(popup.pullSwitch(5)->isChecked());
    EXPECT_FALSE(popup.pullSwitch(6)->isChecked());
    // Row 2 was switched on for probe 0 and must not show on probe 1, although both probes use the
    // same switch.
    EXPECT_FALSE(popup.pullSwitch(2)->isChecked());
    popup.applyButton()->click();

    EXPECT_EQ(hidden.count(), 1);
    const vt7g::bank_t a = bank(*workspace, 0);
    const vt7g::bank_t b = bank(*workspace, 1);
    // Both visited probes are written, not just the one in view. On probe 1 the 1 in row 5
    // survives, while the 2 in row 6 becomes 0, because a switch can express only 1 or 0.
    for (std::size_t r = 0; r < 9; ++r) {
        EXPECT_EQ(a.mode_a[r], r == 2 ? 1 : 0) << r;
        EXPECT_EQ(b.mode_a[r], r == 5 ? 1 : 0) << r;
        EXPECT_EQ(a.mode_b[r], 0) << r;
        EXPECT_EQ(b.mode_b[r], 0) << r;
    }
    // Probes never shown keep their flags.
    EXPECT_EQ(bank(*workspace, 2).mode_b[0], 7);
    // Apply also takes the popup back to the first probe, and its row 2 must show the applied
    // state without another actualise.
    EXPECT_EQ(popup.currentProbe(), 0);
    EXPECT_TRUE(popup.pullSwitch(2)->isChecked());
    EXPECT_TRUE(modified(*workspace));
}

TEST_F(Inputs, Vt7gCloseDiscardsAndAnotherWorkspaceShowsItsOwn)
{
    auto first = make(vt7h_demo);
    auto second = make(vt7l_demo);
    fillFlags(*first, 0, 0);
    fillFlags(*second, 1, 0);
    Vt7GInputWidget popup(nullptr);
    popup.workspaceChanged(nullptr, first.get());
    popup.actualise();
    // The edit is made on probe 5, away from the first one, so the later check on the device also
    // catches a discarded change that lingers on a probe out of view.
    clickProbe(popup, 5);
    click(popup.pullSwitch(0));
    popup.closeButton()->click();
    popup.actualise();
    EXPECT_FALSE(popup.pullSwitch(0)->isChecked());
    popup.applyButton()->click();
    EXPECT_EQ(bank(*first, 5).mode_a[0], 0);

    popup.workspaceChanged(first.get(), second.get());
    popup.actualise();
    // The second device has two probes and pull flags of 1 throughout, the opposite of the first,
    // so rows left over from the first would be noticed.
    EXPECT_EQ(popup.probeStrip()->count(), 2);
    EXPECT_TRUE(popup.pullSwitch(0)->isChecked());
}

TEST_F(Inputs, Vt7gWithoutGroupsShowsNoProbeAndWritesNothing)
{
    auto workspace = make(vt7l_demo);
    vt7g::config empty = workspace->get_device()->get_vt7g_config();
    // With no groups there is no bank to look up. The popup must offer no probe, and Apply must
    // cope without one and leave the workspace unmodified.
    empty.groups.clear();
    workspace->get_device()->set_vt7g_config(empty);
    Vt7GInputWidget popup(nullptr);
    popup.workspaceChanged(nullptr, workspace.get());
    popup.actualise();
    EXPECT_EQ(popup.probeStrip()->count(), 0);
    popup.applyButton()->click();
    EXPECT_FALSE(modified(*workspace));
}

TEST_F(Inputs, Rm5xSwitchesMapToTheirPortBits)
{
    struct row
    {
        int switchRow;
        std::uint16_t bit;
    };
    // Channel 4 feeds RS232 Rx1 (bit 4) and channel 5 RS232 Rx2 (bit 3).
    const row rows[] = {{0, 0}, {1, 1}, {2, 2}, {3, 4}, {4, 3}, {5, 5}};
    auto workspace = make(rm5i_demo);
    Rm5xInputWidget popup(nullptr);
    popup.workspaceChanged(nullptr, workspace.get());
    for (const row& r : rows) {
        // Clearing the value before each row leaves exactly one bit to expect: switch row 3 must
        // give 1 << 4 = 16, row 4 must give 1 << 3 = 8.
        setInputs(*workspace, 0);
        popup.actualise();
        click(popup.portSwitch(r.switchRow));
        popup.applyButton()->click();
        EXPECT_EQ(inputs(*workspace), 1u << r.bit) << r.switchRow;
    }
    // The other direction uses the crossed pair again: bit 3 must light switch 4 and not switch 3.
    setInputs(*workspace, 1u << 3);
    popup.actualise();
    EXPECT_TRUE(popup.portSwitch(4)->isChecked());
    EXPECT_FALSE(popup.portSwitch(3)->isChecked());
}

TEST_F(Inputs, Rm5xTerminationIsEnabledWithItsSwitchAndAlwaysWritten)
{
    auto workspace = make(rm5i_demo);
    // Bits the popup does not show: port bits 6 and 7, termination bits 0 and 4 to 7.
    const std::uint16_t untouched = 0xF1C0;
    setInputs(*workspace, untouched);
    Rm5xInputWidget popup(nullptr);
    popup.workspaceChanged(nullptr, workspace.get());
    popup.actualise();
    EXPECT_FALSE(popup.termination(0)->isEnabled());

    // The switch is turned on, a termination chosen, and the switch turned off again. This
    // disables the box but must not reset its choice.
    click(popup.portSwitch(0));
    EXPECT_TRUE(popup.termination(0)->isEnabled());
    popup.termination(0)->setCurrentIndex(1);
    click(popup.portSwitch(0));
    EXPECT_FALSE(popup.termination(0)->isEnabled());
    popup.termination(2)->setCurrentIndex(1);
    EXPECT_EQ(popup.termination(2)->currentText(), QStringLiteral("120 Ohms"));
    popup.applyButton()->click();

    // Bits 9 and 11: CAN bus and RS485 2 terminated, though their switches are off.
    EXPECT_EQ(inputs(*workspace), untouched | (1u << 9) | (1u << 11));
    popup.actualise();
    EXPECT_EQ(popup.termination(0)->currentIndex(), 1);
    EXPECT_EQ(popup.termination(1)->currentIndex(), 0);
    EXPECT_FALSE(popup.termination(0)->isEnabled());
    EXPECT_TRUE(modified(*workspace));
}

} // namespace

namespace {

// A popup left open on one workspace must not write its rows into the next.
TEST_F(Inputs, PortInputsApplyAfterAWorkspaceSwitchWritesNothing)
{
    auto first = make(rm5_demo);
    auto second = make(rm5i_demo);
    setInputs(*first, 0);
    setInputs(*second, 0);
    Rm5xInputWidget popup(nullptr);
    popup.workspaceChanged(nullptr, first.get());
    popup.actualise();
    click(popup.portSwitch(2));

    popup.workspaceChanged(first.get(), second.get());
    // The rows still show what was clicked for the first workspace. Without a fresh actualise,
    // Apply must not carry that over, which would set bit 2 in the second.
    popup.applyButton()->click();
    EXPECT_EQ(inputs(*second), 0u);
    EXPECT_FALSE(modified(*second));

    // Opened again on the new workspace, Apply writes it.
    popup.actualise();
    click(popup.portSwitch(2));
    popup.applyButton()->click();
    EXPECT_EQ(inputs(*second), 1u << 2);
    EXPECT_EQ(inputs(*first), 0u);
}

} // namespace
