// The measure dialog: its starting state, the list its boxes build, the
// precision choices, the state-mode form, and OK on a new or existing block.

#include "annotations_fixture.h"
#include "highlevel/mainwindow/signalarea/measure_dialog.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_checkbox.h"
#include "vel_widgets/controls/vel_combobox.h"
#include "vel_widgets/theme/vel_color.h"

#include <QTest>
#include <QTimer>

namespace painter_test {
namespace {

using keys_t = std::vector<std::pair<std::uint32_t, std::uint8_t>>;

// Records the error instead of showing a box.
class QuietMeasureDialog : public MeasureDialog
{
public:
    using MeasureDialog::MeasureDialog;
    // Each text passed to showError, in order, so a test can count the failures an OK ran into.
    QStringList errors;

protected:
    void showError(const QString& text) override { errors << text; }
};

// Each test starts from a square-wave capture. The lists compared here are pairs of measure kind
// and digits, so {3, 4} is kind 3 with 4 digits.
class MeasureDialogTest : public AnnotationsFixture
{
protected:
    void SetUp() override
    {
        AnnotationsFixture::SetUp();
        square_capture();
    }

    // Gives a braced list its type and wraps its commas in a call's parentheses; bare braces
    // inside EXPECT_EQ would be split at the commas into extra macro arguments.
    static MeasurePresetList list(std::initializer_list<MeasurePreset> items) { return items; }

