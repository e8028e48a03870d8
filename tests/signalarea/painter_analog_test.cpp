// Analog rows: value mapping and grid, the trace kept inside its row, the
// isolated points with their readout, the scroll bar and its slots, the
// scale kinds, and the size and colour entries of the legend menu.

#include "probe_painter.h"

#include "features/extended_channels/vac_manager.h"
#include "highlevel/mainwindow/signalarea/analog_scale.h"

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QTimer>

#include <cmath>
#include <functional>

using namespace painter_test;

namespace {

// Pixel rows of grid values inside the row top .. bottom.
std::vector<double> inside(const AnalogScale& map, const std::vector<double>& values, int top, int bottom)
{
    std::vector<double> out;
    for (const double v : values) {
        const int y = AnalogScale::pixel(map.grid_y(v));
        if (y >= top && y <= bottom) {
            out.push_back(v);
        }
    }
    return out;
}

std::vector<double> rounded(std::vector<double> values)
{
    for (double& v : values) {
        v = std::round(v * 1000) / 1000;
    }
    return values;
}

TEST(AnalogScale, DecimalGridStepsAreTwoThreeFourFiveOrTenTimesAPowerOfTen)
{
    struct row
    {
        double min;
        double max;
        double scale;
        double offset;
        std::vector<double> lines;
    };
    // A 150-pixel row: ten lines wanted.
    const row table[] = {
        {0, 100, 1, 0, {0, 20, 40, 60, 80, 100}},
        {0, 100, 4, 0, {0, 3, 6, 9, 12, 15, 18, 21, 24}},
        {0, 100, 4, 50, {51, 54, 57, 60, 63, 66, 69, 72, 75}},
        {-1, 1, 1, 0, {-0.9, -0.6, -0.3, 0, 0.3, 0.6, 0.9}},
        {0, 1000, 1, 0, {0, 200, 400, 600, 800, 1000}},
        {0, 4, 1, 0, {0, 0.5, 1, 1.5, 2, 2.5, 3, 3.5, 4}},
        {1e6, 1e6 + 10, 1, 0, {1e6, 1e6 + 2, 1e6 + 4, 1e6 + 6, 1e6 + 8, 1e6 + 10}},
    };
    for (const row& r : table) {
        const AnalogScale map(false, r.min, r.max, r.scale, r.offset, 100, 250);
        const int n = AnalogScale::lines_wanted(100, 250, 10);
        ASSERT_EQ(n, 10);
        EXPECT_EQ(rounded(inside(map, map.grid_values(n).major, 100, 250)), rounded(r.lines))
            << r.min << " .. " << r.max << " zoom " << r.scale << " offset " << r.offset;
    }
}

TEST(AnalogScale, LogarithmicGridHasDecadesOrStepsWithMinorTenths)
{
    const AnalogScale decades(true, 1, 1000, 1, 0, 100, 250);
    const AnalogScale::grid wide = decades.grid_values(10);
    EXPECT_EQ(inside(decades, wide.major, 100, 250), (std::vector<double>{1, 10, 100, 1000}));
    EXPECT_TRUE(inside(decades, wide.minor, 100, 250).empty());

    const AnalogScale narrow(true, 2, 5, 1, 0, 100, 250);
    const AnalogScale::grid fine = narrow.grid_values(10);
    EXPECT_EQ(rounded(inside(narrow, fine.major, 100, 250)), (std::vector<double>{2, 3, 4, 5}));
    std::vector<double> tenths;
    for (int whole = 2; whole < 5; ++whole) {
        for (int tenth = 1; tenth < 10; ++tenth) {
            tenths.push_back(whole + tenth / 10.0);
        }
    }
    EXPECT_EQ(rounded(inside(narrow, fine.minor, 100, 250)), rounded(tenths));
}

TEST(AnalogScale, AChannelOfOneValueLiesOnTheMiddleLineWithoutGrid)
{
    const AnalogScale flat(false, 5, 5, 1, 0, 100, 151);
    EXPECT_EQ(AnalogScale::pixel(flat.trace_y(5)), 125);
    EXPECT_TRUE(flat.grid_values(10).major.empty());
    EXPECT_FALSE(AnalogScale(true, 0, 10, 1, 0, 100, 150).drawable());
}

// One analog channel below the logic channels, 1 px per sample from x = 140.
class PainterAnalog : public ProbeFixture
{
protected:
    void SetUp() override
    {
        ProbeFixture::SetUp();
        start_all_low();
        end_all(1000);
        // Only the analog row, so that it is tall.
        for (Element element : workspace->get_ui()->get_elements()) {
            workspace->get_ui()->set_element_visible(element, false);
        }
    }

