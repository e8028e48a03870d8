/*
 * Checks the logic level popups of three device families by loading a stored level, changing
 * controls and comparing the device record after Apply or Close. PE6LogicLevelWidget and
 * Rm5xLogicLevelWidget offer fixed levels as radio buttons, while Vt7GLogicLevelWidget combines a
 * slider with presets and keeps one threshold per probe. A popup learns its workspace through
 * workspaceChanged() and takes in the stored values with actualise(), so the tests call them in
 * that order. Edits stay in the popup until Apply, and a switch of workspace must not carry them
 * into another record.
 */
#include "popup_fixture.h"

#include "highlevel/mainwindow/devicepopups/pe6_logic_level_widget.h"
#include "highlevel/mainwindow/devicepopups/rm5x_logic_level_widget.h"
#include "highlevel/mainwindow/devicepopups/vt7g_logic_level_widget.h"
#include "highlevel/mainwindow/devicepopups/vt7g_threshold_schema.h"
#include "highlevel/workspace/element.h"
#include "highlevel/workspace/workspace_ui.h"
#include "hw/drivers/driver-rmxg/vt7g_config.h"
#include "hw/pe6/config.h"
#include "hw/rm5/config.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_combobox.h"
#include "vel_widgets/controls/vel_radiobutton.h"
#include "vel_widgets/controls/vel_slider.h"
#include "vel_widgets/tabs/vel_tab.h"
#include "vel_widgets/tabs/vel_tab_item.h"

#include <QButtonGroup>
#include <QSignalSpy>
#include <QStackedWidget>

using namespace popup_test;