    // Clicks a box as the user does (a click, not a programmatic check).
    static void click(Vel_widgets::Vel_checkbox* box) { box->click(); }
};

TEST_F(MeasureDialogTest, NewBlockOpensWithTheBuiltInList)
{
    QuietMeasureDialog dialog(workspace.get(), -1, nullptr);
    using D = MeasureDialog;
    // The -1 passed as the block id means no block yet.
    EXPECT_EQ(dialog.timeblock_index(), MeasureDialog::new_block);
    EXPECT_TRUE(dialog.box(D::total_time)->isChecked());
    EXPECT_EQ(dialog.time_digits()->currentText(), QStringLiteral("3"));
    EXPECT_TRUE(dialog.box(D::average_frequency)->isChecked());
    EXPECT_TRUE(dialog.box(D::frequency_range)->isChecked());
    EXPECT_EQ(dialog.frequency_digits()->currentText(), QStringLiteral("3"));
    EXPECT_FALSE(dialog.box(D::average_duty)->isChecked());
    // Total time gives kind 3, average frequency 0, and the frequency range both 2 and 1. Duty is
    // unchecked, so its kind 6 is absent.
    EXPECT_EQ(dialog.kinds(), list({{3, 3}, {0, 3}, {2, 3}, {1, 3}}));
    EXPECT_TRUE(dialog.windowTitle().endsWith(QStringLiteral(": Add Custom measurement")));
}

TEST_F(MeasureDialogTest, BoxesBuildTheListInTableOrder)
{
    struct row
    {
        // Boxes clicked from an all-unchecked dialog.
        std::vector<MeasureDialog::box_t> checked;
        MeasurePresetList kinds;
    };
    using D = MeasureDialog;
    // The order of kinds is the dialog's own, not numeric: time_details gives 5 before 4. Edge
    // counts and duties carry 0 digits. Times and frequencies get 4 here, though no row touches
    // the digits boxes, because the starting list holds no time or frequency to take digits from.
    // Both edge boxes together add kind 9 to 10 and 11, while rising edges alone give just 10.
    const row rows[] = {
        {{D::rising_edges, D::falling_edges}, list({{9, 0}, {10, 0}, {11, 0}})},
        {{D::rising_edges}, list({{10, 0}})},
        {{D::total_time, D::time_details}, list({{3, 4}, {5, 4}, {4, 4}})},
        {{D::time_max_min}, list({{12, 4}, {13, 4}, {15, 4}, {16, 4}, {17, 4}, {14, 4}})},
        {{D::average_duty, D::duty_range}, list({{6, 0}, {8, 0}, {7, 0}})},
        {{D::average_frequency, D::frequency_range}, list({{0, 4}, {2, 4}, {1, 4}})},
    };
    for (const row& r : rows) {
        settings->setMeasureKinds({{99, 0}}, true); // a list of nothing the dialog knows
        // Built after the setting, which the dialog reads when it opens, and anew for each row,
        // since boxes left checked by one row would be toggled off or mixed into the next.
        QuietMeasureDialog dialog(workspace.get(), -1, nullptr);
        // A click toggles, so a box that started checked would be cleared by the loop below; the
        // row makes sense only from an empty list.
        ASSERT_TRUE(dialog.kinds().empty());
        EXPECT_FALSE(dialog.ok_button()->isEnabled());
        for (const D::box_t box : r.checked) {
            click(dialog.box(box));
        }
        EXPECT_EQ(dialog.kinds(), r.kinds) << r.checked.size();
        EXPECT_TRUE(dialog.ok_button()->isEnabled());
    }
}

TEST_F(MeasureDialogTest, UncheckingTotalTimeUnchecksAndDisablesTheTotals)
{
    // Kind 3 checks total_time, and 5 and 4 check time_details.
    settings->setMeasureKinds(list({{3, 3}, {5, 3}, {4, 3}}), true);
    QuietMeasureDialog dialog(workspace.get(), -1, nullptr);
    ASSERT_TRUE(dialog.box(MeasureDialog::time_details)->isChecked());
    click(dialog.box(MeasureDialog::total_time));
    EXPECT_FALSE(dialog.box(MeasureDialog::time_details)->isChecked());
    EXPECT_FALSE(dialog.box(MeasureDialog::time_details)->isEnabled());
    EXPECT_FALSE(dialog.time_digits()->isEnabled());
    // Kinds 3, 5 and 4 were the whole list, so nothing is left to apply.
    EXPECT_FALSE(dialog.ok_button()->isEnabled());
}

TEST_F(MeasureDialogTest, MaxPrecisionIsStoredAsFullAndShownAgain)
{
    const qint64 id = blocks().add_timeblock(marker_at(100), marker_at(500), 0);
    blocks().get_timeblock(id)->add_measure(3, 3);
    {
        QuietMeasureDialog dialog(workspace.get(), id, nullptr);
        // The entry at index 4 is "Max precision". The list carries it as 255, the largest value
        // the 8-bit digits can hold, and not as its index.
        dialog.time_digits()->setCurrentIndex(4);
        EXPECT_EQ(dialog.kinds(), list({{3, 255}}));
        dialog.onValid();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_EQ(blocks().get_timeblock(id)->get_measure_keys(), (keys_t{{3, 255}}));
    // Opened on the same block, this dialog has only the stored 255 to go by and must turn it back
    // into the entry's text.
    QuietMeasureDialog again(workspace.get(), id, nullptr);
    EXPECT_EQ(again.time_digits()->currentText(), QStringLiteral("Max precision"));
    EXPECT_TRUE(again.windowTitle().endsWith(QStringLiteral(": Customize measure")));
}

TEST_F(MeasureDialogTest, CustomisingToAverageDutyOnlyLeavesThatRow)
{
    const qint64 id = blocks().add_timeblock(marker_at(100), marker_at(500), 0);
    blocks().get_timeblock(id)->add_measure(3, 3);
    blocks().get_timeblock(id)->add_measure(4, 3);
    ASSERT_TRUE(computed(id));
    QuietMeasureDialog dialog(workspace.get(), id, nullptr);
    ASSERT_TRUE(dialog.box(MeasureDialog::total_time)->isChecked());
    // The block holds kind 4 without 5, and that is enough to check the box for both.
    ASSERT_TRUE(dialog.box(MeasureDialog::time_details)->isChecked());
    // This one click drops kinds 3 and 4, because time_details is unchecked along with total_time.
    click(dialog.box(MeasureDialog::total_time));
    click(dialog.box(MeasureDialog::average_duty));
    dialog.onValid();
    // The keys change within onValid, so they can be compared at once; the value needs the
    // computation awaited below.
    EXPECT_EQ(blocks().get_timeblock(id)->get_measure_keys(), (keys_t{{6, 0}}));
    ASSERT_TRUE(computed(id));
    ASSERT_EQ(blocks().get_timeblock(id)->get_measures().size(), 1u);
    // Duty is a fraction, not a percentage: a square wave is high half the time.
    EXPECT_DOUBLE_EQ(blocks().get_timeblock(id)->get_measures()[0].value(), 0.5);
}

TEST_F(MeasureDialogTest, NewBlockListGoesToThePendingListAndTheDefault)
{
    QuietMeasureDialog dialog(workspace.get(), -1, nullptr);
    click(dialog.box(MeasureDialog::average_duty));
    dialog.default_box()->setChecked(true);
    dialog.onValid();
    const MeasurePresetList chosen = list({{3, 3}, {0, 3}, {2, 3}, {1, 3}, {6, 0}});
    // The order of these two reads matters: the first uses up the pending list, so the second
    // shows what default_box stored.
    EXPECT_EQ(settings->getMeasureKinds(true), chosen) << "pending once";
    EXPECT_EQ(settings->getMeasureKinds(true), chosen) << "then the default";
    // The list read with false is a separate one, which this OK leaves alone.
    EXPECT_EQ(settings->getMeasureKinds(false), MeasuresSet::factoryPresets());
}

TEST_F(MeasureDialogTest, StateModeOffersSamplesAndNoFrequencies)
{
    // A negative sample period instead of a real one such as 4e-8 puts the capture in state mode.
    // The reset empties the store, so the square wave is added again.
    transitions().reset(-1.0, trs::manager::all_channels);
    square_capture();
    settings->setMeasureKinds(list({{0, 3}, {2, 3}, {1, 3}}), true);
    QuietMeasureDialog dialog(workspace.get(), -1, nullptr);
    EXPECT_TRUE(dialog.state_mode());
    EXPECT_FALSE(dialog.box(MeasureDialog::average_frequency)->isChecked());
    EXPECT_FALSE(dialog.box(MeasureDialog::frequency_range)->isChecked());
    EXPECT_FALSE(dialog.box(MeasureDialog::average_frequency)->isEnabled());
    EXPECT_EQ(dialog.box(MeasureDialog::total_time)->text(),
              QStringLiteral("Total samples (Nbr samples between markers)"));
    // Only frequencies asked: nothing to apply, so no OK.
    EXPECT_TRUE(dialog.kinds().empty());
    EXPECT_FALSE(dialog.ok_button()->isEnabled());
}

TEST_F(MeasureDialogTest, BlockGoneBeforeOkReportsAndRejects)
{
    const qint64 id = blocks().add_timeblock(marker_at(100), marker_at(500), 0);
    blocks().get_timeblock(id)->add_measure(3, 3);
    QuietMeasureDialog dialog(workspace.get(), id, nullptr);
    // Removed only after the dialog has opened on it, so the id it keeps no longer finds a block
    // when OK looks it up.
    blocks().remove_timeblock(id);
    dialog.onValid();
    EXPECT_EQ(dialog.errors.size(), 1);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(blocks().count(), 0u);
}

TEST_F(MeasureDialogTest, CustomMeasureFromTheViewPlacesTheChosenRows)
{
    render();
    point_at_sample(120, 1);
    // OK on the modal dialog once it shows.
    QTimer::singleShot(0, [] {
        // Runs inside the dialog's own event loop. The timer has to be set before
        // onMeasureAddCustom, which does not return until the dialog closes.
        auto* dialog = qobject_cast<MeasureDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->box(MeasureDialog::total_time)->click();
        // The built-in list starts with total time, average frequency and frequency range checked.
        // Unchecking the average also clears the range, so after the next click only kind 10
        // remains.
        dialog->box(MeasureDialog::average_frequency)->click();
        dialog->box(MeasureDialog::rising_edges)->click();
        dialog->onValid();
    });
    view->onMeasureAddCustom();
    // With no block to change, OK leaves the view waiting for the user to place one with the
    // chosen kinds.
    EXPECT_EQ(view->mode(), WorkspacePainter::mode_place_measure);
    EXPECT_EQ(view->measure_kinds(), list({{10, 0}}));
}

TEST_F(MeasureDialogTest, RendersInBothThemes)
{
    Vel_widgets::Vel_color* colours = Vel_widgets::Vel_color::instance();
    // The theme belongs to a shared instance that outlives the test, so it is put back at the end.
    // The checks in the loop are EXPECTs, which do not return early and skip that.
    const int theme = colours->getTheme();
    for (const int each : {Vel_widgets::Vel_color::light_theme, Vel_widgets::Vel_color::dark_theme}) {
        colours->setTheme(each);
        QuietMeasureDialog dialog(workspace.get(), -1, nullptr);
        dialog.show();
        QImage image(dialog.size(), QImage::Format_ARGB32);
        dialog.render(&image);
        const bool dark = each == Vel_widgets::Vel_color::dark_theme;
        save_annotations_picture(image, dark ? "measure_dialog_dark" : "measure_dialog_light");
        EXPECT_EQ(image.size(), QSize(750, 450));
        // A pixel near the corner shows the dialog's background; lightness runs from 0 to 255, so
        // 128 parts dark from light.
        EXPECT_EQ(image.pixelColor(3, 3).lightness() < 128, dark);
    }
    colours->setTheme(theme);
}

} // namespace
} // namespace painter_test

namespace painter_test {
namespace {

// OK while the block computes: the computation stops before its measures
// change, and the block ends with the new list computed.
TEST_F(MeasureDialogTest, OkWhileTheBlockComputesStopsItFirst)
{
    // A long capture on a fresh store, so that OK meets the computation running.
    transitions().reset(4e-8, trs::manager::all_channels);
    square_capture(400000);
    const qint64 id = blocks().add_timeblock(marker_at(0), marker_at(400000), 0);
    // Nine measures over 400000 samples keep the first computation busy for longer.
    for (const std::uint32_t kind : {3u, 4u, 5u, 9u, 10u, 11u, 12u, 13u, 14u}) {
        blocks().get_timeblock(id)->add_measure(kind, 3);
    }
    QuietMeasureDialog dialog(workspace.get(), id, nullptr);
    // Clears the boxes taken from the block, so the click below leaves average duty as the only
    // choice.
    dialog.onSelectAll(false);
    click(dialog.box(MeasureDialog::average_duty));
    // Whether OK meets a running computation depends on timing, so restart and OK are repeated
    // back to back. The first round replaces the nine measures; later ones apply the same
    // single-entry list again.
    for (int round = 0; round < 5; ++round) {
        blocks().get_timeblock(id)->restart();
        dialog.onValid();
    }
    EXPECT_EQ(blocks().get_timeblock(id)->get_measure_keys(), (keys_t{{6, 0}}));
    ASSERT_TRUE(computed(id));
    EXPECT_NEAR(blocks().get_timeblock(id)->get_measures().at(0).value(), 0.5, 0.01);
}

} // namespace
} // namespace painter_test
