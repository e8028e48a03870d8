/*
 * Tests a waiting spinner whose bars turn on its own QTimer. Starting it shows the widget and runs
 * the timer, each tick advances a counter that wraps at the number of lines, and stopping hides
 * the widget and puts the counter back to 0. Depending on its construction flags, the spinner also
 * centres on its parent and disables it while running. The tests reach the timer as a child object
 * and wait for its signal instead of sleeping, and they check the fading trail twice, as a
 * computed colour and in rendered pixels.
 */
#include "test_helpers.h"

#include "vel_widgets/controls/waitingspinnerwidget.h"

#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// Finds the timer by type, so it relies on the timer being a child of the spinner; without one the
// result is null.
QTimer* timerOf(const WaitingSpinnerWidget& spinner)
{
    return spinner.findChild<QTimer*>();
}

// Waits for the next ticks of the spinner's own timer.
void waitTicks(WaitingSpinnerWidget& spinner, int ticks)
{
    // The spy counts from its creation, so earlier ticks do not matter. A failed assertion below
    // returns from this helper but does not end the calling test.
    QSignalSpy spy(timerOf(spinner), &QTimer::timeout);
    while (spy.count() < ticks)
        ASSERT_TRUE(spy.wait(5000));
}

} // namespace

TEST(WaitingSpinner, Defaults)
{
    QWidget parent;
    WaitingSpinnerWidget spinner(&parent, true, true);
    // Twice the sum of inner radius and line length: 2 * (10 + 10) = 40.
    EXPECT_EQ(spinner.size(), QSize(40, 40));
    EXPECT_EQ(spinner.numberOfLines(), 20);
    EXPECT_EQ(spinner.lineLength(), 10);
    EXPECT_EQ(spinner.lineWidth(), 2);
    EXPECT_EQ(spinner.innerRadius(), 10);
    EXPECT_EQ(spinner.roundness(), 100.0);
    EXPECT_EQ(spinner.minimumTrailOpacity(), 3.141592653589793);
    EXPECT_EQ(spinner.trailFadePercentage(), 80.0);
    EXPECT_EQ(spinner.revolutionsPerSecond(), 1.5707963267948966);
    EXPECT_EQ(spinner.color(), QColor(Qt::black));
    ASSERT_NE(timerOf(spinner), nullptr);
    // One turn passes through every line, so a tick lasts 1000 / (20 * 1.5708) = 31.8 ms, cut to
    // 31.
    EXPECT_EQ(timerOf(spinner)->interval(), 31);
    EXPECT_FALSE(spinner.isSpinning());
    EXPECT_TRUE(spinner.isHidden());
}

TEST(WaitingSpinner, SettersKeepTheirRules)
{
    QWidget parent;
    WaitingSpinnerWidget spinner(&parent, true, true);
    // Roundness is a percentage held within 0 to 100: values outside are moved to the nearer end,
    // not refused.
    spinner.setRoundness(150);
    EXPECT_EQ(spinner.roundness(), 100.0);
    spinner.setRoundness(-5);
    EXPECT_EQ(spinner.roundness(), 0.0);
    spinner.setRoundness(42.5);
    EXPECT_EQ(spinner.roundness(), 42.5);

    spinner.setNumberOfLines(50);
    spinner.setRevolutionsPerSecond(1.0);
    // 1000 ms / (50 lines * 1 turn per second) = 20 ms; the interval must be recomputed when
    // either setting changes.
    EXPECT_EQ(timerOf(spinner)->interval(), 20);

    // The size follows inner radius and line length, never the line width.
    spinner.setLineWidth(8);
    EXPECT_EQ(spinner.size(), QSize(40, 40));
    spinner.setLineLength(15);
    // 2 * (10 + 15) = 50; with the inner radius cut to 5 below, it is 2 * (5 + 15) = 40 again.
    EXPECT_EQ(spinner.size(), QSize(50, 50));
    spinner.setInnerRadius(5);
    EXPECT_EQ(spinner.size(), QSize(40, 40));
}

