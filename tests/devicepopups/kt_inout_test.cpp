/*
 * Drives KtInOutWidget through its controls and checks which of them are visible, what lands in
 * its working copy and what reaches the device record. A test prepares a workspace with kt(),
 * opens the popup on it with open(), and uses tab() and clicks to get to the page and setting it
 * needs. The low tab indexes are single channels, while tabs 4 and 5 are the pairs made of
 * channels 0 and 1 and of channels 2 and 3. User edits stay in workingCopy() until Apply merges
 * them into the record of the current workspace, which stored() reads back.
 */
#include "popup_fixture.h"

#include "highlevel/mainwindow/devicepopups/kt_inout_schema.h"
#include "highlevel/mainwindow/devicepopups/kt_inout_widget.h"
#include "highlevel/workspace/workspace_ui.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_checkbox.h"
#include "vel_widgets/controls/vel_combobox.h"
#include "vel_widgets/controls/vel_infobox.h"
#include "vel_widgets/controls/vel_radiobutton.h"
#include "vel_widgets/tabs/vel_tab.h"
#include "vel_widgets/tabs/vel_tab_item.h"

#include <QApplication>
#include <QButtonGroup>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

using namespace popup_test;

namespace {

class KtInOut : public PopupTest
{
protected:
    // Changes only the mode in a copy of the record and writes the copy back, so the other fields
    // keep what the demo device came with. The modified flag is cleared last, so that a later
    // check of modified() reflects what happened after the setup.
    std::unique_ptr<Workspace> kt(const QString& serial, kt::opmode mode = kt::opmode::mixed)
    {
        auto workspace = make(serial);
        kt::config config = workspace->get_device()->get_kt_config();
        config.mode = mode;
        workspace->get_device()->set_kt_config(config);
        workspace->set_modified(false);
        return workspace;
    }
    // Acts as a write from outside the popup: the callback alters a copy of the record, which then
    // goes back whole. Clearing the modified flag matters when a popup is already open, because a
    // flag seen as set afterwards must then come from Apply.
    static void edit(Workspace& w, const std::function<void(kt::config&)>& change)
    {
        kt::config config = w.get_device()->get_kt_config();
        change(config);
        w.get_device()->set_kt_config(config);
        w.set_modified(false);
    }
    static kt::config stored(Workspace& w) { return w.get_device()->get_kt_config(); }
    // The popup shown for the workspace, as the dock opens it.
    static void open(KtInOutWidget& popup, Workspace& w)
    {
        popup.workspaceChanged(nullptr, &w);
        popup.actualise();
        popup.show();
        // Pending show and layout events have to run before the tests ask for visibility.
        QApplication::processEvents();
    }
    // Switches pages by clicking the tab, as a user would. getItem() hands out a weak pointer,
    // hence the lock(), and the index has to name an existing tab.
    static void tab(KtInOutWidget& popup, int index)
    {
        click(popup.channelList()->getItem(index).lock().get());
    }
    // isVisible() is true only if the parents up to the window are shown as well, so the answer
    // means something only after open().
    static bool shown(QWidget* w) { return w->isVisible(); }
};

TEST_F(KtInOut, SmallModelsOfferNoPairsNoResistorsAndNoOpenDrain)
{
    for (const QString& serial : {kt1_demo, kt2_demo}) {
        auto workspace = kt(serial);
        KtInOutWidget popup(nullptr);
        open(popup, *workspace);
        EXPECT_EQ(popup.channelList()->getCurrentItem(), 0);
        EXPECT_TRUE(shown(popup.probeModeBox()));
        EXPECT_FALSE(shown(popup.resistorChoice(0)));
        // Entry 2 of the probe mode box is open drain and entry 1 is push-pull. The small models
        // keep the entry in the list but disable it.
        EXPECT_FALSE(popup.probeModeEnabled(2));
        EXPECT_TRUE(popup.probeModeEnabled(1));
        // Both pair pages fall back to an information text here, and the text names the models
        // that do have the pair: two of them for tab 4, one for tab 5.
        for (int pairTab : {4, 5}) {
            tab(popup, pairTab);
            EXPECT_TRUE(shown(popup.infoBox()));
            EXPECT_EQ(popup.infoBox()->text(),
                      pairTab == 4
                          ? QStringLiteral("This capability is only available for devices KT3 and KT4.")
                          : QStringLiteral("This capability is only available for device KT4."));
            // The text has to stand alone on the page, so controls that the channel page had just
            // shown, such as the probe mode box, must be hidden again.
            for (QWidget* w : std::initializer_list<QWidget*>{popup.differentialBox(), popup.pairNote(),
                                                              popup.individualButton(), popup.probeModeBox(),
                                                              popup.schema(), popup.resistorChoice(0),
                                                              popup.resistorChoice(2)}) {
                EXPECT_FALSE(shown(w)) << serial.toStdString() << " tab " << pairTab;
            }
        }
    }

    // KT3 lies in between: it has resistors, open drain and the first pair, but not the second.
    // Going straight from tab 4 to tab 5 also proves that the pair controls give way to the text.
    auto kt3 = kt(kt3_demo);
    KtInOutWidget popup(nullptr);
    open(popup, *kt3);
    EXPECT_TRUE(shown(popup.resistorChoice(1)));
    EXPECT_TRUE(popup.probeModeEnabled(2));
    tab(popup, 4);
    EXPECT_TRUE(shown(popup.differentialBox()));
    EXPECT_FALSE(shown(popup.infoBox()));
    EXPECT_EQ(popup.differentialBox()->text(), QStringLiteral("Use CH1 and CH2 as differential pairs"));
    tab(popup, 5);
    EXPECT_TRUE(shown(popup.infoBox()));
    EXPECT_EQ(popup.infoBox()->text(), QStringLiteral("This capability is only available for device KT4."));
}

TEST_F(KtInOut, RunModeLimitsTheProbeModes)
{
    struct row
    {
        kt::opmode mode;
        bool input, pushPull, openDrain;
        const char* openDrainText;
    };
    // Capturing leaves only the input, both generator modes leave only the two outputs, and mixed
    // mode allows all three. Entry 2 is renamed as well: it reads as I/O only in mixed mode, where
    // a line can be driven and sampled.
    const row rows[] = {{kt::opmode::capture, true, false, false, "Open drain Output"},
                        {kt::opmode::gen, false, true, true, "Open drain Output"},
                        {kt::opmode::gen_once, false, true, true, "Open drain Output"},
                        {kt::opmode::mixed, true, true, true, "Open drain I/O"}};
    for (const row& r : rows) {
        auto workspace = kt(kt4_demo, r.mode);
        KtInOutWidget popup(nullptr);
        open(popup, *workspace);
        const int mode = static_cast<int>(r.mode);
        EXPECT_EQ(popup.probeModeEnabled(0), r.input) << mode;
        EXPECT_EQ(popup.probeModeEnabled(1), r.pushPull) << mode;
        EXPECT_EQ(popup.probeModeEnabled(2), r.openDrain) << mode;
        EXPECT_EQ(popup.probeModeBox()->itemText(2), QLatin1String(r.openDrainText)) << mode;
    }
}

TEST_F(KtInOut, DifferentialPairHasNoResistorOrPullDownsOnBothLines)
{
    auto workspace = kt(kt3_demo);
    KtInOutWidget popup(nullptr);
    open(popup, *workspace);
    tab(popup, 4);
    click(popup.differentialBox());
    ASSERT_TRUE(popup.differentialBox()->isChecked());
    const kt::config& copy = popup.workingCopy();
    // diff_pair[0] stands for channels 0 and 1 together, so one flag covers both, while the
    // resistor fields exist per channel and have to be kept equal.
    EXPECT_EQ(copy.diff_pair[0], 1);
    for (std::size_t ch : {0u, 1u}) {
        EXPECT_EQ(copy.pull_enable[ch], 0) << ch;
        EXPECT_EQ(copy.pull_down[ch], 0) << ch;
    }
    // Choice 0 is no resistor, 1 is pull-up and 2 is pull-down. A pair offers only 0 and 2, so the
    // pull-up button disappears.
    EXPECT_TRUE(popup.resistorChoice(0)->isChecked());
    EXPECT_TRUE(shown(popup.resistorChoice(2)));
    EXPECT_FALSE(shown(popup.resistorChoice(1)));
    EXPECT_EQ(popup.schema()->view(), 5);
    EXPECT_EQ(popup.schema()->plan().shape, KtInOutSchema::plan_t::shape_t::pair);

    // One click has to set both fields on both lines. Pull-down is stored as pull_enable 1 with
    // pull_down 1; a pull-up would be pull_enable 1 with pull_down 0.
    click(popup.resistorChoice(2));
    for (std::size_t ch : {0u, 1u}) {
        EXPECT_EQ(popup.workingCopy().pull_enable[ch], 1) << ch;
        EXPECT_EQ(popup.workingCopy().pull_down[ch], 1) << ch;
    }
    EXPECT_EQ(popup.schema()->plan().pairResistorLabel, QStringLiteral("10kOhm"));

    // Nothing reaches the workspace before Apply, and Cancel writes nothing.
    QSignalSpy hidden(&popup, &DevicePopup::onHide);
    click(popup.cancelButton());
    EXPECT_GE(hidden.count(), 1);
    EXPECT_EQ(stored(*workspace).diff_pair[0], 0);
    EXPECT_FALSE(modified(*workspace));
}

TEST_F(KtInOut, OpeningAPairWithMixedResistorsClearsThem)
{
    auto workspace = kt(kt3_demo);
    // Only the first line of the pair is given a pull-down, so the two lines disagree and no
    // single choice describes them. The popup settles this by showing no resistor and clearing the
    // fields in its working copy.
    edit(*workspace, [](kt::config& c) {
        c.diff_pair[0] = 1;
        c.pull_enable[0] = c.pull_down[0] = 1;
    });
    KtInOutWidget popup(nullptr);
    open(popup, *workspace);
    tab(popup, 4);
    EXPECT_TRUE(popup.differentialBox()->isChecked());
    EXPECT_TRUE(popup.resistorChoice(0)->isChecked());
    EXPECT_EQ(popup.workingCopy().pull_enable[0], 0);
    EXPECT_EQ(popup.workingCopy().pull_down[0], 0);
}

TEST_F(KtInOut, ChannelsOfAPairOfferToBecomeIndividualAgain)
{
    auto workspace = kt(kt4_demo);
    // The two channels get different probe modes, 1 and 2, so that the checks below can tell which
    // channel the page shows once the pair is split.
    edit(*workspace, [](kt::config& c) {
        c.diff_pair[0] = 1;
        c.probe_mode[0] = 1;
        c.probe_mode[1] = 2;
    });
    KtInOutWidget popup(nullptr);
    open(popup, *workspace);
    // While the pair is active, a channel page shows a note and a button in place of its own
    // controls, because the pair page decides how both lines are used.
    EXPECT_TRUE(shown(popup.pairNote()));
    EXPECT_EQ(popup.pairNote()->text(),
              QStringLiteral("Currently, CH1 and CH2 are configured as differential pairs"));
    EXPECT_TRUE(shown(popup.individualButton()));
    EXPECT_FALSE(shown(popup.probeModeBox()));
    EXPECT_FALSE(shown(popup.resistorChoice(0)));
    EXPECT_EQ(popup.schema()->plan().shape, KtInOutSchema::plan_t::shape_t::pair);

    // The spy is created after opening, so signals sent during loading don't count. The tab switch
    // and the click together must give exactly one.
    QSignalSpy buttons(&popup, &KtInOutWidget::updateButtons);
    tab(popup, 1);
    click(popup.individualButton());
    EXPECT_EQ(buttons.count(), 1);
    EXPECT_EQ(popup.workingCopy().diff_pair[0], 0);
    EXPECT_FALSE(shown(popup.pairNote()));
    EXPECT_TRUE(shown(popup.probeModeBox()));
    // Splitting the pair brings back the stored mode of each channel: the page of channel 1 shows
    // 2, and channel 0 still holds 1.
    EXPECT_EQ(popup.probeModeBox()->currentIndex(), 2);
    EXPECT_EQ(popup.workingCopy().probe_mode[0], 1);
    EXPECT_EQ(popup.schema()->plan().shape, KtInOutSchema::plan_t::shape_t::channel);

    // Probe mode and resistor of a single channel.
    popup.probeModeBox()->setCurrentIndex(1);
    EXPECT_EQ(popup.workingCopy().probe_mode[1], 1);
    EXPECT_EQ(popup.schema()->plan().stage, KtInOutSchema::stage_t::generator);
    click(popup.resistorChoice(1));
    EXPECT_EQ(popup.workingCopy().pull_enable[1], 1);
    EXPECT_EQ(popup.workingCopy().pull_down[1], 0);
    EXPECT_TRUE(popup.schema()->plan().pullUp);
}

TEST_F(KtInOut, UncheckingAPairLeavesThePullDownOnItsFirstChannel)
{
    auto workspace = kt(kt4_demo);
    edit(*workspace, [](kt::config& c) {
        c.diff_pair[1] = 1;
        // diff_pair[1] belongs to channels 2 and 3, and both lines start with the pull-down that a
        // pair with choice 2 would have stored.
        c.pull_enable[2] = c.pull_down[2] = c.pull_enable[3] = c.pull_down[3] = 1;
    });
    KtInOutWidget popup(nullptr);
    open(popup, *workspace);
    tab(popup, 5);
    ASSERT_TRUE(popup.differentialBox()->isChecked());
    EXPECT_TRUE(popup.resistorChoice(2)->isChecked());
    click(popup.differentialBox());
    const kt::config& copy = popup.workingCopy();
    EXPECT_EQ(copy.diff_pair[1], 0);
    // After the split only channel 2 keeps its pull-down and channel 3 ends up without a resistor.
    // The resistor choices vanish from the pair page as soon as its box is unchecked.
    EXPECT_EQ(copy.pull_enable[2], 1);
    EXPECT_EQ(copy.pull_down[2], 1);
    EXPECT_EQ(copy.pull_enable[3], 0);
    EXPECT_EQ(copy.pull_down[3], 0);
    EXPECT_FALSE(shown(popup.resistorChoice(0)));
}

TEST_F(KtInOut, ApplyMergesTheChannelSettingsIntoTheCurrentRecord)
{
    auto workspace = kt(kt4_demo);
    KtInOutWidget popup(nullptr);
    QSignalSpy hidden(&popup, &DevicePopup::onHide);
    open(popup, *workspace);
    tab(popup, 4);
    click(popup.differentialBox());
    tab(popup, 2);
    popup.probeModeBox()->setCurrentIndex(2);

    // Meanwhile the trigger position and the split change.
    edit(*workspace, [](kt::config& c) {
        c.post_trig_depth = 4321;
        c.cap_depth = 8000;
    });
    click(popup.applyButton());
    const kt::config written = stored(*workspace);
    EXPECT_EQ(written.diff_pair[0], 1);
    EXPECT_EQ(written.probe_mode[2], 2);
    EXPECT_EQ(written.post_trig_depth, 4321u);
    EXPECT_EQ(written.cap_depth, 8000u);
    EXPECT_TRUE(modified(*workspace));
    EXPECT_GE(hidden.count(), 1);
}

TEST_F(KtInOut, AnotherWorkspaceReloadsOrHidesThePopup)
{
    auto first = kt(kt4_demo);
    auto second = kt(kt1_demo);
    KtInOutWidget popup(nullptr);
    QSignalSpy hidden(&popup, &DevicePopup::onHide);
    open(popup, *first);
    tab(popup, 4);
    click(popup.differentialBox());
    // The popup is hidden and actualise() is not called after the switch, so the value checked
    // next can only come from workspaceChanged() itself.
    popup.hide();

    // A KT workspace is read at once: the edit made for the first is gone.
    popup.workspaceChanged(first.get(), second.get());
    EXPECT_EQ(popup.workingCopy().diff_pair[0], 0);
    popup.onApply();
    EXPECT_EQ(stored(*second).diff_pair[0], 0);

    // Another family: Apply writes nowhere.
    auto rm5 = make(rm5_demo);
    // Earlier steps have already raised the count, so the check is for exactly one more hide
    // signal.
    const int hides = hidden.count();
    popup.workspaceChanged(second.get(), rm5.get());
    EXPECT_EQ(hidden.count(), hides + 1);
    popup.onApply();
    EXPECT_FALSE(modified(*rm5));
    // The pair checked for the first workspace was never applied, so its record must still be
    // without it after both calls of onApply().
    EXPECT_EQ(stored(*first).diff_pair[0], 0);
}

} // namespace
