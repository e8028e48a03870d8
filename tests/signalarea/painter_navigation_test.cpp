// The navigation bar and its thumb, the marker ticks, the vertical scroll
// bar, the minimap picture, the region veils and "Hide other channels".

#include "probe_painter.h"

#include "features/annotations/manager.h"

using namespace painter_test;

namespace {

// Fixture for the bar, thumb, minimap and veil tests. Each one loads samples, fixes the view with
// bind(offset, px per sample), places the pointer and renders; thumb, hover and grab state are
// read after that render, so a point_at without one leaves old values. Sample s lies at x = 130 +
// offset + s * scale, so bind(10, 1.0) puts sample 0 at x = 140.
class PainterNavigation : public ProbeFixture
{
protected:
    // The minimap starts switched off, so the thumb and marker tests see the plain bar; tests
    // about the picture switch it on before they bind.
    void SetUp() override
    {
        ProbeFixture::SetUp();
        start_all_low();
        set_minimap(false);
    }

    // The bar: x 10, width W - 90, its top 20 px above the widget's bottom.
    double bar_width() const { return view_width - 90; }
    // The thumb is 15 px high from here, so bar_y() + 7, used for the pointer throughout, is its
    // middle row.
    int bar_y() const { return view_height - 20; }

    // Sample at the middle of the trace area.
    qint64 centre_sample() { return view->x_to_sample(130 + (view_width - 130) / 2); }