TEST(WaitingSpinner, NonPositiveLinesOrSpeedAreRefused)
{
    QWidget parent;
    WaitingSpinnerWidget spinner(&parent, true, true);
    for (int lines : {0, -3}) {
        spinner.setNumberOfLines(lines);
        EXPECT_EQ(spinner.numberOfLines(), 20);
    }
    // Zero would leave the interval with a zero divisor. NaN needs its own case because
    // comparisons such as speed <= 0 are false for it.
    for (double speed : {0.0, -1.0, std::nan("")}) {
        spinner.setRevolutionsPerSecond(speed);
        EXPECT_EQ(spinner.revolutionsPerSecond(), 1.5707963267948966);
    }
    EXPECT_EQ(timerOf(spinner)->interval(), 31);
    renderWidget(&spinner);
}

TEST(WaitingSpinner, TrailFadesToTheMinimum)
{
    const QColor black(Qt::black);
    const double minimum = 3.141592653589793;
    // The fade reaches its minimum at distance 17: one step is (1 - 0.0314) / 17 = 0.057, so
    // distance 8 has alpha 0.544.
    const double step = (1.0 - minimum / 100) / 17;
    const struct
    {
        int distance;
        double alpha;
    } cases[] = {
        {0, 1.0},
        {1, 1.0 - step},
        {8, 1.0 - 8 * step},
        {16, 1.0 - 16 * step},
        {17, minimum / 100},
        {18, minimum / 100},
        {19, minimum / 100},
    };
    for (const auto& c : cases) {
        const QColor shade = WaitingSpinnerWidget::lineColor(c.distance, 20, 80.0, minimum, black);
        // QColor keeps alpha as a 16-bit integer, so one unit in 65535 may be lost to rounding.
        EXPECT_NEAR(shade.alphaF(), c.alpha, 1.0 / 65535 + 1e-9) << c.distance;
        EXPECT_EQ(shade.rgb(), black.rgb());
    }
    // A fade that would leave 0 ... 1 stops at its end.
    EXPECT_EQ(WaitingSpinnerWidget::lineColor(5, 10, 100.0, -200.0, black).alphaF(), 0.0);
    // A minimum of 200 percent makes the fade climb from 1.0 towards 2.0, which is capped at 1; in
    // the line above, -200 percent heads for -2.0 and is held at 0.
    EXPECT_EQ(WaitingSpinnerWidget::lineColor(5, 10, 100.0, 200.0, black).alphaF(), 1.0);
}

TEST(WaitingSpinner, StartStopAndTheParent)
{
    QWidget parent;
    parent.resize(200, 100);
    parent.show();
    // With both flags true the spinner centres on its parent and disables it while running; with
    // both false it does neither.
    WaitingSpinnerWidget spinner(&parent, true, true);
    spinner.start();
    EXPECT_TRUE(spinner.isSpinning());
    EXPECT_TRUE(spinner.isVisible());
    EXPECT_FALSE(parent.isEnabled());
    // Centred in the parent: (200 - 40) / 2 = 80 and (100 - 40) / 2 = 30.
    EXPECT_EQ(spinner.pos(), QPoint(80, 30));

    waitTicks(spinner, 2);
    const int counter = spinner.currentCounter();
    EXPECT_GT(counter, 0);
    spinner.start(); // running: the counter goes on
    EXPECT_EQ(spinner.currentCounter(), counter);

    spinner.stop();
    EXPECT_FALSE(spinner.isSpinning());
    EXPECT_TRUE(spinner.isHidden());
    EXPECT_TRUE(parent.isEnabled());
    EXPECT_EQ(spinner.currentCounter(), 0);

    // Stopping again only hides and enables, even a parent disabled by someone else.
    parent.setEnabled(false);
    spinner.stop();
    EXPECT_TRUE(parent.isEnabled());
}