    vac::manager& analog() { return workspace->get_device()->get_vac_manager(); }

    // A channel of `size` rows with the points {sample, value}.
    quint64 add_vac(int size, const std::vector<std::pair<qint64, double>>& points,
                    const QString& unit = QStringLiteral("V"))
    {
        const vac::vac_id_t key{7, static_cast<qint64>(analog().count())};
        analog().add(key, unit, size, QColor(0, 160, 255), QStringLiteral("probe"));
        for (const auto& [sample, value] : points) {
            analog().append_sample(key, sample, value);
        }
        return static_cast<quint64>(analog().get_unique_ids().last());
    }

    // Points every 10 samples from 0 to 1000 of value f(sample).
    static std::vector<std::pair<qint64, double>> ramp(const std::function<double(qint64)>& f)
    {
        std::vector<std::pair<qint64, double>> points;
        for (qint64 s = 0; s <= 1000; s += 10) {
            points.emplace_back(s, f(s));
        }
        return points;
    }

    void zoom(quint64 id, double scale, double offset)
    {
        workspace->get_ui()->set_vac_scale(static_cast<vac::unique_id>(id), scale);
        workspace->get_ui()->set_vac_offset(static_cast<vac::unique_id>(id), offset);
    }
    double offset(quint64 id) { return workspace->get_ui()->get_vac_offset(static_cast<vac::unique_id>(id)); }

    // The analog row's trace lines (the row is the only one drawn).
    int row_top() { return view->rows().row_margin + 50; }
    int row_bottom(int size) { return row_top() + size * view->rows().trace_height; }
    int x(qint64 sample) { return static_cast<int>(view->sample_to_x(sample)); }