namespace {

class LogicLevel : public PopupTest
{
protected:
    // Sets only the first entry of the level array, which is the one the single tab of the popup
    // shows.
    static void setPe6Level(Workspace& w, std::uint16_t mv)
    {
        pe6::config_t config = w.get_device()->get_pe6_config();
        config.logic_level_mv[0] = mv;
        w.get_device()->set_pe6_config(config);
    }
    // Probes are numbered across the groups, with two banks in each: probe 3 is bank 1 of group 1,
    // since 3 / 2 is 1 and 3 % 2 is 1.
    static std::uint16_t threshold(Workspace& w, int probe)
    {
        return w.get_device()->get_vt7g_config().groups.at(probe / 2).banks.at(probe % 2).threshold_mv;
    }
    // Gives all banks the same value, so a probe that differs later must have been written by the
    // popup. The modified flag is not reset here, unlike in the KT helpers.
    static void setThresholds(Workspace& w, std::uint16_t mv)
    {
        vt7g::config config = w.get_device()->get_vt7g_config();
        for (vt7g::group_t& group : config.groups) {
            for (vt7g::bank_t& bank : group.banks) {
                bank.threshold_mv = mv;
            }
        }
        w.get_device()->set_vt7g_config(config);
    }
    // Collects the tab captions in strip order, so a comparison covers their number and their
    // order at once.
    static QStringList probeTexts(Vt7GLogicLevelWidget& popup)
    {
        QStringList texts;
        for (int i = 0; i < popup.probeStrip()->count(); ++i) {
            texts << popup.probeStrip()->getItem(i).lock()->text();
        }
        return texts;
    }
};

TEST_F(LogicLevel, Pe6ChecksTheStoredLevel)
{
    struct row
    {
        std::uint16_t stored;
        int checked;
    };
    // A level that is none of the six checks nothing.
    const row rows[] = {{1200, 0}, {1800, 2}, {3300, 4}, {5000, 5}, {4200, -1}, {0, -1}};
    auto workspace = make(pe6_demo);
    PE6LogicLevelWidget popup(nullptr);
    popup.workspaceChanged(nullptr, workspace.get());
    for (const row& r : rows) {
        setPe6Level(*workspace, r.stored);
        popup.actualise();
        EXPECT_EQ(popup.buttonGroup(0)->checkedId(), r.checked) << r.stored;
    }
    EXPECT_EQ(popup.choice(0, 4)->text(), QStringLiteral("3.3V"));
    EXPECT_EQ(popup.tabStrip()->count(), 1);
}

TEST_F(LogicLevel, Pe6ApplyWritesTheCheckedLevelOrKeepsAnUnknownOne)
{
    auto workspace = make(pe6_demo);
    PE6LogicLevelWidget popup(nullptr);
    QSignalSpy hidden(&popup, &DevicePopup::onHide);
    popup.workspaceChanged(nullptr, workspace.get());

    // With an unknown level no button is checked, so Apply has no choice to write. It must leave
    // 4200 in place, yet it still hides the popup.
    setPe6Level(*workspace, 4200);
    popup.actualise();
    popup.applyButton()->click();
    EXPECT_EQ(workspace->get_device()->get_pe6_config().logic_level_mv[0], 4200);
    EXPECT_EQ(hidden.count(), 1);

    // Button 1 stands for 1500 mV. The click alone changes nothing in the record, which still
    // holds 4200 until Apply.
    click(popup.choice(0, 1));
    EXPECT_EQ(workspace->get_device()->get_pe6_config().logic_level_mv[0], 4200);
    popup.applyButton()->click();
    EXPECT_EQ(workspace->get_device()->get_pe6_config().logic_level_mv[0], 1500);
    EXPECT_TRUE(modified(*workspace));

    // Close writes nothing.
    click(popup.choice(0, 5));
    popup.closeButton()->click();
    EXPECT_EQ(workspace->get_device()->get_pe6_config().logic_level_mv[0], 1500);
}

TEST_F(LogicLevel, Rm5xApplyWritesAllGroupsKeepsOtherFieldsAndUpdatesElements)
{
    auto workspace = make(rm5_demo);
    rm5::config_t stored = workspace->get_device()->get_rm5x_config();
    // Three different levels are used so that a mix-up between the groups would show: they give
    // the ids 0, 4 and 5.
    stored.logic_level_mv = {1200, 3300, 5000};
    workspace->get_device()->set_rm5x_config(stored);
    // An element the display list no longer carries: update_elements takes it out.
    QList<Element> elements = workspace->get_ui()->get_elements();
    elements.append(Element(0xFFFFFFFFu, Element::bus));
    workspace->get_ui()->set_elements(elements);

    Rm5xLogicLevelWidget popup(nullptr);
    popup.workspaceChanged(nullptr, workspace.get());
    popup.actualise();
    EXPECT_EQ(popup.buttonGroup(0)->checkedId(), 0);
    EXPECT_EQ(popup.buttonGroup(1)->checkedId(), 4);
    EXPECT_EQ(popup.buttonGroup(2)->checkedId(), 5);

    // Another popup writes meanwhile; Apply keeps it.
    rm5::config_t meanwhile = workspace->get_device()->get_rm5x_config();
    meanwhile.samples = 5000000;
    workspace->get_device()->set_rm5x_config(meanwhile);

    popup.tabStrip()->setCurrentItem(1);
    EXPECT_EQ(popup.pages()->currentIndex(), 1);
    // The first argument is the group and the second the level, so this picks 1800 mV for the
    // middle group. The outer groups must come out of Apply with 1200 and 5000.
    click(popup.choice(1, 2));
    popup.applyButton()->click();
    const rm5::config_t written = workspace->get_device()->get_rm5x_config();
    EXPECT_EQ(written.logic_level_mv[0], 1200);
    EXPECT_EQ(written.logic_level_mv[1], 1800);
    EXPECT_EQ(written.logic_level_mv[2], 5000);
    EXPECT_EQ(written.samples, 5000000u);
    EXPECT_FALSE(workspace->get_ui()->get_elements().contains(Element(0xFFFFFFFFu, Element::bus)));
    EXPECT_TRUE(modified(*workspace));
}

TEST_F(LogicLevel, OpeningShowsTheFirstTab)
{
    auto workspace = make(rm5_demo);
    Rm5xLogicLevelWidget popup(nullptr);
    popup.workspaceChanged(nullptr, workspace.get());
    popup.show();
    // Leaves the popup on the last tab, so that the second show() has something to reset. The tab
    // strip and the page stack have to go back together.
    popup.tabStrip()->setCurrentItem(2);
    EXPECT_EQ(popup.pages()->currentIndex(), 2);
    popup.hide();
    popup.show();
    EXPECT_EQ(popup.tabStrip()->getCurrentItem(), 0);
    EXPECT_EQ(popup.pages()->currentIndex(), 0);
}

TEST_F(LogicLevel, Vt7gProbeTabsFollowTheGroups)
{
    struct row
    {
        QString serial;
        QStringList probes;
    };
    // The number of probes is twice the number of groups, so two probes mean one group and six
    // mean three.
    const row rows[] = {
        {vt7l_demo, {"Probe A", "Probe B"}},
        {vt7h_demo, {"Probe A", "Probe B", "Probe C", "Probe D", "Probe E", "Probe F"}},
    };
    Vt7GLogicLevelWidget popup(nullptr);
    for (const row& r : rows) {
        auto workspace = make(r.serial);
        popup.workspaceChanged(nullptr, workspace.get());
        popup.actualise();
        EXPECT_EQ(probeTexts(popup), r.probes);
        EXPECT_EQ(popup.currentProbe(), 0);
        EXPECT_EQ(popup.slider()->minimum(), 0);
        EXPECT_EQ(popup.slider()->maximum(), 3000);
        EXPECT_EQ(popup.schema()->rangeMaximum(), 3000);
        // The workspace is destroyed at the end of this pass while the popup lives on, so the
        // popup has to let go of it first.
        popup.workspaceChanged(workspace.get(), nullptr);
    }
}

TEST_F(LogicLevel, Vt7gPresetsAndSliderFollowEachOther)
{
    auto workspace = make(vt7l_demo);
    Vt7GLogicLevelWidget popup(nullptr);
    popup.workspaceChanged(nullptr, workspace.get());
    struct row
    {
        std::uint16_t stored;
        QString preset;
    };
    // A preset matches only its exact threshold, which is half the supply voltage it names. A
    // single millivolt more, 1651 instead of 1650, already counts as custom.
    const row rows[] = {{1650, "3.3V (Threshold = 1.65V)"},
                        {1651, "Custom threshold"},
                        {900, "1.8V (Threshold = 0.9V)"},
                        {2500, "5V (Threshold = 2.5V)"}};
    for (const row& r : rows) {
        setThresholds(*workspace, r.stored);
        popup.actualise();
        EXPECT_EQ(popup.presets()->currentText(), r.preset) << r.stored;
        EXPECT_EQ(popup.slider()->value(), r.stored);
        EXPECT_EQ(popup.schema()->threshold(), r.stored);
    }

    setThresholds(*workspace, 1651);
    popup.actualise();
    // Entry 3 is the custom one and carries no value of its own, so the slider stays at 1651.
    // Entry 0 does have a value and moves the slider to 900.
    popup.presets()->setCurrentIndex(3);
    EXPECT_EQ(popup.slider()->value(), 1651);
    popup.presets()->setCurrentIndex(0);
    EXPECT_EQ(popup.slider()->value(), 900);
    EXPECT_EQ(popup.schema()->thresholdText(), QStringLiteral("900.0 mV"));
    // The link works the other way too: 2500 selects entry 2, and 2501 falls back to the custom
    // entry.
    popup.slider()->setValue(2500);
    EXPECT_EQ(popup.presets()->currentIndex(), 2);
    popup.slider()->setValue(2501);
    EXPECT_EQ(popup.presets()->currentIndex(), 3);
    // None of the moves above may reach the device, so the record still has the value from before
    // them.
    EXPECT_EQ(threshold(*workspace, 0), 1651);

    // Above the range: shown and stored as the maximum.
    setThresholds(*workspace, 3500);
    popup.actualise();
    EXPECT_EQ(popup.slider()->value(), 3000);
    popup.applyButton()->click();
    EXPECT_EQ(threshold(*workspace, 0), 3000);
}

TEST_F(LogicLevel, Vt7gApplyWritesEveryEditedProbeAndShowsProbeA)
{
    auto workspace = make(vt7m_demo);
    setThresholds(*workspace, 1650);
    Vt7GLogicLevelWidget popup(nullptr);
    QSignalSpy hidden(&popup, &DevicePopup::onHide);
    popup.workspaceChanged(nullptr, workspace.get());
    popup.actualise();

    // Probe 0 is edited and then left by a tab click. The popup has to remember 1000 for it while
    // it shows the untouched 1650 of probe 1.
    popup.slider()->setValue(1000);
    click(popup.probeStrip()->getItem(1).lock().get());
    EXPECT_EQ(popup.currentProbe(), 1);
    EXPECT_EQ(popup.slider()->value(), 1650);
    popup.presets()->setCurrentIndex(2);
    click(popup.probeStrip()->getItem(3).lock().get());
    popup.slider()->setValue(700);
    popup.applyButton()->click();

    // Probes 0, 1 and 3 were edited and probe 2 never was. One Apply writes the three edits in a
    // single go and leaves probe 2 at 1650.
    EXPECT_EQ(hidden.count(), 1);
    EXPECT_EQ(threshold(*workspace, 0), 1000);
    EXPECT_EQ(threshold(*workspace, 1), 2500);
    EXPECT_EQ(threshold(*workspace, 2), 1650);
    EXPECT_EQ(threshold(*workspace, 3), 700);
    // Apply returns to the first probe, whose slider now shows the value just written.
    EXPECT_EQ(popup.currentProbe(), 0);
    EXPECT_EQ(popup.probeStrip()->getCurrentItem(), 0);
    EXPECT_EQ(popup.slider()->value(), 1000);
    EXPECT_TRUE(modified(*workspace));
}

TEST_F(LogicLevel, Vt7gCloseDiscardsAndAnotherWorkspaceShowsItsOwn)
{
    auto first = make(vt7m_demo);
    auto second = make(vt7l_demo);
    setThresholds(*first, 1650);
    setThresholds(*second, 900);
    Vt7GLogicLevelWidget popup(nullptr);
    popup.workspaceChanged(nullptr, first.get());
    popup.actualise();
    click(popup.probeStrip()->getItem(3).lock().get());
    popup.slider()->setValue(1200);
    popup.closeButton()->click();
    // All probes were stored with 1650, so seeing 1650 rather than 1200 shows that Close dropped
    // the edit. The Apply that follows confirms that it doesn't come back for probe 3.
    popup.actualise();
    EXPECT_EQ(popup.slider()->value(), 1650);
    popup.applyButton()->click();
    EXPECT_EQ(threshold(*first, 3), 1650);

    // The model with fewer probes shows its own values after the switch.
    click(popup.probeStrip()->getItem(3).lock().get());
    popup.workspaceChanged(first.get(), second.get());
    popup.actualise();
    EXPECT_EQ(popup.probeStrip()->count(), 2);
    EXPECT_EQ(popup.slider()->value(), 900);
    popup.applyButton()->click();
    EXPECT_EQ(threshold(*second, 0), 900);
    EXPECT_EQ(threshold(*second, 1), 900);
}

TEST_F(LogicLevel, Vt7gApplyAfterAWorkspaceSwitchWritesNothing)
{
    auto first = make(vt7m_demo);
    auto second = make(vt7l_demo);
    setThresholds(*first, 1650);
    setThresholds(*second, 900);
    Vt7GLogicLevelWidget popup(nullptr);
    popup.workspaceChanged(nullptr, first.get());
    popup.actualise();
    popup.slider()->setValue(2000);
    QSignalSpy hidden(&popup, &DevicePopup::onHide);

    // actualise() is deliberately not called after the switch. The popup then holds no values read
    // from the second workspace, so Apply must not write the 2000 set for the first.
    popup.workspaceChanged(first.get(), second.get());
    EXPECT_EQ(hidden.count(), 1);
    popup.applyButton()->click();
    EXPECT_EQ(threshold(*second, 0), 900);
    // The first model has a second group. A size of 1 shows that its group list was not copied
    // over the shorter one.
    EXPECT_EQ(second->get_device()->get_vt7g_config().groups.size(), 1u);
    EXPECT_FALSE(modified(*second));

    // With no current workspace Apply has no target, and the first one must not receive its old
    // edit either.
    popup.workspaceChanged(second.get(), nullptr);
    popup.applyButton()->click();
    EXPECT_EQ(threshold(*first, 0), 1650);
    EXPECT_FALSE(modified(*first));
}

TEST_F(LogicLevel, Vt7gWithoutGroupsShowsNoProbeAndWritesNothing)
{
    auto workspace = make(vt7l_demo);
    vt7g::config empty = workspace->get_device()->get_vt7g_config();
    // Without groups there is no bank to edit, so the popup reports -1 as its current probe. Apply
    // then does nothing at all and doesn't even hide the popup.
    empty.groups.clear();
    workspace->get_device()->set_vt7g_config(empty);
    Vt7GLogicLevelWidget popup(nullptr);
    QSignalSpy hidden(&popup, &DevicePopup::onHide);
    popup.workspaceChanged(nullptr, workspace.get());
    popup.actualise();
    EXPECT_EQ(popup.probeStrip()->count(), 0);
    EXPECT_EQ(popup.currentProbe(), -1);
    popup.applyButton()->click();
    EXPECT_EQ(hidden.count(), 0);
    EXPECT_FALSE(modified(*workspace));
}

} // namespace