TEST(WaitingSpinner, CounterWrapsAtTheNumberOfLines)
{
    QWidget parent;
    parent.show();
    WaitingSpinnerWidget spinner(&parent, false, false);
    // Three lines make five samples enough to see a wrap, for example 1, 2, 0, 1, 2, and lengthen
    // the tick to about 212 ms, so each wait catches a single tick.
    spinner.setNumberOfLines(3);
    spinner.start();
    QSignalSpy spy(timerOf(spinner), &QTimer::timeout);
    QList<int> seen;
    while (seen.size() < 5) {
        ASSERT_TRUE(spy.wait(5000));
        seen << spinner.currentCounter();
    }
    spinner.stop();
    for (int i = 1; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], (seen[i - 1] + 1) % 3) << i;
}

TEST(WaitingSpinner, WithoutAParentNothingMovesOrIsDisabled)
{
    WaitingSpinnerWidget spinner(nullptr, true, true);
    spinner.move(7, 9);
    spinner.start();
    EXPECT_TRUE(spinner.isSpinning());
    EXPECT_EQ(spinner.pos(), QPoint(7, 9));
    // Drawing is checked as well as starting: neither may move a spinner that has no parent to
    // centre on.
    renderWidget(&spinner);
    EXPECT_EQ(spinner.pos(), QPoint(7, 9));
    EXPECT_TRUE(spinner.isEnabled());
    spinner.stop();
    EXPECT_TRUE(spinner.isEnabled());
}

TEST(WaitingSpinner, NotCentredStaysWhereItIs)
{
    QWidget parent;
    parent.resize(200, 100);
    WaitingSpinnerWidget spinner(&parent, false, false);
    spinner.move(3, 4);
    spinner.start();
    EXPECT_EQ(spinner.pos(), QPoint(3, 4));
    EXPECT_TRUE(parent.isEnabled());
    spinner.stop();
}

TEST(WaitingSpinner, BrightestBarLeadsAndTheTrailFades)
{
    QWidget parent;
    WaitingSpinnerWidget spinner(&parent, false, false);
    const QImage image = renderWidget(&spinner);
    // Black bars over the window background: how dark a bar is tells its alpha.
    const int background = image.pixelColor(20, 20).red();
    // Darkness is measured against the background, so the window colour must be light for black
    // bars to stand out.
    ASSERT_GT(background, 200);
    // Samples the middle of a bar, 15.5 pixels from the centre (20, 20). Image rows grow
    // downwards, so a rising angle runs clockwise: bar 5 is straight below the centre.
    const auto darkness = [&image, background](int bar) {
        const double angle = 2 * M_PI * bar / 20;
        const int x = int(std::floor(20 + 15.5 * std::cos(angle)));
        const int y = int(std::floor(20 + 15.5 * std::sin(angle)));
        int darkest = 255;
        // Takes the darkest of nine pixels, so rounding the position or a smoothed bar edge does
        // not hide the bar.
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx)
                darkest = std::min(darkest, image.pixelColor(x + dx, y + dy).red());
        }
        // Black with alpha a leaves background * (1 - a), so this ratio gives the alpha back: 240
        // darkened to 120 yields 0.5.
        return double(background - darkest) / background;
    };
    // Counter 0: bar 0 points right from the centre at full colour; bars 1 to 3
    // (clockwise next) lie 19 to 17 steps behind, at the minimum alpha.
    EXPECT_LT(image.pixelColor(35, 20).red(), 20);
    EXPECT_NEAR(darkness(1), 0.0314, 0.02);
    EXPECT_NEAR(darkness(3), 0.0314, 0.02);
    EXPECT_GT(darkness(19), 0.6); // one step behind, nearly full
    // At counter 0, bar k lies 20 - k steps behind: bar 19 by 1, bar 10 by 10 and bar 4 by 16,
    // giving alphas of about 0.94, 0.43 and 0.09.
    EXPECT_GT(darkness(19), darkness(10));
    EXPECT_GT(darkness(10), darkness(4));
}
