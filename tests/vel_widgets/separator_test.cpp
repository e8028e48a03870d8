/*
 * Compares separators, splitter handles and a busy spinner with exact pixel positions and preset
 * values. Separators and handles are rendered into images, where anything differing from the
 * background colour counts as ink; the spinner is checked through its getters and its timer.
 * Splitter tests get their handle from a fixture helper that fills, sizes and shows the splitter
 * first, since a handle has no size of its own.
 */
#include "test_helpers.h"

#include "vel_widgets/controls/vel_separator.h"
#include "vel_widgets/controls/vel_spinitem.h"
#include "vel_widgets/controls/vel_splitter.h"
#include "vel_widgets/theme/vel_color.h"

#include <QTimer>
#include <gtest/gtest.h>

using namespace Vel_widgets;

TEST(Separator, HorizontalLineFromFiveToWidthLessTen)
{
    for (int theme : {Vel_color::light_theme, Vel_color::dark_theme}) {
        // Built inside the loop and before the widgets, so each pass creates and paints its
        // separator under its own theme.
        ThemeGuard guard(theme);
        QWidget parent;
        Vel_separator separator(Vel_separator::horizontal, &parent);
        separator.resize(200, 3);
        EXPECT_EQ(separator.minimumHeight(), 3);
        EXPECT_EQ(separator.maximumHeight(), 3);
        const QImage image = renderWidget(&separator);
        const QColor line = Vel_color::getColor(Vel_color::Role::Disabled);
        const QColor background = Vel_color::getColor(Vel_color::Role::Background);
        // At width 200 the line runs from x 5 to 190, both included, on the middle one of the
        // three rows. The gap on the right is therefore wider than the one on the left.
        EXPECT_EQ(inkBounds(image, background), QRect(QPoint(5, 1), QPoint(190, 1)));
        EXPECT_EQ(pixelAt(image, 5, 1), line);
        EXPECT_EQ(pixelAt(image, 190, 1), line);
        EXPECT_EQ(pixelAt(image, 100, 0), background);
    }
}

TEST(Separator, VerticalLine)
{
    QWidget parent;
    Vel_separator separator(0, &parent);
    separator.resize(3, 100);
    EXPECT_EQ(separator.maximumWidth(), 3);
    const QImage image = renderWidget(&separator);
    // The same rule along the height: 100 pixels give a line from y 5 to 90 in the middle column.
    EXPECT_EQ(inkBounds(image, Vel_color::getColor(Vel_color::Role::Background)),
              QRect(QPoint(1, 5), QPoint(1, 90)));
}

namespace {

class SplitterTest : public ::testing::Test
{
protected:
    // The handle's size is the splitter's to give: handle width and height.
    QSplitterHandle* handleOf(Vel_splitter& splitter, int thickness, const QSize& size)
    {
        // Two widgets are the least that give a usable handle: Qt keeps handle 0 hidden, and
        // handle 1 lies between the first and the second. The splitter takes ownership of both.
        splitter.addWidget(new QWidget());
        splitter.addWidget(new QWidget());
        splitter.setHandleWidth(thickness);
        splitter.resize(size);
        splitter.show();
        return splitter.handle(1);
    }

    Vel_splitter splitter{Qt::Horizontal, nullptr};
};

} // namespace

TEST_F(SplitterTest, HandlesAreTheKits)
{
    QSplitterHandle* handle = handleOf(splitter, 10, QSize(300, 600));
    EXPECT_NE(dynamic_cast<Vel_splitterhandle*>(handle), nullptr);
    EXPECT_EQ(handle->orientation(), Qt::Horizontal);
}

