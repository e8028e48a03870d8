/*
 * Checks the RM5x sampling-rate popup against the rate stored in a workspace's device. Each test
 * binds a workspace with workspaceChanged, then calls actualise to load the stored rate into the
 * combo box, slider and info box. A choice made in either control reaches the device through
 * Apply, while Close drops it. The last test goes on to a capture and reads the period it was
 * recorded at.
 */
#include "popup_fixture.h"

#include "common/wait_serving_events.h"
#include "highlevel/mainwindow/devicepopups/rm5x_sampling_rate_widget.h"
#include "hw/rm5/config.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_combobox.h"
#include "vel_widgets/controls/vel_infobox.h"
#include "vel_widgets/controls/vel_slider.h"

#include "common/signal_counter.h"

#include <QSignalSpy>
#include <QTest>

using namespace popup_test;

namespace {

class Rm5xSamplingRate : public PopupTest
{
protected:
    static std::uint32_t rate(Workspace& w)
    {
        return w.get_device()->get_rm5x_config().sample_clock.get_frequency();
    }
    // Reads the whole configuration, changes the rate and writes it back, so the other settings
    // keep their values.
    static void setRate(Workspace& w, std::uint32_t hz)
    {
        rm5::config_t config = w.get_device()->get_rm5x_config();
        config.sample_clock.set_frequency(hz);
        w.get_device()->set_rm5x_config(config);
    }
};

TEST_F(Rm5xSamplingRate, OpensOnTheEntryOfTheTruncatedQuotient)
{
    struct row
    {
        std::uint32_t stored;
        int index;
        const char* info;
    };
    // 250 MHz / 30 MHz is 8, on no entry; 250 / 100 truncates to 2.
    const row rows[] = {{125000000, 1, "Clock : 125 MHz\nSampling resolution : 8.00 ns"},
                        {30000000, 0, "Clock : 250 MHz\nSampling resolution : 4.00 ns"},
                        {100000000, 1, "Clock : 125 MHz\nSampling resolution : 8.00 ns"},
                        {2500000, 5, "Clock : 2.50 MHz\nSampling resolution : 400 ns"},
                        {0, 0, "Clock : 250 MHz\nSampling resolution : 4.00 ns"}};
    // One popup serves all rows of a serial number, so each actualise must replace the selection
    // left by the row before. A stored 2.5 MHz gives 250 / 2.5 = 100 and selects entry 5; a stored
    // 0 allows no division and must fall back to entry 0.
    for (const QString& serial : {rm5_demo, rm5i_demo}) {
        auto workspace = make(serial);
        RM5xSamplingRateWidget popup(nullptr);
        popup.workspaceChanged(nullptr, workspace.get());
        for (const row& r : rows) {
            setRate(*workspace, r.stored);
            popup.actualise();
            EXPECT_EQ(popup.comboBox()->count(), 6);
            EXPECT_EQ(popup.comboBox()->currentIndex(), r.index) << r.stored;
            EXPECT_EQ(popup.slider()->value(), r.index) << r.stored;
            EXPECT_EQ(popup.infoBox()->text(), QString::fromUtf8(r.info)) << r.stored;
        }
        setRate(*workspace, 125000000);
        popup.actualise();
        EXPECT_EQ(popup.comboBox()->currentText(), QStringLiteral("125 MHz"));
    }
}

TEST_F(Rm5xSamplingRate, ApplyStoresTheChosenRateExactlyAndCloseNothing)
{
    auto workspace = make(rm5_demo);
    setRate(*workspace, 250000000);
    // Cleared after the setup write, so that a mark found below comes from the popup.
    workspace->set_modified(false);
    RM5xSamplingRateWidget popup(nullptr);
    QSignalSpy hidden(&popup, &DevicePopup::onHide);
    popup.workspaceChanged(nullptr, workspace.get());
    popup.actualise();

    // The slider counts entries, not hertz: position 5 is the 2.50 MHz entry, and the combo box
    // has to follow.
    popup.slider()->setValue(5);
    EXPECT_EQ(popup.comboBox()->currentText(), QStringLiteral("2.50 MHz"));
    click(popup.closeButton());
    EXPECT_EQ(hidden.count(), 1);
    EXPECT_EQ(rate(*workspace), 250000000u);
    EXPECT_FALSE(modified(*workspace));

    // Loads the stored 250 MHz again, which is entry 0, so the choice dropped by Close does not
    // carry over into this round.
    popup.actualise();
    popup.slider()->setValue(5);
    click(popup.applyButton());
    EXPECT_EQ(rate(*workspace), 2500000u);
    EXPECT_TRUE(modified(*workspace));

    popup.actualise();
    // This time the combo box leads and the slider follows; entry 4 is 250 MHz / 40 = 6.25 MHz.
    popup.comboBox()->setCurrentIndex(4);
    EXPECT_EQ(popup.slider()->value(), 4);
    click(popup.applyButton());
    EXPECT_EQ(rate(*workspace), 6250000u);
    // One onHide for the Close and one for each of the two Applies.
    EXPECT_EQ(hidden.count(), 3);
}

TEST_F(Rm5xSamplingRate, ApplyKeepsWhatChangedAfterOpening)
{
    auto workspace = make(rm5_demo);
    RM5xSamplingRateWidget popup(nullptr);
    popup.workspaceChanged(nullptr, workspace.get());
    popup.actualise();
    popup.slider()->setValue(3);

    // Another part of the program moves the trigger position meanwhile.
    rm5::config_t changed = workspace->get_device()->get_rm5x_config();
    changed.post_trig_samples = changed.samples / 2;
    workspace->get_device()->set_rm5x_config(changed);

    // Apply has to start from the configuration as it is now and replace the rate alone. Writing
    // back a copy taken at actualise would undo the new trigger position.
    popup.onApply();
    const rm5::config_t stored = workspace->get_device()->get_rm5x_config();
    EXPECT_EQ(stored.post_trig_samples, changed.samples / 2);
    EXPECT_EQ(stored.sample_clock.get_frequency(), 12500000u);
}

// The rate chosen with the keyboard and applied with the mouse is the period
// the next demo capture records at.
TEST_F(Rm5xSamplingRate, AppliedRateIsThePeriodOfTheNextCapture)
{
    auto workspace = make(rm5_demo);
    Workspace_device* device = workspace->get_device();
    rm5::config_t config = device->get_rm5x_config();
    // Starts at the highest rate, entry 0, so that the key presses below have a known starting
    // point.
    config.sample_clock.set_frequency(250000000);
    config.samples = 4000;
    config.post_trig_samples = 3000;
    device->set_rm5x_config(config);

    RM5xSamplingRateWidget popup(nullptr);
    popup.workspaceChanged(nullptr, workspace.get());
    popup.actualise();
    // Shown before setFocus, because a widget in a hidden window cannot hold the keyboard focus.
    popup.show();
    QApplication::processEvents();
    popup.slider()->setFocus();
    // Three steps right from entry 0 reach entry 3, 12.5 MHz, whose period is 1 / 12.5 MHz = 80
    // ns.
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(popup.slider(), Qt::Key_Right);
    }
    EXPECT_EQ(popup.comboBox()->currentText(), QStringLiteral("12.5 MHz"));
    click(popup.applyButton());
    EXPECT_DOUBLE_EQ(device->get_sampling_period(), 80e-9);

    // Connected before the start, so that no status update of the run is missed.
    signal_counter done(device, &Workspace_device::needUpdateStatusInfo);
    workspace->start();
    ASSERT_TRUE(test_wait::until_serving_events([&] { return done.count() >= 2; }));
    // The recorded data is read after the device is back offline, when the run has ended.
    ASSERT_TRUE(test_wait::until([&] { return device->get_dev_state() == Workspace_device::offline; }));
    EXPECT_DOUBLE_EQ(device->get_trs_manager().get_sampling_period(), 80e-9);
    EXPECT_EQ(device->get_trs_manager().get_available_samples(), 4000);
}

} // namespace
