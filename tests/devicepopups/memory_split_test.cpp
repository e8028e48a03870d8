/*
 * Checks how DeviceMemoryWidget divides a KT device's sample memory between capture and generator,
 * and how it stores the result. Sliders, typed times and the reset button all act on the same two
 * sample counts, and the mode of the record decides which side can be edited. In mixed mode the
 * two shares must fit into the memory and the capture may not be smaller than the generator, or OK
 * is disabled. The clock of the record turns samples into times and back. Apply merges the split
 * into the record of the workspace that is current at that moment.
 */
#include "popup_fixture.h"

#include "highlevel/mainwindow/devicepopups/device_memory_widget.h"
#include "hw/kt/kt_config.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_checkbox.h"
#include "vel_widgets/controls/vel_slider.h"
#include "vel_widgets/custom/velmemoryusage.h"
#include "vel_widgets/custom/veltimeedit.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

using namespace popup_test;

namespace {

class MemorySplit : public PopupTest
{
protected:
    // A KT workspace whose record has the mode and the split given.
    std::unique_ptr<Workspace> kt(const QString& serial, kt::opmode mode, std::uint64_t capture,
                                  std::uint64_t generator, std::uint32_t clock = 25000000)
    {
        auto workspace = make(serial);
        kt::config config = workspace->get_device()->get_kt_config();
        config.mode = mode;
        config.cap_depth = capture;
        config.gen_depth = generator;
        config.clk = clock;
        workspace->get_device()->set_kt_config(config);
        workspace->set_modified(false);
        return workspace;
    }
    static kt::config stored(Workspace& w) { return w.get_device()->get_kt_config(); }