TEST_F(SplitterTest, GripOfTwoColumnsOfFiveDots)
{
    QSplitterHandle* handle = handleOf(splitter, 10, QSize(300, 600));
    // The dot positions below depend on this size, so the test stops here if the layout gave the
    // handle another one.
    ASSERT_EQ(handle->size(), QSize(10, 600));
    const QImage image = renderWidget(handle);
    const QColor grip = Vel_color::getColor(Vel_color::Role::Disabled);
    const QColor background = Vel_color::getColor(Vel_color::Role::Background);
    for (int x : {2, 7}) {
        // Five dots spaced 8 apart around the middle of the 600 pixel length: 300 - 16 = 284 up to
        // 300 + 16 = 316.
        for (int y : {284, 292, 300, 308, 316}) {
            EXPECT_EQ(pixelAt(image, x, y), grip) << x << "," << y;
            // 3 px dots: the pixels two away are clear.
            EXPECT_EQ(pixelAt(image, x, y - 2), background) << x << "," << y;
            EXPECT_EQ(pixelAt(image, x, y + 2), background) << x << "," << y;
        }
    }
    // Each dot reaches one pixel beyond its centre, so centres 2 and 7 span x 1 to 8, and 284 and
    // 316 span y 283 to 317.
    EXPECT_EQ(inkBounds(image, background), QRect(QPoint(1, 283), QPoint(8, 317)));
    EXPECT_EQ(pixelAt(image, 4, 300), background);

    setHovered(handle, true);
    EXPECT_EQ(pixelAt(renderWidget(handle), 2, 284), Vel_color::getColor(Vel_color::Role::Accent));
}

TEST_F(SplitterTest, ThinHandleShowsOnlyItsBackground)
{
    // At 7 pixels the handle leaves out the dots that it draws at 10.
    QSplitterHandle* handle = handleOf(splitter, 7, QSize(300, 600));
    ASSERT_EQ(handle->width(), 7);
    const QImage image = renderWidget(handle);
    EXPECT_TRUE(inkBounds(image, Vel_color::getColor(Vel_color::Role::Background)).isNull());
}

TEST_F(SplitterTest, VerticalSplitterDrawsTwoRows)
{
    // A local splitter replaces the fixture's horizontal one, which stays empty in this test.
    Vel_splitter rows(Qt::Vertical, nullptr);
    QSplitterHandle* handle = handleOf(rows, 10, QSize(600, 300));
    ASSERT_EQ(handle->size(), QSize(600, 10));
    const QImage image = renderWidget(handle);
    const QColor grip = Vel_color::getColor(Vel_color::Role::Disabled);
    // gh = 10, gw = 40: rows at y 2 and 7, dots from x 284 every 8 px.
    for (int y : {2, 7}) {
        for (int x : {284, 292, 300, 308, 316})
            EXPECT_EQ(pixelAt(image, x, y), grip) << x << "," << y;
    }
}

TEST(SpinItem, KitPreset)
{
    QWidget parent;
    Vel_spinitem spinner(&parent, true, false);
    EXPECT_EQ(spinner.numberOfLines(), 50);
    EXPECT_EQ(spinner.lineLength(), 10);
    EXPECT_EQ(spinner.lineWidth(), 2);
    EXPECT_EQ(spinner.innerRadius(), 30);
    EXPECT_EQ(spinner.revolutionsPerSecond(), 1.0);
    EXPECT_EQ(spinner.roundness(), 70.0);
    EXPECT_EQ(spinner.minimumTrailOpacity(), 15.0);
    EXPECT_EQ(spinner.trailFadePercentage(), 70.0);
    EXPECT_EQ(spinner.color(), Vel_color::getColor(Vel_color::Role::Accent));
    EXPECT_EQ(spinner.size(), QSize(80, 80));
    auto* timer = spinner.findChild<QTimer*>();
    ASSERT_NE(timer, nullptr);
    // The interval follows from the preset: one revolution a second over 50 lines is 1000 / 50 =
    // 20 ms per step.
    EXPECT_EQ(timer->interval(), 20);

    ThemeGuard dark(Vel_color::dark_theme);
    // The spinner was built before the theme changed, so it is told to fetch the accent colour
    // again.
    spinner.updateColors();
    EXPECT_EQ(spinner.color(), QColor(0x62, 0xa3, 0xdd));

    Vel_spinitem window_spinner(Qt::ApplicationModal, &parent, true, false);
    // The constructor taking a modality makes a separate window even though a parent is given,
    // with the same preset and size.
    EXPECT_TRUE(window_spinner.isWindow());
    EXPECT_EQ(window_spinner.numberOfLines(), 50);
    EXPECT_EQ(window_spinner.size(), QSize(80, 80));
}