    annotations::markers& markers() { return workspace->get_device()->get_annotations().get_markers(); }
};

// Checks the thumb's size at two zooms, then drags it past the bar's end to see both the thumb and
// the view stop at their limits.
TEST_F(PainterNavigation, TheThumbStandsForTheVisibleSpanAndDraggedRightShowsTheEnd)
{
    end_all(1000000);
    bind(10, 1.0);
    view->onFitToScreen();
    render();
    QRect thumb = view->nav_thumb();
    EXPECT_EQ(thumb.left(), 10);
    // QRect::right() is left + width - 1, hence the -1 for a thumb as wide as the bar.
    EXPECT_EQ(thumb.right(), 10 + static_cast<int>(bar_width()) - 1) << "the whole bar";
    EXPECT_EQ(thumb.top(), bar_y());
    EXPECT_EQ(thumb.height(), 15);

    // Ten times the fitting scale leaves a tenth of the capture in view, whatever the widget's
    // width, so the thumb must shrink to a tenth of the bar.
    const double scale = view->geometry().scale * 10;
    bind(10, scale);
    render();
    thumb = view->nav_thumb();
    EXPECT_NEAR(thumb.width(), bar_width() / 10, 4) << "a tenth";

    // Grabbed in the middle and dragged to the bar's right end.
    point_at(thumb.center().x(), bar_y() + 7);
    // This render has to come before the drag starts: it finds the pointer on the thumb and
    // records where the thumb is held. A grab of 0 or more means held, -1 means beside the thumb.
    render();
    EXPECT_EQ(view->nav_hover(), WorkspacePainter::nav_over_bar);
    EXPECT_GE(view->nav_grab(), 0);
    probe->setNavDrag(WorkspacePainter::nav_drag_bar);
    // The bar ends at 10 + (W - 90) = W - 80, so W - 75 is 5 px past it. Held by its middle, the
    // thumb would stick out by half its width if it were not stopped at the end.
    point_at(view_width - 75, bar_y() + 7);
    render();
    probe->setNavDrag(0);
    // The last sample stops 100 px short of the widget's right edge, so the furthest scroll leaves
    // a margin after the capture.
    const qint64 end_x = view->sample_to_x(1000000);
    EXPECT_NEAR(end_x, view_width - 100, 1) << "the capture's end in view";
    EXPECT_EQ(view->nav_thumb().right(), 10 + static_cast<int>(bar_width()) - 1);
}

// 1000 samples at 0.5 px take 500 px, from x = 140 to 640. With nothing to scroll to, a drag must
// leave the offset from bind untouched.
TEST_F(PainterNavigation, ACaptureThatFitsKeepsItsOffsetWhenTheThumbIsDragged)
{
    end_all(1000);
    bind(10, 0.5);
    point_at(300, bar_y() + 7);
    render();
    probe->setNavDrag(WorkspacePainter::nav_drag_bar);
    // The last place, 5, lies left of the bar's start at 10, so the drag is also tried outside the
    // bar.
    for (const int m : {400, 700, 5}) {
        point_at(m, bar_y() + 7);
        render();
        EXPECT_EQ(view->geometry().offset, 10) << m;
    }
    probe->setNavDrag(0);
}

// At 1 px per sample only a tiny part of a million samples is in view, so a thumb true to scale
// would be too thin to see or hit. The fixed small shape takes its place, and a press beside it
// jumps there.
TEST_F(PainterNavigation, AThinThumbIsAnEllipseAndAPressCentresTheViewThere)
{
    end_all(1000000);
    bind(10, 1.0);
    render();
    // 7 px wide from x = 7 covers 7 to 13 and so is centred on x = 10, the bar's start; 11 px high
    // from bar_y() + 2 is centred on bar_y() + 7.
    EXPECT_EQ(view->nav_thumb(), QRect(7, bar_y() + 2, 7, 11)) << "an ellipse at the bar's start";
    const int m = 10 + static_cast<int>(bar_width() * 0.6);
    point_at(m, bar_y() + 7);
    render();
    // The grab is settled while hovering. With -1 the drag below centres the view on the pressed
    // place instead of keeping a distance to the thumb.
    EXPECT_EQ(view->nav_grab(), -1) << "off the thumb";
    probe->setNavDrag(WorkspacePainter::nav_drag_bar);
    render();
    probe->setNavDrag(0);
    // Reverses the bar's mapping from the whole pixel m, since m was rounded down and no longer
    // stands for exactly 600000.
    const qint64 pressed = static_cast<qint64>((m - 10) * 1000000.0 / bar_width());
    EXPECT_NEAR(centre_sample(), pressed, 2);
}

// Places both kinds of marker on the bar, at a quarter and three quarters of the capture, and
// tells them apart by pixels next to their stems.
TEST_F(PainterNavigation, TheTriggerMarkerIsARedTAndOtherMarkersPlainTicks)
{
    end_all(1000);
    markers().place_trigger_marker(250);
    const qint64 ordinary = markers().add_marker(annotations::marker_ordinary);
    markers().move_marker(ordinary, 750, 0, 1.0, false, false, 0, 1000);
    bind(10, 1.0);
    // Keeps the pointer away from the bar, so no hover marking mixes with the colours read below.
    point_at(5, 5);
    const QImage image = render();
    keep(image, QStringLiteral("navigation_bar"));
    const int y1 = bar_y() + 2;
    // Same mapping as the thumb's: the sample's share of the capture times the bar's width, plus
    // the bar's start at 10.
    const int x_trigger = static_cast<int>(250 * bar_width() / 1000 + 10);
    const int x_marker = static_cast<int>(750 * bar_width() / 1000 + 10);
    // A 2-pixel pen: one of the pixels around each point is painted.
    auto painted = [&](int px, int py, const QColor& colour) {
        for (const QPoint& p : {QPoint(px, py), QPoint(px - 1, py), QPoint(px, py - 1), QPoint(px - 1, py - 1)}) {
            if (image.pixelColor(p) == colour) {
                return true;
            }
        }
        return false;
    };
    const QColor red(Qt::red);
    // The T's bar is probed 2 px to each side of the stem at its top, the stem 8 px further down,
    // where a plain tick is painted too.
    EXPECT_TRUE(painted(x_trigger - 2, y1, red)) << "the T's bar";
    EXPECT_TRUE(painted(x_trigger + 2, y1, red));
    EXPECT_TRUE(painted(x_trigger, y1 + 8, red)) << "its stem";
    const QColor tick = workspace->get_colors()->get_theme_color_c();
    EXPECT_TRUE(painted(x_marker, y1 + 8, tick));
    EXPECT_FALSE(painted(x_marker - 3, y1, tick)) << "no bar on a plain tick";
    EXPECT_FALSE(painted(x_marker, y1 + 8, red));
}

// Tests the limit itself: rows exactly as high as their area still show the bar, with a thumb over
// its whole length, and 40 px more height removes it.
TEST_F(PainterNavigation, RowsThatFitExactlyShowAFullHeightVerticalThumb)
{
    end_all(1000);
    bind(10, 1.0);
    view->resize(view_width, 300);
    render();
    // Unstretched, the rows are content_height high; a widget where they
    // fill the rows area exactly.
    const int content = view->rows().content_height;
    const int bottom = view->rows().bottom_height;
    ASSERT_GT(content, view->rows().rows_height) << "taller than the area";
    EXPECT_FALSE(view->vertical_thumb().isEmpty());
    // The rows area is the widget's height less 50 px and the bottom part, so this height makes it
    // equal to content; the assertion after the render confirms it.
    view->resize(view_width, content + 50 + bottom);
    const QImage image = render();
    keep(image, QStringLiteral("navigation_vertical"));
    ASSERT_EQ(view->rows().rows_height, view->rows().content_height);
    const QRect thumb = view->vertical_thumb();
    EXPECT_EQ(thumb.top(), 10);
    // The bar begins 10 px from the top and is 40 px shorter than the widget; a thumb of that
    // height fills it.
    EXPECT_EQ(thumb.height(), view->height() - 40);
    EXPECT_EQ(thumb.left(), view_width - 20);
    // Taller rows area: no bar.
    view->resize(view_width, content + 50 + bottom + 40);
    render();
    EXPECT_TRUE(view->vertical_thumb().isEmpty());
}

TEST_F(PainterNavigation, TheVerticalThumbScrollsTheRows)
{
    end_all(1000);
    bind(10, 1.0);
    view->resize(view_width, 300);
    render();
    const QRect thumb = view->vertical_thumb();
    // The furthest scroll: how much of the rows does not fit into their area.
    const int limit = view->rows().content_height - view->rows().rows_height;
    ASSERT_GT(limit, 0);
    // Pressed below the thumb: the pressed place becomes the rows' bottom.
    point_at(view_width - 12, thumb.bottom() + 20);
    render();
    EXPECT_EQ(view->nav_hover(), WorkspacePainter::nav_over_vertical);
    // The pointer is on the bar but not on the thumb, so the drag has no grab distance to keep.
    EXPECT_EQ(view->nav_grab(), -1);
    probe->setNavDrag(WorkspacePainter::nav_drag_vertical);
    // y = 5 is above the bar's start at 10 and y = 299 is the last pixel row of the 300 px widget,
    // so both ends of the scroll range are reached and must not be passed.
    for (const auto& [y, v] : std::vector<std::pair<int, int>>{{5, 0}, {299, limit}}) {
        point_at(view_width - 12, y);
        render();
        EXPECT_EQ(view->geometry().v_offset, v) << y;
    }
    probe->setNavDrag(0);
}

// The probe overrides the reported status, so the test can pass from a running capture to a
// finished one without a device.
TEST_F(PainterNavigation, TheMinimapIsEmptyDuringACaptureAndBuiltAgainAfter)
{
    set_minimap(true);
    // Channel 0 toggles at 100, 200, 700 and 800 of 1000 samples.
    add(0, {{100, 1}, {200, 0}, {700, 1}, {800, 0}});
    end_all(1000);
    bind(10, 1.0);
    probe->status = 14;
    // Neither the direct call nor the next render may make a picture while the status is 14.
    view->buildMinimap();
    EXPECT_EQ(view->minimap(), nullptr);
    render();
    EXPECT_EQ(view->minimap(), nullptr) << "still none while the capture runs";
    probe->status = 2;
    // No buildMinimap call here: once the status has changed, the render has to make the picture
    // by itself.
    const QImage image = render();
    keep(image, QStringLiteral("navigation_minimap"));
    ASSERT_NE(view->minimap(), nullptr);
    const QImage picture = view->minimap()->toImage();
    EXPECT_EQ(picture.width(), view_width - 90);
    // One pixel row for each legend row, so channel 0 is read at y = 0.
    EXPECT_EQ(picture.height(), view->rows().legend_rows);
    const QColor colour = channel_color(0);
    // Picture pixels per sample: the whole capture of 1000 samples spans the picture's width.
    const double k = picture.width() / 1000.0;
    for (const int sample : {100, 200, 700}) {
        EXPECT_EQ(picture.pixelColor(static_cast<int>(sample * k), 0).rgb(), colour.rgb()) << sample;
    }
    // Sample 450 lies in the quiet stretch between the edges at 200 and 700, so its column must
    // not have the channel's colour.
    EXPECT_NE(picture.pixelColor(static_cast<int>(450 * k), 0).rgb(), colour.rgb());
    EXPECT_GT(view->minimap_answers(), 0);
}

// The picture holds the channel colours it was drawn with: switching to the
// printer-friendly set draws it again in the new ones.
TEST_F(PainterNavigation, TheMinimapTakesTheChannelColoursOfANewColourSet)
{
    set_minimap(true);
    // Channel 3, the fourth row of the picture, toggles at 100 and 200.
    add(3, {{100, 1}, {200, 0}});
    end_all(1000);
    bind(10, 1.0);
    // Renders before reading, so a picture made stale by a settings change gets its chance to be
    // redrawn. It reads the column of the edge at sample 100 in row 3.
    const auto row_colour = [&] {
        render();
        const QImage picture = view->minimap()->toImage();
        return picture.pixelColor(static_cast<int>(100 * picture.width() / 1000.0), 3).rgb();
    };
    const QColor standard = channel_color(3);
    // row_colour uses the picture without checking it, so its existence is asserted first.
    ASSERT_NE(view->minimap(), nullptr);
    EXPECT_EQ(row_colour(), standard.rgb());
    settings->setEnablePrinterFriendlyColors(true);
    const QColor printer = channel_color(3);
    // If both sets gave channel 3 the same colour, the last check would pass even with the old
    // picture.
    ASSERT_NE(printer, standard);
    EXPECT_EQ(row_colour(), printer.rgb());
}

// No end_all here, so no samples are available. Building directly and building through a render
// must both leave no picture, and the thumb's rectangle is empty.
TEST_F(PainterNavigation, WithoutSamplesNoMinimapIsBuilt)
{
    set_minimap(true);
    bind(10, 1.0);
    ASSERT_EQ(transitions().get_available_samples(), 0);
    view->buildMinimap();
    EXPECT_EQ(view->minimap(), nullptr);
    render();
    EXPECT_EQ(view->minimap(), nullptr);
    EXPECT_TRUE(view->nav_thumb().isEmpty());
}

TEST_F(PainterNavigation, HideOtherChannelsLeavesOneElementAndRebuildsTheMinimap)
{
    set_minimap(true);
    add(2, {{500, 1}, {600, 0}});
    end_all(1000);
    bind(10, 1.0);
    render();
    // Stands in for opening the context menu on channel 2; onHideOther reads its channel from this
    // target, so the target must be set first.
    view->setMenuTarget(-1, -1, 2);
    view->onHideOther();
    int visible = 0;
    for (const Element& element : workspace->get_ui()->get_elements()) {
        if (element.is_visible()) {
            ++visible;
            EXPECT_EQ(element.get_id(), 2u);
        }
    }
    EXPECT_EQ(visible, 1);
    // Nothing is rendered after onHideOther, so the picture read here is the one the action itself
    // left behind.
    ASSERT_NE(view->minimap(), nullptr);
    // Channel 2 is now the picture's first row.
    const QImage picture = view->minimap()->toImage();
    EXPECT_EQ(picture.pixelColor(static_cast<int>(500 * picture.width() / 1000.0), 0).rgb(),
              channel_color(2).rgb());
}

// The veil's grey over a pixel of the unveiled picture.
QColor veiled(QColor under)
{
    const QColor veil = WorkspacePainter::veilColor();
    // Blends each colour part by the veil's alpha in whole numbers. With alpha 128, 200 under a
    // veil of 100 gives (200 * 127 + 100 * 128) / 255 = 149. The painter may round differently, so
    // callers compare with a tolerance.
    auto mix = [&](int a, int b) { return (a * (255 - veil.alpha()) + b * veil.alpha()) / 255; };
    return QColor(mix(under.red(), veil.red()), mix(under.green(), veil.green()), mix(under.blue(), veil.blue()));
}

// The region starts at (300, 200) and the pointer stands at (500, 400). Mode 10 clears the band
// from x = 300 to 500 at full height, mode 8 only the rectangle between the two points, and modes
// 9 and 7 veil the pixels probed without a clear part.
TEST_F(PainterNavigation, RegionVeilsCoverTheViewAroundTheClearBandOrRectangle)
{
    end_all(1000);
    view->setRegionStart(300, 200);
    struct row
    {
        int mode;
        QPoint clear;    // a pixel left clear (none: (-1, -1))
        QPoint covered;  // a veiled pixel
        QPoint outline;  // a pixel of the clear part's outline
    };
    const row table[] = {
        {9, QPoint(-1, -1), QPoint(400, 300), QPoint(-1, -1)},
        {7, QPoint(-1, -1), QPoint(400, 300), QPoint(-1, -1)},
        {10, QPoint(400, 100), QPoint(600, 300), QPoint(300, 300)},
        {8, QPoint(400, 300), QPoint(400, 100), QPoint(300, 300)},
    };
    for (const bool light : {false, true}) {
        light_theme(light);
        bind(10, 1.0);
        point_at(500, 400);
        probe->setMode(0);
        // The unveiled picture is taken again for each theme with the same pointer, so the later
        // differences come from the mode alone.
        const QImage plain = render();
        for (const row& r : table) {
            probe->setMode(r.mode);
            const QImage image = render();
            keep(image, QStringLiteral("veil_mode%1_%2").arg(r.mode).arg(light ? "light" : "dark"));
            EXPECT_TRUE(near(image.pixelColor(r.covered), veiled(plain.pixelColor(r.covered)), 6)) << r.mode;
            // The corner lies outside the band and the rectangle, so it is veiled in each mode of
            // the table.
            EXPECT_TRUE(near(image.pixelColor(5, 5), veiled(plain.pixelColor(5, 5)), 6)) << r.mode;
            if (r.clear.x() >= 0) {
                EXPECT_EQ(image.pixelColor(r.clear), plain.pixelColor(r.clear)) << r.mode;
                // The outline is drawn in the background colour; x = 300 is the left edge of the
                // band and of the rectangle.
                EXPECT_EQ(image.pixelColor(r.outline), background()) << r.mode;
            }
        }
        probe->setMode(0);
    }
}

// Renders the four pairs of theme and bar style, mainly to keep pictures for viewing; the check
// itself only tells a light ground from a dark one at (3, 3).
TEST_F(PainterNavigation, BarAndMinimapRenderInBothThemes)
{
    add(0, {{100, 1}, {200, 0}, {700, 1}});
    add(1, {{300, 1}, {301, 0}, {302, 1}, {303, 0}});
    end_all(1000);
    markers().place_trigger_marker(400);
    for (const bool light : {false, true}) {
        light_theme(light);
        for (const bool minimap : {false, true}) {
            set_minimap(minimap);
            bind(10, 1.0);
            view->buildMinimap();
            const QImage image = render();
            keep(image, QStringLiteral("navigation_%1_%2")
                            .arg(minimap ? QStringLiteral("minimap") : QStringLiteral("bar"))
                            .arg(light ? QStringLiteral("light") : QStringLiteral("dark")));
            EXPECT_EQ(image.pixelColor(3, 3).lightness() >= 128, light);
        }
    }
}

} // namespace