    // Rows of column x between y1 and y2 whose pixel is not the background.
    std::vector<int> marked(const QImage& image, int px, int y1, int y2)
    {
        std::vector<int> rows;
        for (int y = y1; y <= y2; ++y) {
            if (!near(image.pixelColor(px, y), background(), 12)) {
                rows.push_back(y);
            }
        }
        return rows;
    }
};

TEST_F(PainterAnalog, ZoomedByFourTheRowShowsTheLowestQuarterWithAQuarterThumbAtTheBottom)
{
    set_waveforms(false);
    const quint64 id = add_vac(4, ramp([](qint64 s) { return s / 10.0; }));
    zoom(id, 4, 0);
    bind(10, 1.0);
    const QImage image = render();
    keep(image, QStringLiteral("analog_zoom4"));
    const int top = row_top();
    const int bottom = row_bottom(4);
    // Value 12.5 (sample 125) is the middle of the window 0 .. 25.
    const std::vector<int> middle = marked(image, x(125), top, bottom);
    ASSERT_FALSE(middle.empty());
    // A steep line of 3 pixels: a few rows around the middle.
    EXPECT_NEAR(middle.front(), (top + bottom) / 2, 8);
    EXPECT_NEAR(middle.back(), (top + bottom) / 2, 8);
    // Value 52 lies above the window: nothing below the top edge (the
    // ruler's tick lines cross the rows at x = 140 + 250 k).
    const std::vector<int> above = marked(image, x(520), top + 3, bottom);
    EXPECT_TRUE(above.empty()) << above.front();

    const QRect track(QPoint(130 - 14, top - 3 + 19), QPoint(130 - 6, bottom + 3 - 19));
    const QRect thumb = view->vac_thumb();
    EXPECT_EQ(thumb.height(), track.height() / 4);
    EXPECT_EQ(thumb.bottom(), track.bottom());
    EXPECT_EQ(thumb.width(), track.width());
}

TEST_F(PainterAnalog, TheScrollSlotsMoveByAWindowOrATenthWithAltWithinTheRange)
{
    const quint64 id = add_vac(2, ramp([](qint64 s) { return s / 10.0; }));
    bind(10, 1.0);
    struct step
    {
        double from;
        bool up;
        Qt::KeyboardModifiers held;
        double to;
    };
    // Range 100 zoomed by 4: a window of 25, scrolled within 0 .. 75.
    const step table[] = {
        {0, true, Qt::NoModifier, 25},   {0, true, Qt::AltModifier, 2.5},   {60, true, Qt::NoModifier, 75},
        {30, false, Qt::NoModifier, 5},  {30, false, Qt::AltModifier, 27.5}, {10, false, Qt::NoModifier, 0},
    };
    for (const step& s : table) {
        zoom(id, 4, s.from);
        probe->modifiers = s.held;
        probe->setVacScrollId(static_cast<qint64>(id));
        s.up ? view->onVacMoveUp() : view->onVacMoveDown();
        EXPECT_DOUBLE_EQ(offset(id), s.to) << s.from << (s.up ? " up" : " down");
        EXPECT_EQ(view->vac_scroll_id(), -1);
    }
    // Without a channel to act on nothing moves.
    zoom(id, 4, 30);
    view->onVacMoveUp();
    EXPECT_DOUBLE_EQ(offset(id), 30);
}

TEST_F(PainterAnalog, ARunLeavingTheTopIsClippedAndADashedLineJoinsExitAndReentry)
{
    set_waveforms(false);
    // 10 with a run of 100 from 400 to 600; the window 0 .. 50 (zoom 4 on 0 .. 200).
    const quint64 id = add_vac(3, ramp([](qint64 s) { return s == 1000 ? 200.0 : s >= 400 && s <= 600 ? 100.0 : 10.0; }));
    zoom(id, 4, 0);
    bind(10, 1.0);
    const QImage image = render();
    keep(image, QStringLiteral("analog_clipped"));
    const int top = row_top();
    const int bottom = row_bottom(3);
    EXPECT_TRUE(marked(image, x(520), top + 3, bottom).empty()) << "the run is not drawn inside the row";
    // The dashed line along the top edge across the run.
    int dashes = 0;
    for (int px = x(420); px <= x(580); ++px) {
        dashes += marked(image, px, top - 1, top + 1).empty() ? 0 : 1;
    }
    EXPECT_GT(dashes, 40);
    EXPECT_LT(dashes, 161) << "dashed, not solid";
    // Before the run the trace lies at 10.
    const std::vector<int> low = marked(image, x(300), top, bottom);
    ASSERT_FALSE(low.empty());
    EXPECT_GT(low.front(), top + (bottom - top) / 2);
}

TEST_F(PainterAnalog, SwitchingBetweenDecimalAndLogarithmicKeepsTheThumbsRelativePlace)
{
    const quint64 id = add_vac(4, ramp([](qint64 s) { return 1 + s * 0.999; }));
    bind(10, 1.0);
    // Decimal scroll limit 999 x 3/4, logarithmic 3 x 3/4 decades.
    zoom(id, 4, 999 * 0.75 / 2);
    render();
    const QRect before = view->vac_thumb();
    view->setMenuVac(id);
    view->onVacSetLogScale();
    EXPECT_TRUE(analog().get_log_scale(static_cast<vac::unique_id>(id)));
    EXPECT_NEAR(offset(id), 3 * 0.75 / 2, 1e-9);
    render();
    EXPECT_EQ(view->vac_thumb(), before);
    view->onVacSetDecimalScale();
    EXPECT_FALSE(analog().get_log_scale(static_cast<vac::unique_id>(id)));
    EXPECT_NEAR(offset(id), 999 * 0.75 / 2, 1e-9);
    // Unzoomed there is nothing to keep: the offset starts again at 0.
    zoom(id, 1, 0);
    view->onVacSetLogScale();
    EXPECT_DOUBLE_EQ(offset(id), 0);
}

TEST_F(PainterAnalog, SparsePointsShowDotsAndTheHoveredOneItsValueAndUnit)
{
    set_waveforms(false);
    const quint64 id = add_vac(2, {{100, 1.5}, {300, 2.25}, {500, 3}, {700, 4}}, QStringLiteral("mA"));
    bind(10, 1.0);
    const int top = row_top();
    point_at(x(300) + 2, top + 10);
    const QImage image = render();
    keep(image, QStringLiteral("analog_readout"));
    const WorkspacePainter::readout& box = view->analog_readout();
    EXPECT_DOUBLE_EQ(box.value, 2.25);
    EXPECT_EQ(box.unit, QStringLiteral("mA"));
    EXPECT_DOUBLE_EQ(box.time, 300 * 4e-8);
    EXPECT_EQ(box.x, x(300));
    EXPECT_EQ(view->hover_vac(), id);
    // The box stands just above and right of the dot, framed in the channel's colour.
    EXPECT_TRUE(near(image.pixelColor(box.x, box.y - 6), QColor(0, 160, 255), 60));
    // Away from the points no readout.
    point_at(x(400), top + 10);
    render();
    EXPECT_EQ(view->analog_readout().x, 0);
    EXPECT_EQ(view->analog_readout().time, 0);
}

TEST_F(PainterAnalog, OnTheLogarithmicScaleANonPositiveMinimumHatchesTheRowWithAMessage)
{
    set_waveforms(true);
    const quint64 id = add_vac(3, ramp([](qint64 s) { return s / 10.0; }));
    bind(10, 1.0);
    const int top = row_top();
    const int bottom = row_bottom(3);
    const int middle = (top + bottom) / 2;
    const QColor colour = workspace->get_colors()->get_element_color(Element(id, Element::vac));
    auto opaque_on_line = [&](const QImage& image, int y) {
        int count = 0;
        for (int px = 140; px < 1120; ++px) {
            count += image.pixelColor(px, y) == colour ? 1 : 0;
        }
        return count;
    };
    const QImage decimal = render();
    analog().set_log_scale(static_cast<vac::unique_id>(id), true);
    const QImage hatched = render();
    keep(hatched, QStringLiteral("analog_log_hatched"));
    EXPECT_EQ(opaque_on_line(decimal, top + 4), 0);
    EXPECT_GT(opaque_on_line(hatched, top + 4), 60) << "diagonal hatching";
    // The message box: a long run of plain background above the text line.
    int longest = 0;
    int run = 0;
    for (int px = 140; px < 1120; ++px) {
        run = hatched.pixelColor(px, middle - 8) == background() ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    EXPECT_GT(longest, 150);
}

TEST_F(PainterAnalog, AChannelOfOneValueIsAFlatLineInTheMiddleOfTheRow)
{
    set_waveforms(false);
    add_vac(2, ramp([](qint64) { return 5.0; }));
    bind(10, 1.0);
    const QImage image = render();
    const int top = row_top();
    const int bottom = row_bottom(2);
    const std::vector<int> rows = marked(image, x(505), top, bottom);
    ASSERT_FALSE(rows.empty());
    EXPECT_NEAR(rows.front(), (top + bottom) / 2, 2);
    EXPECT_NEAR(rows.back(), (top + bottom) / 2, 2);
}

// The pointer over the track is a pointing hand, above, on or below the
// thumb.
TEST_F(PainterAnalog, TheScrollBarTellsWhereThePointerIsAndFollowsADraggedThumb)
{
    const quint64 id = add_vac(5, ramp([](qint64 s) { return s / 10.0; }));
    zoom(id, 4, 37.5); // the thumb in the middle of the track
    bind(10, 1.0);
    render();
    const QRect thumb = view->vac_thumb();
    ASSERT_GT(thumb.height(), 5);
    const int tx = thumb.center().x();
    const struct
    {
        int y;
        int hover;
    } table[] = {
        {thumb.top() - 3, WorkspacePainter::analog_above_thumb},
        {thumb.center().y(), WorkspacePainter::analog_on_thumb},
        {thumb.bottom() + 3, WorkspacePainter::analog_below_thumb},
    };
    for (const auto& row : table) {
        point_at(tx, row.y);
        render();
        EXPECT_EQ(view->analog_hover(), row.hover) << row.y;
        EXPECT_EQ(view->cursor().shape(), Qt::PointingHandCursor) << row.y;
    }
    // Grabbed 2 px above its centre, the thumb dragged to the track's top
    // scrolls to the top of the range, and to its bottom back to 0.
    point_at(tx, thumb.center().y() - 2);
    render();
    EXPECT_EQ(view->vac_scroll_dy(), 2);
    probe->setAnalogDrag(WorkspacePainter::analog_drag_thumb, static_cast<qint64>(id));
    point_at(tx, 60);
    render();
    EXPECT_DOUBLE_EQ(offset(id), 75);
    point_at(tx, 690);
    render();
    EXPECT_DOUBLE_EQ(offset(id), 0);
    probe->setAnalogDrag(0, -1);
}

TEST_F(PainterAnalog, TheSizeAndColourEntriesChangeTheChannelOfTheMenu)
{
    const quint64 id = add_vac(1, ramp([](qint64 s) { return s / 10.0; }));
    const auto key = static_cast<vac::unique_id>(id);
    bind(10, 1.0);
    view->setMenuVac(id);
    QAction action(nullptr);
    for (const auto& [data, size] : std::vector<std::pair<int, int>>{{2, 3}, {4, 5}, {5, 5}, {-1, 5}, {0, 1}}) {
        action.setData(data);
        view->onVacSizeChanged(&action);
        EXPECT_EQ(analog().get_size(key), size) << data;
    }

    // The colour dialog: accepted it recolours, cancelled it does not.
    for (const bool accept : {false, true}) {
        QTimer::singleShot(0, [accept] {
            auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->setCurrentColor(QColor(10, 200, 30));
            accept ? dialog->accept() : dialog->reject();
        });
        view->onVacChangeColor();
        EXPECT_EQ(analog().get_color(key), accept ? QColor(10, 200, 30) : QColor(0, 160, 255));
    }
}

} // namespace

namespace {

TEST_F(PainterAnalog, DecimalLogarithmicAndHatchedRowsRenderInBothThemes)
{
    set_waveforms(true);
    const quint64 sine = add_vac(2, ramp([](qint64 s) { return 3.3 * std::sin(s / 80.0); }));
    const quint64 decades = add_vac(3, ramp([](qint64 s) { return std::pow(10.0, s / 333.4); }), QStringLiteral("Hz"));
    const quint64 hatched = add_vac(1, ramp([](qint64 s) { return s - 500.0; }), QString());
    analog().set_log_scale(static_cast<vac::unique_id>(decades), true);
    analog().set_log_scale(static_cast<vac::unique_id>(hatched), true);
    const quint64 sparse = add_vac(1, {{100, 1}, {400, 2}, {800, 1.5}}, QStringLiteral("A"));
    zoom(sine, 2, 1.5);
    for (const bool light : {false, true}) {
        light_theme(light);
        bind(10, 1.0);
        point_at(x(400), 620);
        const QImage image = render();
        keep(image, light ? QStringLiteral("analog_rows_light") : QStringLiteral("analog_rows_dark"));
        EXPECT_EQ(image.pixelColor(3, 3).lightness() >= 128, light);
        EXPECT_EQ(view->hover_vac(), sparse);
        EXPECT_DOUBLE_EQ(view->analog_readout().value, 2);
    }
}

} // namespace

#include <QTest>

namespace {

TEST_F(PainterAnalog, PressesOnTheScrollTrackPageAndTheThumbDrags)
{
    const quint64 id = add_vac(5, ramp([](qint64 s) { return s / 10.0; }));
    zoom(id, 4, 37.5);
    bind(10, 1.0);
    render();
    const QRect thumb = view->vac_thumb();
    const int tx = thumb.center().x();
    // Above the thumb: one window up; below it: one window down.
    const QPoint above(tx, thumb.top() - 4);
    // The press acts on the hover state of the paint before it.
    point_at(above.x(), above.y());
    render();
    QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, above);
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, above);
    EXPECT_DOUBLE_EQ(offset(id), 62.5);
    render();
    const QPoint below(tx, view->vac_thumb().bottom() + 4);
    point_at(below.x(), below.y());
    render();
    QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, below);
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, below);
    EXPECT_DOUBLE_EQ(offset(id), 37.5);
    // The thumb grabbed and dragged to the bottom of the track.
    render();
    const QPoint grab = view->vac_thumb().center();
    point_at(grab.x(), grab.y());
    render();
    QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, grab);
    const QPoint end(grab.x(), 690);
    QMouseEvent move(QEvent::MouseMove, end, view->mapToGlobal(end), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.get(), &move);
    render();
    EXPECT_DOUBLE_EQ(offset(id), 0);
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, end);
    EXPECT_EQ(view->vac_scroll_id(), -1);
}

} // namespace
