/*
 * Verifies how a scroll bar draws its strip and handle at rest, while hovered, at both ends of its
 * travel and in both orientations. The fixture applies the theme given as the test parameter
 * before it builds the widgets, so every test here runs once in the light and once in the dark
 * theme. Hover is tested by sending enter and leave events and then moving the animation group's
 * clock by hand, which keeps the results independent of real time.
 */
#include "test_helpers.h"

#include "vel_widgets/controls/vel_scrollbar.h"
#include "vel_widgets/theme/vel_color.h"

#include <QApplication>
#include <QParallelAnimationGroup>
#include <QTest>
#include <gtest/gtest.h>

using namespace Vel_widgets;

namespace {

// The handle colour at an alpha laid over the strip, as the painter blends it.
QColor handleOverStrip(int alpha)
{
    const QColor handle = Vel_color::getColor(Vel_color::Role::IconHover);
    const QColor strip = Vel_color::getColor(Vel_color::Role::Track);
    // Integer source-over blending: alpha 255 gives the top colour and 0 the bottom. With alpha
    // 127, top 100 and bottom 200 give (12700 + 25600) / 255 = 150.
    const auto mix = [alpha](int top, int bottom) { return (top * alpha + bottom * (255 - alpha)) / 255; };
    return QColor(mix(handle.red(), strip.red()), mix(handle.green(), strip.green()),
                  mix(handle.blue(), strip.blue()));
}

bool closeTo(const QColor& a, const QColor& b)
{
    // Two steps per channel are allowed because the painter may round a blend differently from the
    // integer division in handleOverStrip.
    return qAbs(a.red() - b.red()) <= 2 && qAbs(a.green() - b.green()) <= 2 &&
           qAbs(a.blue() - b.blue()) <= 2 && qAbs(a.alpha() - b.alpha()) <= 2;
}

class ScrollBarTest : public ::testing::TestWithParam<int>
{
protected:
    ScrollBarTest() : guard(GetParam())
    {
        window.resize(100, 300);
        bar = new Vel_scrollbar(&window);
        bar->setGeometry(0, 0, 16, 200);
        bar->setRange(0, 100);
        bar->setPageStep(25);
        window.show();
    }

    // Columns of the widget that show any paint at row y.
    QList<int> paintedColumns(const QImage& image, int y) const
    {
        QList<int> columns;
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y).alpha() != 0)
                columns << x;
        }
        return columns;
    }

    // Declared before the window, so the theme is in force when the widgets are built and the
    // guard is destroyed after them.
    ThemeGuard guard;
    QWidget window;
    // Owned by the window as its child; the fixture does not delete it.
    Vel_scrollbar* bar;
};

} // namespace

TEST_P(ScrollBarTest, AtRestAThinStripWithAHalfTransparentHandle)
{
    EXPECT_EQ(bar->getThickness(), 5.0f);
    EXPECT_EQ(bar->getAlpha(), 127);
    const QImage image = renderWidget(bar);
    // The strip hugs the right edge: 5 of the 16 columns, 11 to 15. The rest of the widget stays
    // fully transparent.
    EXPECT_EQ(paintedColumns(image, 100), (QList<int>{11, 12, 13, 14, 15}));
    // Value 0: the handle is at the top, the strip below it.
    EXPECT_EQ(pixelAt(image, 13, 190), Vel_color::getColor(Vel_color::Role::Track));
    EXPECT_TRUE(closeTo(pixelAt(image, 13, 20), handleOverStrip(127)))
        << pixelAt(image, 13, 20).name().toStdString() << " vs " << handleOverStrip(127).name().toStdString();
}