#include <QTest>

namespace {

// Driven by real presses, moves and releases of the pointer handling.
TEST_F(PainterNavigation, APressedAndDraggedThumbScrollsTheViewUntilTheRelease)
{
    end_all(1000000);
    bind(10, 1.0);
    const int m = 10 + static_cast<int>(bar_width() * 0.25);
    const QPoint at(m, bar_y() + 7);
    // The press handler acts on what the last paint found under the pointer, so the bar has to be
    // hovered and rendered before the press.
    point_at(at.x(), at.y());
    render();
    QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(view->nav_drag(), WorkspacePainter::nav_drag_bar);
    render();
    // A quarter along the bar is far from the thin thumb at its start, so the press centres the
    // view on that place, near sample 250000.
    EXPECT_NEAR(centre_sample(), static_cast<qint64>((m - 10) * 1000000.0 / bar_width()), 2);
    const QPoint further(m + 100, bar_y() + 7);
    // A move reports no button of its own and the held one in the list of buttons. sendEvent
    // delivers it at once, so the next render already sees the new place.
    QMouseEvent move(QEvent::MouseMove, further, view->mapToGlobal(further), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(view.get(), &move);
    render();
    // The pointer is at m + 100 and the bar starts at 10, which gives m + 90.
    EXPECT_NEAR(centre_sample(), static_cast<qint64>((m + 90) * 1000000.0 / bar_width()), 2);
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, further);
    EXPECT_EQ(view->nav_drag(), 0);
}

} // namespace