    // Drags the slider's handle to value, as the mouse does: the slider is
    // down while its position moves.
    static void drag(QSlider* slider, int value)
    {
        slider->setSliderDown(true);
        slider->setSliderPosition(value);
        slider->setSliderDown(false);
    }
};

TEST_F(MemorySplit, CaptureModeGivesTheWholeMemoryToTheCapture)
{
    auto workspace = kt(kt2_demo, kt::opmode::capture, 1000000, 0);
    DeviceMemoryWidget popup(nullptr);
    popup.workspaceChanged(nullptr, workspace.get());
    popup.show();
    QApplication::processEvents();

    EXPECT_EQ(popup.total(), 1000000);
    EXPECT_EQ(popup.captureSlider()->maximum(), 1000000);
    // In this mode the generator has no share: its slider and time field are disabled, and the
    // loop box, which concerns only the generator, is hidden.
    EXPECT_EQ(popup.captureSlider()->value(), 1000000);
    EXPECT_EQ(popup.generatorSlider()->value(), 0);
    EXPECT_FALSE(popup.generatorSlider()->isEnabled());
    EXPECT_FALSE(popup.generatorEntry()->isEnabled());
    EXPECT_TRUE(popup.captureEntry()->isEnabled());
    EXPECT_FALSE(popup.loopBox()->isVisible());
    EXPECT_TRUE(popup.okButton()->isEnabled());
    EXPECT_EQ(popup.captureEntry()->text(), QStringLiteral("40.000000 ms"));
    EXPECT_EQ(popup.memoryBar()->getSectionPercent(QStringLiteral("cap")), 100);
}

TEST_F(MemorySplit, MixedModeRules)
{
    // The shares add up to 700,000 and fit into the memory, so it is only the order of the two,
    // 300,000 against 400,000, that keeps OK disabled.
    auto workspace = kt(kt2_demo, kt::opmode::mixed, 300000, 400000);
    DeviceMemoryWidget popup(nullptr);
    popup.workspaceChanged(nullptr, workspace.get());
    popup.show();
    QApplication::processEvents();
    // Capture below generator.
    EXPECT_EQ(popup.captureValue(), 300000);
    EXPECT_EQ(popup.generatorValue(), 400000);
    EXPECT_FALSE(popup.okButton()->isEnabled());

    // Reset gives both sides half of the memory. Equal shares satisfy the rule, so OK becomes
    // available.
    click(popup.resetButton());
    EXPECT_EQ(popup.captureSlider()->value(), 500000);
    EXPECT_EQ(popup.generatorSlider()->value(), 500000);
    EXPECT_TRUE(popup.okButton()->isEnabled());

    // The generator yields what the capture takes beyond the memory.
    popup.captureSlider()->setValue(600000);
    EXPECT_EQ(popup.generatorValue(), 400000);
    EXPECT_EQ(popup.generatorSlider()->value(), 400000);
    EXPECT_TRUE(popup.okButton()->isEnabled());
    click(popup.okButton());
    EXPECT_EQ(stored(*workspace).cap_depth, 600000u);
    EXPECT_EQ(stored(*workspace).gen_depth, 400000u);
    EXPECT_EQ(stored(*workspace).mode, kt::opmode::mixed);
    EXPECT_TRUE(modified(*workspace));
}

TEST_F(MemorySplit, SliderValuesRoundToFourAndApplyStoresTheRoundedValues)
{
    auto workspace = kt(kt2_demo, kt::opmode::capture, 1000000, 0);
    DeviceMemoryWidget popup(nullptr);
    popup.workspaceChanged(nullptr, workspace.get());
    // Values go to the nearest multiple of 4, and those halfway between go up: 1002 becomes 1004
    // and 6 becomes 8, while 1001 drops to 1000.
    const std::pair<int, int> rows[] = {{1002, 1004}, {1001, 1000}, {1003, 1004}, {1000, 1000}, {6, 8}};
    for (const auto& r : rows) {
        popup.captureSlider()->setValue(r.first);
        EXPECT_EQ(popup.captureValue(), r.second) << r.first;
    }
    popup.captureSlider()->setValue(1002);
    QSignalSpy applied(&popup, &DeviceMemoryWidget::onValueChanged);
    popup.onApply();
    EXPECT_EQ(applied.count(), 1);
    // A KT run takes only multiples of 4.
    EXPECT_EQ(stored(*workspace).cap_depth, 1004u);
}

TEST_F(MemorySplit, DraggingSnapsToTenthsOfTheMemory)
{
    auto workspace = kt(kt1_demo, kt::opmode::capture, 256000, 0);
    DeviceMemoryWidget popup(nullptr);
    popup.workspaceChanged(nullptr, workspace.get());
    popup.show();
    QApplication::processEvents();
    // The memory of 256,000 samples gives tenths of 25,600. A position of 30,000 lies between the
    // first and the second step and goes to the second.
    drag(popup.captureSlider(), 30000);
    // Step 25,600: anything above it snaps up to 51,200.
    EXPECT_EQ(popup.captureSlider()->value(), 51200);
    EXPECT_EQ(popup.captureValue(), 51200);

    // Mixed: the generator keeps at least a step and at most the capture.
    auto mixed = kt(kt1_demo, kt::opmode::mixed, 128000, 128000);
    popup.workspaceChanged(workspace.get(), mixed.get());
    popup.show();
    QApplication::processEvents();
    // Rounding up 240,000 would give the full 256,000 and leave nothing for the generator. The
    // capture therefore stops one step short, at 256,000 - 25,600 = 230,400.
    popup.onCaptureValueMoved(240000);
    EXPECT_EQ(popup.captureSlider()->value(), 230400);
    EXPECT_EQ(popup.generatorSlider()->value(), 25600);
    // The capture keeps at least the generator's share: both get half.
    popup.onGeneratorValueMoved(200000);
    EXPECT_EQ(popup.generatorSlider()->value(), 128000);
    EXPECT_EQ(popup.captureSlider()->value(), 128000);
    EXPECT_TRUE(popup.okButton()->isEnabled());
}

TEST_F(MemorySplit, GeneratorModeOffersTheLoopChoice)
{
    auto workspace = kt(kt2_demo, kt::opmode::gen_once, 0, 100000);
    DeviceMemoryWidget popup(nullptr);
    popup.workspaceChanged(nullptr, workspace.get());
    popup.show();
    QApplication::processEvents();
    // The loop box mirrors the mode: it is unchecked for gen_once and checked for gen. OK writes
    // the mode back along with the depth, which stays at 100,000.
    EXPECT_TRUE(popup.loopBox()->isVisible());
    EXPECT_FALSE(popup.loopBox()->isChecked());
    EXPECT_FALSE(popup.captureSlider()->isEnabled());
    EXPECT_FALSE(popup.captureEntry()->isEnabled());
    EXPECT_EQ(popup.generatorValue(), 100000);

    click(popup.loopBox());
    ASSERT_TRUE(popup.loopBox()->isChecked());
    click(popup.okButton());
    EXPECT_EQ(stored(*workspace).mode, kt::opmode::gen);
    EXPECT_EQ(stored(*workspace).gen_depth, 100000u);

    // Loads the stored mode again, so the checked box now comes from the record and not from the
    // earlier click.
    popup.actualise();
    EXPECT_TRUE(popup.loopBox()->isChecked());
    click(popup.loopBox());
    click(popup.okButton());
    EXPECT_EQ(stored(*workspace).mode, kt::opmode::gen_once);
}

TEST_F(MemorySplit, TypedTimesAreReadBackIntoSamples)
{
    auto workspace = kt(kt2_demo, kt::opmode::mixed, 500000, 500000);
    DeviceMemoryWidget popup(nullptr);
    popup.workspaceChanged(nullptr, workspace.get());
    popup.show();
    QApplication::processEvents();
    const quint8 before = popup.memoryBar()->getSectionPercent(QStringLiteral("cap"));

    // 50 ms at 25 MHz is more than the whole memory.
    popup.captureEntry()->selectAll();
    QTest::keyClicks(popup.captureEntry(), QStringLiteral("50 ms"));
    // The text needs 1,250,000 samples and the memory has 1,000,000. The popup refuses it by
    // disabling OK and keeps its last valid split, including the bar.
    EXPECT_FALSE(popup.okButton()->isEnabled());
    EXPECT_EQ(popup.captureValue(), 500000);
    EXPECT_EQ(popup.captureSlider()->value(), 500000);
    EXPECT_EQ(popup.memoryBar()->getSectionPercent(QStringLiteral("cap")), before);

    // 30 ms is 750,000 samples; the generator yields the rest.
    popup.captureEntry()->selectAll();
    QTest::keyClicks(popup.captureEntry(), QStringLiteral("30 ms"));
    EXPECT_EQ(popup.captureValue(), 750000);
    EXPECT_EQ(popup.captureSlider()->value(), 750000);
    EXPECT_EQ(popup.generatorValue(), 250000);
    EXPECT_EQ(popup.generatorEntry()->text(), QStringLiteral("10.000000 ms"));
    EXPECT_TRUE(popup.okButton()->isEnabled());
}

TEST_F(MemorySplit, NoSamplingFrequencyDisablesTheTimes)
{
    // With a clock of 0 no time can be worked out from a sample count, so both time fields are
    // disabled. The sliders count in samples and still work.
    auto workspace = kt(kt2_demo, kt::opmode::mixed, 500000, 200000, 0);
    DeviceMemoryWidget popup(nullptr);
    popup.workspaceChanged(nullptr, workspace.get());
    EXPECT_FALSE(popup.captureEntry()->isEnabled());
    EXPECT_FALSE(popup.generatorEntry()->isEnabled());
    EXPECT_EQ(popup.captureValue(), 500000);
    // 500,000 and 300,000 fit into the memory and the capture is the larger share, so OK is
    // available even without times.
    popup.generatorSlider()->setValue(300000);
    EXPECT_TRUE(popup.okButton()->isEnabled());
    popup.onApply();
    EXPECT_EQ(stored(*workspace).gen_depth, 300000u);
}

TEST_F(MemorySplit, ApplyMergesIntoTheRecordOfTheCurrentWorkspace)
{
    auto workspace = kt(kt2_demo, kt::opmode::capture, 1000000, 0);
    DeviceMemoryWidget popup(nullptr);
    QSignalSpy hidden(&popup, &DevicePopup::onHide);
    popup.workspaceChanged(nullptr, workspace.get());
    popup.captureSlider()->setValue(400000);

    // A trigger position set meanwhile stays.
    kt::config changed = stored(*workspace);
    changed.post_trig_depth = 123456;
    workspace->get_device()->set_kt_config(changed);
    // Cancel writes nothing, but the popup keeps its values: the onApply() below still stores the
    // 400,000 set before.
    click(popup.cancelButton());
    EXPECT_EQ(stored(*workspace).cap_depth, 1000000u);
    popup.onApply();
    EXPECT_EQ(stored(*workspace).cap_depth, 400000u);
    EXPECT_EQ(stored(*workspace).post_trig_depth, 123456u);

    // Another family becomes current: hidden, and Apply writes nothing there.
    auto other = make(rm5_demo);
    // Cancel and Apply may already have sent hide signals, so only the increase caused by the
    // switch is compared.
    const int hides = hidden.count();
    popup.workspaceChanged(workspace.get(), other.get());
    EXPECT_EQ(hidden.count(), hides + 1);
    popup.onApply();
    EXPECT_FALSE(modified(*other));

    // A KT workspace becoming current is read at once.
    auto next = kt(kt4_demo, kt::opmode::capture, 4000000, 0);
    // actualise() is not called here, so the new total and capture share must have been read by
    // workspaceChanged().
    popup.workspaceChanged(other.get(), next.get());
    EXPECT_EQ(popup.total(), 4000000);
    EXPECT_EQ(popup.captureValue(), 4000000);
    popup.onApply();
    // The last Apply belongs to the new workspace, and the earlier one has to keep its own
    // 400,000.
    EXPECT_EQ(stored(*workspace).cap_depth, 400000u);
}

} // namespace
