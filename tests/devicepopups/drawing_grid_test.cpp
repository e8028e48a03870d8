/*
 * Tests the popup that edits the drawing grid: its mode (none, auto or custom), its step and the
 * show and snap switches. Typed text and slider moves both end as a whole number of samples, kept
 * within limits that follow from the sample period and the sample count. Mode, step and Show are
 * stored in the transition editor's grid as soon as they change, while Snap waits for Apply. A
 * test attaches the workspace and calls actualise before it edits, since that loads the stored
 * grid into the controls.
 */
#include "popup_fixture.h"

#include "features/trs/manager.h"
#include "global/textformat/textformat.h"
#include "highlevel/mainwindow/devicepopups/gen_draw_widget.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_checkbox.h"
#include "vel_widgets/controls/vel_lineedit.h"
#include "vel_widgets/controls/vel_slider.h"
#include "vel_widgets/tabs/vel_tab.h"
#include "vel_widgets/tabs/vel_tab_item.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

using namespace popup_test;
using Grid = Overlay_manager::grid_settings;

namespace {

class DrawingGrid : public PopupTest
{
protected:
    // A workspace whose transitions have the period and sample count given.
    std::unique_ptr<Workspace> withSamples(double period, std::int64_t samples, const Grid& grid = Grid())
    {
        auto workspace = make(kt2_demo);
        trs::manager& transitions = workspace->get_device()->get_trs_manager();
        transitions.reset(period, trs::manager::all_channels);
        for (std::uint64_t channel = 0; channel < transitions.channels_count(); ++channel) {
            transitions.get_channel_store(channel).transitions->set_end(samples, 0);
        }
        workspace->get_device()->get_trs_editor().set_grid(grid);
        workspace->set_modified(false);
        return workspace;
    }
    static Grid stored(Workspace& w) { return w.get_device()->get_trs_editor().get_grid(); }
    static void open(GenDrawWidget& popup, Workspace& w)
    {
        popup.workspaceChanged(nullptr, &w);
        popup.actualise();
        // isVisible() is false for any child of a hidden window, so the visibility checks need the
        // popup shown. processEvents lets pending events run before the test goes on.
        popup.show();
        QApplication::processEvents();
    }
    static void type(GenDrawWidget& popup, const QString& text)
    {
        // The box is emptied first, so the text passes through partial forms before it is
        // complete.
        popup.editBox()->selectAll();
        QTest::keyClick(popup.editBox(), Qt::Key_Delete);
        QTest::keyClicks(popup.editBox(), text);
    }
    static Grid custom(std::uint64_t size, bool show, bool snap)
    {
        Grid grid;
        grid.grid_mode = Overlay_manager::grid_custom;
        grid.grid_size = size;
        grid.show_grid = show;
        grid.snap_to_grid = snap;
        return grid;
    }
};

TEST_F(DrawingGrid, ScalePositionsHaveNineStepsPerDecade)
{
    // Position 1 is 1 s and nine positions make a decade: p stands for ((p - 1) mod 9 + 1) *
    // 10^floor((p - 1) / 9) seconds, with a remainder from 0 to 8. For -70, p - 1 is -71 = -8 * 9
    // + 1, which gives 2 * 10^-8 s, or 20 ns.
    const std::pair<int, double> rows[] = {{-70, 20e-9}, {-53, 1e-6}, {-52, 2e-6}, {-1, 0.8},  {9, 9.0},
                                           {10, 10.0},   {1, 1.0},    {-62, 1e-7}, {-63, 9e-8}};
    for (const auto& r : rows) {
        EXPECT_NEAR(GenDrawWidget::stepOfPosition(r.first), r.second, r.second * 1e-9) << r.first;
        EXPECT_EQ(GenDrawWidget::positionOfTime(r.second), r.first) << r.first;
    }
    // The nearest step; 9.6 rounds to the first step of the next decade.
    EXPECT_EQ(GenDrawWidget::positionOfTime(9.6), 10);
    EXPECT_EQ(GenDrawWidget::positionOfTime(2.4e-6), -52);
}

TEST_F(DrawingGrid, TypedStepsBecomeWholeSamplesWithinTheLimits)
{
    auto workspace = withSamples(10e-9, 1000000, custom(100, true, false));
    GenDrawWidget popup(nullptr);
    open(popup, *workspace);
    // The shortest step is two samples, 2 * 10 ns. The longest is a quarter of the 1000000
    // samples, 250000 * 10 ns = 2.5 ms.
    EXPECT_DOUBLE_EQ(popup.minimumStep(), 20e-9);
    EXPECT_DOUBLE_EQ(popup.maximumStep(), 2.5e-3);
    EXPECT_EQ(popup.slider()->minimum(), -70);

    struct row
    {
        const char* text;
        bool valid;
        std::uint64_t step;
    };
    // A blank between number and unit is part of the form.
    const row rows[] = {{"2 us", true, 200},  {"2us", false, 200},     {"2", false, 200},
                        {"10 MHz", true, 10}, {"10 KHz", true, 10000}, {"1 s", true, 250000},
                        {"1 ns", true, 2},    {"abc", false, 2},       {"0 Hz", true, 250000}};
    // The rows share one popup and run in order, so an invalid row expects the step of the row
    // before it. 2 us over 10 ns is 200 samples, and 10 MHz is a period of 100 ns, so 10 samples.
    // 1 s is cut to 250000, 1 ns is raised to 2, and 0 Hz, which has no finite period, gives the
    // upper limit.
    for (const row& r : rows) {
        type(popup, QString::fromUtf8(r.text));
        EXPECT_EQ(popup.applyButton()->isEnabled(), r.valid) << r.text;
        EXPECT_EQ(popup.currentStep(), r.step) << r.text;
        // Valid steps are live at once.
        EXPECT_EQ(stored(*workspace).grid_size, r.step) << r.text;
    }
    type(popup, QStringLiteral("2 us"));
    EXPECT_EQ(popup.slider()->value(), -52);
    EXPECT_EQ(stored(*workspace).grid_mode, Overlay_manager::grid_custom);
    EXPECT_TRUE(modified(*workspace));
}

TEST_F(DrawingGrid, SliderStepsShowTheirTime)
{
    auto workspace = withSamples(10e-9, 1000000, custom(100, true, false));
    GenDrawWidget popup(nullptr);
    open(popup, *workspace);
    popup.slider()->setFocus();
    popup.slider()->setValue(-53);
    EXPECT_EQ(popup.currentStep(), 100u);
    EXPECT_EQ(popup.editBox()->text(), TextFormat::timeToString(1e-6));
    // One position right of -53 is -52, which is 2 us, or 200 samples of 10 ns.
    QTest::keyClick(popup.slider(), Qt::Key_Right);
    EXPECT_EQ(popup.currentStep(), 200u);
    EXPECT_EQ(stored(*workspace).grid_size, 200u);
}

TEST_F(DrawingGrid, OpeningOnACustomGridLeavesItAsStored)
{
    const Grid grid = custom(500, true, false);
    auto workspace = withSamples(10e-9, 1000000, grid);
    GenDrawWidget popup(nullptr);
    open(popup, *workspace);
    EXPECT_EQ(popup.modeList()->getCurrentItem(), 2);
    EXPECT_TRUE(popup.showBox()->isChecked());
    EXPECT_FALSE(popup.snapBox()->isChecked());
    EXPECT_TRUE(popup.slider()->isEnabled());
    EXPECT_EQ(popup.editBox()->text(), TextFormat::timeToString(500 * 10e-9));
    const Grid now = stored(*workspace);
    EXPECT_EQ(now.grid_mode, grid.grid_mode);
    EXPECT_EQ(now.grid_size, 500u);
    EXPECT_TRUE(now.show_grid);
    EXPECT_FALSE(now.snap_to_grid);
    // Filling the controls on opening must not pass for an edit, even though most of them store
    // their changes at once.
    EXPECT_FALSE(modified(*workspace));
}

TEST_F(DrawingGrid, NoneSwitchesTheGridOffAtOnce)
{
    auto workspace = withSamples(10e-9, 1000000, custom(500, true, true));
    GenDrawWidget popup(nullptr);
    open(popup, *workspace);
    // The temporary returned by lock() lives until the end of the statement, so the item stays
    // held during the click.
    click(popup.modeList()->getItem(0).lock().get());
    const Grid now = stored(*workspace);
    EXPECT_EQ(now.grid_mode, Overlay_manager::grid_none);
    EXPECT_EQ(now.grid_size, 0u);
    EXPECT_FALSE(now.show_grid);
    EXPECT_FALSE(now.snap_to_grid);
    EXPECT_FALSE(popup.slider()->isVisible());
    EXPECT_FALSE(popup.showBox()->isVisible());

    // Auto grid shows the switches but not the size.
    click(popup.modeList()->getItem(1).lock().get());
    EXPECT_EQ(stored(*workspace).grid_mode, Overlay_manager::grid_auto);
    EXPECT_TRUE(popup.slider()->isVisible());
    EXPECT_FALSE(popup.slider()->isEnabled());
    EXPECT_TRUE(popup.showBox()->isEnabled());
}

TEST_F(DrawingGrid, SnapTakesEffectOnApplyOnly)
{
    auto workspace = withSamples(10e-9, 1000000, custom(500, true, false));
    GenDrawWidget popup(nullptr);
    QSignalSpy hidden(&popup, &DevicePopup::onHide);
    open(popup, *workspace);
    click(popup.snapBox());
    ASSERT_TRUE(popup.snapBox()->isChecked());
    // Cancel drops the tick. Opening again reads the stored value, so the box starts clear and a
    // single click sets it for the Apply case.
    click(popup.cancelButton());
    EXPECT_FALSE(stored(*workspace).snap_to_grid);
    EXPECT_GE(hidden.count(), 1);

    open(popup, *workspace);
    click(popup.snapBox());
    click(popup.applyButton());
    EXPECT_TRUE(stored(*workspace).snap_to_grid);
    EXPECT_EQ(stored(*workspace).grid_size, 500u);

    // "Show grid" is live.
    open(popup, *workspace);
    click(popup.showBox());
    EXPECT_FALSE(stored(*workspace).show_grid);
}

TEST_F(DrawingGrid, WithoutSamplesOrPeriodOnlyModeAndSwitchesAreStored)
{
    struct row
    {
        double period;
        std::int64_t samples;
    };
    // Each row takes away one half of what the limits are built from: the first has no samples,
    // the second no usable period.
    const row rows[] = {{10e-9, 0}, {-1.0, 1000}};
    for (const row& r : rows) {
        auto workspace = withSamples(r.period, r.samples, custom(500, true, false));
        GenDrawWidget popup(nullptr);
        open(popup, *workspace);
        EXPECT_EQ(popup.modeList()->getCurrentItem(), 2) << r.period;
        EXPECT_FALSE(popup.slider()->isEnabled()) << r.period;
        EXPECT_FALSE(popup.editBox()->isEnabled()) << r.period;
        EXPECT_TRUE(popup.showBox()->isEnabled()) << r.period;
        // The handlers are called directly because disabled controls take no user input; they have
        // to hold back by themselves and keep the stored 500.
        popup.OnEditValueChange(QStringLiteral("2 us"));
        popup.OnSliderValueChange(-52);
        EXPECT_EQ(stored(*workspace).grid_size, 500u) << r.period;
        click(popup.showBox());
        EXPECT_FALSE(stored(*workspace).show_grid) << r.period;
        click(popup.modeList()->getItem(0).lock().get());
        EXPECT_EQ(stored(*workspace).grid_mode, Overlay_manager::grid_none) << r.period;
    }
}

TEST_F(DrawingGrid, ServesEveryFamilyAndForgetsASwitchedWorkspace)
{
    auto first = withSamples(10e-9, 1000000, custom(500, true, false));
    auto other = make(rm5_demo);
    const Grid otherGrid = stored(*other);
    GenDrawWidget popup(nullptr);
    open(popup, *first);
    // Attached after opening, so that it counts only what the switch causes.
    QSignalSpy hidden(&popup, &DevicePopup::onHide);
    popup.workspaceChanged(first.get(), other.get());
    EXPECT_GE(hidden.count(), 1);
    // Nothing edited for the first workspace reaches the second.
    popup.onApply();
    // Apply ran after the switch but before any refresh, so the custom mode of the first workspace
    // must not have been carried over.
    EXPECT_EQ(stored(*other).grid_mode, otherGrid.grid_mode);
    popup.actualise();
    // Item 1 is the auto mode. After the refresh the list shows the second workspace's own
    // setting, no longer the custom entry, item 2, of the first.
    EXPECT_EQ(popup.modeList()->getCurrentItem(), 1);
}

} // namespace