namespace {

// Dragging the rows' scroll bar moves the rows only: pressed where the
// bar lies over a channel row's jump-to-next-edge arrow, the press is the
// bar's, and the time span shown stays where it was.
TEST_F(PainterNavigation, DraggingTheVerticalThumbLeavesTheTimeSpanAlone)
{
    // At 0.01 px per sample the first edge, sample 500000, lies at x = 140 + 5000 = 5140, so the
    // four rows each have a later edge for their right arrow to jump to.
    for (std::uint64_t channel = 0; channel < 4; ++channel)
        add(channel, {{500000, 1}, {900000, 0}});
    end_all(1000000);
    bind(10, 0.01);
    view->resize(view_width, 300);
    render();
    const qint64 offset = view->geometry().offset;
    const QRect thumb = view->vertical_thumb();
    ASSERT_FALSE(thumb.isEmpty());
    // A place on the bar over a channel row, where the row's arrow lies too.
    QPoint grab;
    // Looks for the overlap pixel by pixel, as it depends on the rows' layout. isNull() means (0,
    // 0), which a find can't be, since y starts at 50.
    for (int y = 50; y < view->height() - 40 && grab.isNull(); ++y) {
        point_at(thumb.center().x(), y);
        render();
        // Both states must hold in the same render: only there does the press have to choose
        // between the arrow and the bar.
        if (view->hover_zone() == WorkspacePainter::hover_arrow_right &&
            view->nav_hover() == WorkspacePainter::nav_over_vertical)
            grab = QPoint(thumb.center().x(), y);
    }
    ASSERT_FALSE(grab.isNull()) << "the bar lies over a row's arrow";
    QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, grab);
    render();
    EXPECT_EQ(view->nav_drag(), WorkspacePainter::nav_drag_vertical);
    // A press taken by the arrow would have jumped to the edge and changed the offset.
    EXPECT_EQ(view->geometry().offset, offset);
    // Down the bar, then off it to the left and back, as a hand does.
    const qint64 rows_before = view->geometry().v_offset;
    // The second place is 60 px left of the bar: a drag once begun goes on there, and sideways
    // movement must not scroll the time.
    for (const QPoint& to : {grab + QPoint(0, 40), grab + QPoint(-60, 80), grab + QPoint(3, 100)}) {
        QMouseEvent move(QEvent::MouseMove, to, view->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(view.get(), &move);
        render();
        EXPECT_EQ(view->geometry().offset, offset) << to.x() << "," << to.y();
    }
    // Without this, the offset checks would also pass if the drag had done nothing at all.
    EXPECT_NE(view->geometry().v_offset, rows_before) << "the rows followed the thumb";
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, grab + QPoint(3, 100));
    render();
    EXPECT_EQ(view->nav_drag(), 0);
    EXPECT_EQ(view->geometry().offset, offset);
}

} // namespace
