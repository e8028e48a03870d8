// Markers in the waveform view: adding, ids, snapping, removing, the
// clipboard text, the drawing and the follow-up on the packet filter.

#include "annotations_fixture.h"
#include "highlevel/workspace/family_vt7g.h"
#include "highlevel/workspace/workspace_views.h"
#include "hw/drivers/driver-rmxg/vt7g_config.h"
#include "vel_widgets/theme/vel_color.h"

#include <QClipboard>
#include <QTest>

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>

namespace painter_test {
namespace {

// Calls the waveform view's marker actions directly and checks what they leave in the marker and
// block stores, the settings, the clipboard and the rendered picture. An action on an existing
// marker takes its target from setMenuTarget, so that call comes first. Adding or moving then
// leaves a marker following the pointer until annotationPress drops it, onCancel or Escape undoes
// it, or another action leaves it where it stands. Tests that repeat such actions row by row share
// one view and one store, so a row clears the markers or cancels the action for the next.
class ViewMarkers : public AnnotationsFixture
{
protected:
    void SetUp() override
    {
        // The base fixture goes first, then the capture, then one paint, so each test begins with
        // a view that has already drawn its signals.
        AnnotationsFixture::SetUp();
        square_capture();
        render();
    }

    // The height of the marker circles' centres, from which the tests find labels (within 6
    // pixels) and times (11 to 19 pixels below). It is asked of the view at each call and so
    // follows the height of its bottom row.
    int bottom_line() { return view_height - view->rows().bottom_height; }
};

// The limit counts trigger and log markers along with ordinary ones. With 98 present one more goes
// in and the view enters its new-marker mode; with 99 the action changes neither the count nor the
// mode.
TEST_F(ViewMarkers, AddingStopsAtNinetyNineMarkersOfAllTypes)
{
    struct row
    {
        int present;
        std::size_t after;
    };
    for (const row r : {row{98, 99}, row{99, 99}}) {
        markers().remove_marker(annotations::markers::all_markers);
        markers().add_marker(annotations::marker_trigger);
        markers().add_marker(annotations::marker_log_view);
        // Counting starts at 2 for the trigger and log markers just added: the first row adds 96
        // ordinary ones to reach 98, the second 97 to reach 99.
        for (int i = 2; i < r.present; ++i) {
            markers().add_marker(annotations::marker_ordinary);
        }
        view->onMarkerAdd();
        EXPECT_EQ(markers().count(), r.after) << r.present << " present";
        EXPECT_EQ(view->mode(), r.present < 99 ? WorkspacePainter::mode_new_marker : 0);
        // Ends the new-marker mode of the first row, which would otherwise still be on when the
        // second row expects mode 0.
        view->onCancel();
    }
}

// Two separate switches can hide a marker, the workspace's annotation mode and the marker setting.
// Both are off here, and adding has to turn on both, or the new marker would follow the pointer
// unseen.
TEST_F(ViewMarkers, AddingWithAnnotationsHiddenShowsThemAndTheMarkers)
{
    workspace->get_ui()->set_annotation_mode(false);
    WaveformsSet set = settings->getWaveformsSet();
    set.mk_visible = false;
    settings->setWaveformsSet(set);
    view->onMarkerAdd();
    EXPECT_TRUE(workspace->get_ui()->get_annotation_mode());
    EXPECT_TRUE(settings->getWaveformsSet().mk_visible);
    EXPECT_EQ(markers().count(), 1u);
}

TEST_F(ViewMarkers, NewMarkerTakesTheLowestFreeIdAndShowsIt)
{
    // These take ids 1, 2 and 3. Removing 2 leaves a gap, so the next marker must get 2 and not 4.
    marker_at(100);
    marker_at(200);
    marker_at(300);
    view->setMenuTarget(2, -1, WorkspacePainter::no_id);
    view->onMarkerRemove();
    point_at(640, 60);
    view->onMarkerAdd();
    EXPECT_EQ(view->active_marker(), 2);
    const annotations::marker added = markers().get_marker(2);
    EXPECT_EQ(added.name, "2");
    EXPECT_EQ(added.sample, view->x_to_sample(640)) << "starts under the pointer";
    // The label in the circle at the bottom of the line.
    const QImage image = render();
    const int x = static_cast<int>(view->sample_to_x(added.sample));
    int label_pixels = 0;
    const QColor circle = workspace->get_colors()->get_theme_color_c();
    // A square of 13 by 13 pixels about the centre reaches about 8.5 pixels at its corners, so it
    // stays inside a circle 20 pixels wide. A pixel there that differs from the circle's colour
    // therefore belongs to the label, not to the background.
    for (int dx = -6; dx <= 6; ++dx) {
        for (int dy = -6; dy <= 6; ++dy) {
            label_pixels += near(image.pixelColor(x + dx, bottom_line() + dy), circle) ? 0 : 1;
        }
    }
    EXPECT_GT(label_pixels, 0) << "the circle carries its label";
}

// The held keys are compared as a whole, not tested for one flag: Ctrl with Shift, or Ctrl with
// Alt, snaps just as no key does.
TEST_F(ViewMarkers, ExactlyCtrlOrAltStopsSnapping)
{
    struct row
    {
        Qt::KeyboardModifiers held;
        bool override_snap;
    };
    const row rows[] = {{Qt::NoModifier, false},    {Qt::ControlModifier, true},
                        {Qt::AltModifier, true},    {Qt::ControlModifier | Qt::ShiftModifier, false},
                        {Qt::ShiftModifier, false}, {Qt::ControlModifier | Qt::AltModifier, false}};
    for (const row& r : rows) {
        EXPECT_EQ(WorkspacePainter::snapOverride(r.held), r.override_snap) << r.held;
        // A marker following the pointer 5 pixels after the edge at 100 on channel 0.
        annotated->modifiers = r.held;
        // The keys are set before the pointer moves and the marker is added, so the whole action
        // sees them. With snapping the marker goes back 5 samples to the edge at 100; without it,
        // it stays at 105.
        point_at_sample(105, 0);
        view->onMarkerAdd();
        render();
        EXPECT_EQ(markers().get_marker(view->active_marker()).sample, r.override_snap ? 105 : 100) << r.held;
        view->onCancel();
    }
    annotated->modifiers = Qt::NoModifier;
}

// The same two calls are made for both markers, so the ordinary one shows that the refusal comes
// from the marker's type and not from a target set wrongly.
TEST_F(ViewMarkers, TriggerMarkerCannotBePickedUp)
{
    const qint64 trigger = markers().place_trigger_marker(300);
    view->setMenuTarget(trigger, -1, WorkspacePainter::no_id);
    view->onMarkerMove();
    EXPECT_EQ(view->mode(), 0);
    EXPECT_EQ(view->active_marker(), -1);
    const qint64 ordinary = marker_at(200);
    view->setMenuTarget(ordinary, -1, WorkspacePainter::no_id);
    view->onMarkerMove();
    EXPECT_EQ(view->mode(), WorkspacePainter::mode_move_marker);
    EXPECT_EQ(view->active_marker(), ordinary);
}

TEST_F(ViewMarkers, RemovingAllMarkersRemovesTheBlocksAndKeepsTriggerAndLogMarkers)
{
    const qint64 trigger = markers().place_trigger_marker(300);
    const qint64 log = markers().add_marker(annotations::marker_log_view);
    const qint64 first = marker_at(100);
    const qint64 second = marker_at(200);
    blocks().add_timeblock(first, second, 0);
    // Both ends of this block survive the removal, yet the block must go too: the blocks are
    // cleared for their own sake, not only when a marker they stand on goes.
    blocks().add_timeblock(trigger, log, 1);
    view->onMarkersRemove();
    EXPECT_EQ(blocks().count(), 0u);
    ASSERT_EQ(markers().count(), 2u);
    EXPECT_EQ(markers().get_marker(trigger).type, annotations::marker_trigger);
    EXPECT_EQ(markers().get_marker(log).type, annotations::marker_log_view);
}

TEST_F(ViewMarkers, ClipboardTextIsTheNameAndTheTime)
{
    // One microsecond per sample, so the marker at sample 1000 stands at 1.000 000 ms.
    transitions().reset(1e-6, trs::manager::all_channels);
    square_capture(5000);
    // The markers at 10 and 20 only use up ids 1 and 2, so that the one copied is named "3".
    marker_at(10);
    marker_at(20);
    const qint64 third = marker_at(1000);
    ASSERT_EQ(third, 3);
    view->setMenuTarget(third, -1, WorkspacePainter::no_id);
    view->onMarkerClipboard();
    EXPECT_EQ(clipboard(), QString::fromUtf8("3 1.000 000 ms"));

    // On an external clock: the sample count.
    vt7g::config config = workspace->get_device()->get_vt7g_capture_config();
    config.master_group().state_clk_mode = vt7g::state_clk_mode_t::rising;
    // The configuration was changed in a local copy, so it has to be written back. The cast holds
    // only because the fixture's workspace is of the vt7g family.
    static_cast<workspace_family::vt7g_part&>(workspace->get_device()->family()).set_capture_config(config);
    // The menu target is still the third marker, so only the clock differs from the first copy.
    view->onMarkerClipboard();
    EXPECT_EQ(clipboard(), QStringLiteral("3 1 000 Sa"));
}

TEST_F(ViewMarkers, LineStandsAtTheRoundedSampleColumn)
{
    struct row
    {
        qint64 sample;
        double scale;
    };
    for (const row r : {row{0, 1.0}, row{333, 1.0}, row{100, 2.5}, row{101, 0.3}}) {
        markers().remove_marker(annotations::markers::all_markers);
        bind(10, r.scale);
        marker_at(r.sample);
        const QImage image = render();
        // The expected column is worked out here rather than asked of sample_to_x. The sample's
        // own distance is rounded before the legend and offset are added: 100 at 2.5 gives 250,
        // and 101 at 0.3 gives 30.3, so 30.
        const int x = static_cast<int>(std::floor(static_cast<double>(r.sample) * r.scale + 0.5)) +
                      view->legend_width() + static_cast<int>(view->geometry().offset);
        const QColor line = WorkspacePainter::mixColors(workspace->get_colors()->get_theme_color_c(),
                                                        background(), 2, 1, 255);
        int on_line = 0;
        // Stops 12 pixels above the circle's centre so that the circle adds nothing to the count.
        // More than 20 matching pixels are enough; the line need not match at every height.
        for (int y = 52; y < bottom_line() - 12; ++y) {
            on_line += near(image.pixelColor(x, y), line, 10) ? 1 : 0;
        }
        EXPECT_GT(on_line, 20) << r.sample << " at " << r.scale;
        save_annotations_picture(image, "marker_line");
    }
}

TEST_F(ViewMarkers, WithTimesOnOnlyTheHoveredOfTwoCloseMarkersShowsItsTime)
{
    const qint64 a = marker_at(400);
    marker_at(440);
    const int xa = static_cast<int>(view->sample_to_x(400));
    const int xb = xa + 40;
    // Centre of mass of the text pixels under the circles.
    auto text_centre = [&](const QImage& image) {
        // Returns the mean column of the text pixels, or -1 when there are none, so a negative
        // result means that no time is written. Were both times drawn, the centre would lie near
        // xa + 20, well outside the 6 pixels allowed below.
        double sum = 0;
        int count = 0;
        for (int x = xa - 55; x <= xb + 55; ++x) {
            for (int y = bottom_line() + 11; y <= bottom_line() + 19; ++y) {
                if (!near(image.pixelColor(x, y), background(), 60)) {
                    sum += x;
                    ++count;
                }
            }
        }
        return count == 0 ? -1.0 : sum / count;
    };
    // The pointer rests away from both markers, so neither is hovered; 40 pixels apart, they leave
    // no room for a time.
    point_at(700, 300);
    const QImage resting = render();
    save_annotations_picture(resting, "marker_resting_times");
    EXPECT_LT(text_centre(resting), 0) << "no room for either time";
    point_at(xa, 200);
    const QImage image = render();
    save_annotations_picture(image, "marker_hover_time");
    EXPECT_EQ(view->hover_marker(), a);
    const double centre = text_centre(image);
    ASSERT_GT(centre, 0);
    EXPECT_NEAR(centre, xa, 6) << "the hovered marker's time alone";
}

// With every time shown, a marker's time is written only when no other
// marker stands within 49 pixels of it, in either theme; 1 pixel per sample.
TEST_F(ViewMarkers, TimesShowOnlyWhereNoOtherMarkerStandsWithin49Pixels)
{
    WaveformsSet set = settings->getWaveformsSet();
    set.time_mk = true;
    settings->setWaveformsSet(set);
    struct row
    {
        qint64 sample;
        bool time_shown;
    };
    // 49 pixels apart, 50 apart, and one alone.
    const row rows[] = {{100, false}, {149, false}, {400, true}, {450, true}, {700, true}};
    for (const row& r : rows)
        marker_at(r.sample);
    // The pointer waits in the corner, since a hovered marker would show its time even with a
    // neighbour close by.
    point_at(5, 5);
    Vel_widgets::Vel_color* colours = Vel_widgets::Vel_color::instance();
    // The colours are one object shared by the whole program, so the theme is remembered here and
    // set back at the end. The checks between are EXPECTs, which do not leave the test early.
    const int theme = colours->getTheme();
    for (const int each : {Vel_widgets::Vel_color::light_theme, Vel_widgets::Vel_color::dark_theme}) {
        colours->setTheme(each);
        ZelvaroSet look = settings->getZelvaroSet();
        look.enable_printer_friendly_colors = each == Vel_widgets::Vel_color::light_theme;
        settings->setZelvaroSet(look);
        // Called once both the theme and the colour setting are in place, so that the view takes
        // up the two together before it paints.
        view->themeChanged();
        const QImage image = render();
        save_annotations_picture(image, each == Vel_widgets::Vel_color::light_theme ? "marker_times_light"
                                                                                    : "marker_times_dark");
        for (const row& r : rows) {
            const int x = static_cast<int>(view->sample_to_x(r.sample));
            int ink = 0;
            // Reaching 15 pixels to each side keeps the windows of the closest pair apart: columns
            // 85 to 115 for the marker at 100 and 134 to 164 for the one at 149, counted in
            // samples.
            for (int dx = -15; dx <= 15; ++dx) {
                for (int y = bottom_line() + 11; y <= bottom_line() + 19; ++y)
                    ink += near(image.pixelColor(x + dx, y), background(), 60) ? 0 : 1;
            }
            EXPECT_EQ(ink > 0, r.time_shown) << r.sample << " in theme " << each;
        }
    }
    colours->setTheme(theme);
    view->themeChanged();
}

// One named end is enough, as "[ start ; M2 ]" shows when marker 2 goes. Plain times are left
// alone, and so is M7, which names a marker that was not there to remove.
TEST_F(ViewMarkers, PacketFilterGainsABlankOnlyWhenAMarkerItNamesGoes)
{
    struct row
    {
        const char* filter;
        int removed; // 1 or 2 one marker, 0 all markers
        bool touched;
    };
    const row rows[] = {
        {"[ M1 ; M2 ]", 1, true},    {"[ M1 ; M2 ]", 2, true},        {"[ M1 ; M2 ]", 0, true},
        {"[ start ; M2 ]", 2, true}, {"[ 0.001 ; 0.002 ]", 1, false}, {"[ 0.001 ; 0.002 ]", 0, false},
        {"[ M7 ; end ]", 0, false},
    };
    for (const row& r : rows) {
        // Starting from an empty store gives the two markers ids 1 and 2 in every row, which the
        // filters and the removed column count on.
        markers().remove_marker(annotations::markers::all_markers);
        marker_at(100);
        marker_at(200);
        PacketViewSet packet = workspace->get_views()->get_packet_settings();
        packet.text = QString::fromLatin1(r.filter);
        workspace->get_views()->set_packet_settings(packet);
        if (r.removed == 0) {
            view->onMarkersRemove();
        } else {
            view->setMenuTarget(r.removed, -1, WorkspacePainter::no_id);
            view->onMarkerRemove();
        }
        // Exactly one blank is expected, also when a single action removes both of the markers the
        // filter names.
        const QString expected =
            QString::fromLatin1(r.filter) + (r.touched ? QStringLiteral(" ") : QString());
        EXPECT_EQ(workspace->get_views()->get_packet_settings().text, expected)
            << r.filter << " " << r.removed;
    }
}

// Moving a marker counts as a change for the filter as well as removing it. The press ends the
// move, and the filter has gained its one blank by then.
TEST_F(ViewMarkers, DroppingANamedMarkerTouchesTheFilter)
{
    marker_at(100);
    marker_at(200);
    PacketViewSet packet = workspace->get_views()->get_packet_settings();
    packet.text = QStringLiteral("[ M1 ; M2 ]");
    workspace->get_views()->set_packet_settings(packet);
    view->setMenuTarget(1, -1, WorkspacePainter::no_id);
    view->onMarkerMove();
    point_at_sample(150, 0);
    view->annotationPress();
    EXPECT_EQ(view->mode(), 0);
    EXPECT_EQ(workspace->get_views()->get_packet_settings().text, QStringLiteral("[ M1 ; M2 ] "));
}

TEST_F(ViewMarkers, EscapeUndoesAMoveAndDropsANewMarker)
{
    const qint64 id = marker_at(200);
    view->setMenuTarget(id, -1, WorkspacePainter::no_id);
    view->onMarkerMove();
    point_at_sample(600, 2);
    // Shows that the marker did follow the pointer; without this the check for 200 after Escape
    // would hold even if nothing had been undone.
    EXPECT_NE(markers().get_marker(id).sample, 200);
    QTest::keyClick(view.get(), Qt::Key_Escape);
    EXPECT_EQ(markers().get_marker(id).sample, 200);
    view->onMarkerAdd();
    EXPECT_EQ(markers().count(), 2u);
    QTest::keyClick(view.get(), Qt::Key_Escape);
    EXPECT_EQ(markers().count(), 1u);
    EXPECT_EQ(view->mode(), 0);
}

TEST_F(ViewMarkers, GoToMarkerCentresOnOrdinaryMarkersOnly)
{
    bind(10, 4.0);
    marker_at(900);
    // Shortcut 0 is tried first, while no movement has been started; after shortcut 1 move_anim
    // would no longer be move_none.
    view->onShortCutMark0();
    EXPECT_EQ(view->geometry().move_anim, ViewGeometry::move_none) << "ids start at 1";
    view->onShortCutMark1();
    EXPECT_EQ(view->geometry().move_anim, ViewGeometry::move_centre);
    // Sample 900 at 4 pixels per sample lies 3600 pixels in. Moving back by that much brings it to
    // the start of the waveform area, and half the width right of the legend then brings it to the
    // middle.
    EXPECT_EQ(view->geometry().h_anim_to, -900 * 4 + (view_width - view->legend_width()) / 2);
}

// The capture side replaces the trigger marker while the view paints: a
// marker that goes between two store calls is skipped, the program goes on.
TEST_F(ViewMarkers, TriggerMarkerReplacedWhilePaintingEndsNoPaint)
{
    marker_at(100);
    // Both values are shared between the two threads and so are atomic: the test's thread sets
    // stop, and the capture thread counts in placed.
    std::atomic<bool> stop{false};
    std::atomic<int> placed{0};
    std::thread capture([&] {
        while (!stop) {
            // The samples run from 200 to 499 and so never meet the ordinary marker at 100.
            markers().place_trigger_marker(200 + placed % 300);
            ++placed;
        }
    });
    // Goes on for at least 30 paints and until 100 markers have been placed, so a capture thread
    // that starts late still has its replacements fall among the paints.
    for (int frame = 0; frame < 30 || placed < 100; ++frame) {
        render();
    }
    // The flag must be set before the join, or the thread would never end. The count is read only
    // after it: one ordinary marker and one trigger marker, however many were placed.
    stop = true;
    capture.join();
    EXPECT_EQ(markers().count(), 2u);
}

// A marker that follows the pointer stays where it stands when another
// action takes the view over: a new one, or one moved, makes the workspace
// need saving; one left where it was picked up does not.
TEST_F(ViewMarkers, AMarkerLeftFollowingByAnotherActionNeedsSavingWhenItChanged)
{
    struct row
    {
        const char* what;
        std::function<void()> take_over;
    };
    const row rows[] = {
        {"another marker", [&] { view->onMarkerAdd(); }},
        {"a time block", [&] { view->onMeasureAdd(); }},
        {"the cursor centred", [&] { view->onCenterPos(); }},
        {"a screenshot region to choose", [&] { view->onScreenShotSelect(); }},
        {"another workspace", [&] { view->workspaceChanged(workspace.get(), nullptr); }},
    };
    for (const row& r : rows) {
        for (const bool picked_up : {false, true}) {
            SCOPED_TRACE(std::string(r.what) + (picked_up ? ", a marker picked up" : ", a new marker"));
            markers().remove_marker(annotations::markers::all_markers);
            // Shows the workspace again in each round, as the last row takes it away from the
            // view.
            bind(10, 1.0);
            const qint64 resting = marker_at(300);
            point_at_sample(300, 0);
            // Cleared after the resting marker is placed, so that the saved state read at the end
            // tells only of what follows.
            workspace->set_modified(false);
            if (picked_up) {
                view->setMenuTarget(resting, -1, WorkspacePainter::no_id);
                view->onMarkerMove();
            } else {
                view->onMarkerAdd();
            }
            // Read before the other action starts, since that one may make another marker the
            // active one.
            const qint64 followed = view->active_marker();
            ASSERT_NE(followed, -1);
            point_at_sample(picked_up ? 300 : 420, 0);
            r.take_over();
            // Ends whatever the other action began, such as its own new marker. It must not undo
            // the followed marker, which by now is no longer the one being placed.
            view->onCancel();
            EXPECT_EQ(markers().get_marker(followed).sample, picked_up ? 300 : 420);
            EXPECT_EQ(workspace->get_file_info().saved, picked_up);
        }
    }
}

} // namespace
} // namespace painter_test