TEST_P(ScrollBarTest, EnteringWidensTheStripAndMakesTheHandleOpaque)
{
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(bar, &enter);
    auto* group = bar->findChild<QParallelAnimationGroup*>();
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->state(), QAbstractAnimation::Running);
    // Setting the time drives the running group directly, so the test need not wait. At 50 the
    // thickness must lie between 5 and 10, and at 100 it must have arrived.
    group->setCurrentTime(50);
    EXPECT_GT(bar->getThickness(), 5.0f);
    EXPECT_LT(bar->getThickness(), 10.0f);
    group->setCurrentTime(100);
    EXPECT_EQ(bar->getThickness(), 10.0f);
    EXPECT_EQ(bar->getAlpha(), 255);

    const QImage image = renderWidget(bar);
    EXPECT_EQ(paintedColumns(image, 100), (QList<int>{6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
    EXPECT_EQ(pixelAt(image, 10, 20), Vel_color::getColor(Vel_color::Role::IconHover));

    // Leaving halfway back reverses from where the animation stands.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(bar, &leave);
    group->setCurrentTime(50);
    EXPECT_GT(bar->getAlpha(), 127);
    EXPECT_LT(bar->getAlpha(), 255);
    // Time 100 is now the resting state, so leaving runs the group forward towards the resting
    // values; played backwards, the same time would show the wide strip.
    group->setCurrentTime(100);
    EXPECT_EQ(bar->getThickness(), 5.0f);
    EXPECT_EQ(bar->getAlpha(), 127);
}

TEST_P(ScrollBarTest, EmptyRangePaintsNothing)
{
    bar->setRange(0, 0);
    const QImage image = renderWidget(bar);
    // With minimum equal to maximum there is nothing to scroll, and the strip disappears along
    // with the handle.
    EXPECT_TRUE(inkBounds(image, Qt::transparent).isNull());
}

TEST_P(ScrollBarTest, HandleTravelsToTheEnd)
{
    bar->setValue(100);
    QImage image = renderWidget(bar);
    const QColor strip = Vel_color::getColor(Vel_color::Role::Track);
    // Handle length 40 of 200 (page 25 of range 100 + 25): from 160 to the end.
    EXPECT_EQ(pixelAt(image, 13, 159), strip);
    EXPECT_NE(pixelAt(image, 13, 161), strip);
    EXPECT_NE(pixelAt(image, 13, 198), strip);

    bar->setValue(0);
    image = renderWidget(bar);
    // At value 0 the 40 pixel handle covers 0 to 39, so 38 is still handle and 41 is strip. The
    // pixel next to each edge is not sampled.
    EXPECT_NE(pixelAt(image, 13, 1), strip);
    EXPECT_NE(pixelAt(image, 13, 38), strip);
    EXPECT_EQ(pixelAt(image, 13, 41), strip);
}

TEST_P(ScrollBarTest, HorizontalBarPaintsAlongTheBottom)
{
    bar->setOrientation(Qt::Horizontal);
    bar->setGeometry(0, 0, 200, 16);
    bar->setValue(100);
    const QImage image = renderWidget(bar);
    const QRect ink = inkBounds(image, Qt::transparent);
    // Same picture turned: full length, and the lowest 5 of 16 rows, 11 to 15.
    EXPECT_EQ(ink, QRect(0, 11, 200, 5));
    EXPECT_EQ(pixelAt(image, 159, 13), Vel_color::getColor(Vel_color::Role::Track));
    EXPECT_NE(pixelAt(image, 161, 13), Vel_color::getColor(Vel_color::Role::Track));
}

TEST_P(ScrollBarTest, WheelActivatesTheWindowAndScrolls)
{
    QWidget other;
    other.show();
    other.activateWindow();
    // The bar's window must have lost activation first, or the check after the wheel would pass
    // without the wheel doing anything.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &other; }, 5000));
    turnWheel(bar, QPoint(8, 100), -120);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &window; }, 5000));
    EXPECT_GT(bar->value(), 0);
}

INSTANTIATE_TEST_SUITE_P(BothThemes, ScrollBarTest,
                         ::testing::Values(Vel_color::light_theme, Vel_color::dark_theme));
