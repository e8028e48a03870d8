/*
 * Exercises a progress bar through its public setters, its meta-object properties and the pixels
 * it draws. The value tests need no window and read back the integers and text that follow from
 * fractional, reversed or oversized input. The repaint test needs an exposed window, because it
 * counts real paint events, while the drawing test renders the bar into an image and samples
 * colours on either side of the expected edge.
 */
#include "test_helpers.h"

#include "common/event_counter.h"
#include "common/wait_serving_events.h"
#include "vel_widgets/controls/vel_customprogressbar.h"

#include <QEvent>
#include <QMetaObject>
#include <QMetaProperty>
#include <QVariant>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using Vel_widgets::Vel_customprogressbar;

TEST(ProgressBar, StartsThinWithItsDefaults)
{
    Vel_customprogressbar bar(nullptr);
    EXPECT_EQ(bar.height(), 20);
    EXPECT_EQ(bar.minimumHeight(), 20);
    EXPECT_EQ(bar.colorBack(), QColor(212, 214, 204));
    EXPECT_EQ(bar.colorProgress(), QColor(90, 161, 227));
    EXPECT_EQ(bar.colorBorder(), QColor(212, 214, 204));
    EXPECT_EQ(bar.colorText(), QColor(255, 255, 255));
    EXPECT_EQ(bar.format(), "%p%");
    EXPECT_EQ(bar.minimum(), 0);
    EXPECT_EQ(bar.maximum(), 100);
    EXPECT_TRUE(bar.isTextVisible());
    EXPECT_FALSE(bar.isTextCenter());
    EXPECT_FALSE(bar.isIndefinite());
    const QMetaObject* meta = bar.metaObject();
    EXPECT_STREQ(meta->classInfo(meta->indexOfClassInfo("Version")).value(), "1.0.0");
}

TEST(ProgressBar, FractionalValuesAreTruncated)
{
    Vel_customprogressbar bar(nullptr);
    bar.setValue(41.9);
    // The fraction is dropped, not rounded: 41.9 gives 41 here, and below 99.99 gives a maximum of
    // 99 where rounding would give 100.
    EXPECT_EQ(bar.value(), 41);
    EXPECT_EQ(bar.text(), "41%");
    bar.setRange(0.5, 99.99);
    EXPECT_EQ(bar.minimum(), 0);
    EXPECT_EQ(bar.maximum(), 99);
    // Values an int cannot hold are clamped rather than converted.
    bar.setValue(std::nan(""));
    EXPECT_EQ(bar.value(), 0);
    bar.setMaximum(1e20);
    EXPECT_EQ(bar.maximum(), std::numeric_limits<int>::max());
    bar.setMinimum(-1e20);
    EXPECT_EQ(bar.minimum(), std::numeric_limits<int>::min());
}

TEST(ProgressBar, RangeKeepsTheValueInside)
{
    Vel_customprogressbar bar(nullptr);
    bar.setValue(80);
    bar.setRange(60, 10); // given either way round
    EXPECT_EQ(bar.minimum(), 10);
    EXPECT_EQ(bar.maximum(), 60);
    // The old value 80 lies above the new maximum, so it is pulled down to 60; the next range
    // starts above 60 and lifts it to 70.
    EXPECT_EQ(bar.value(), 60);
    bar.setRange(70, 90);
    EXPECT_EQ(bar.value(), 70);
    bar.setRange(5, 5); // an empty range has no percentage to show
    EXPECT_EQ(bar.text(), "");
    bar.setRange(0, 200);
    bar.setValue(50);
    bar.setFormat(QStringLiteral("%v of %m"));
    EXPECT_EQ(bar.text(), "50 of 201");
    // Resetting leaves the format empty; it does not bring back the "%p%" the bar starts with.
    bar.resetFormat();
    EXPECT_TRUE(bar.format().isEmpty());
}

TEST(ProgressBar, ChangesRepaintTheBar)
{
    QWidget window;
    window.resize(200, 40);
    Vel_customprogressbar bar(&window);
    bar.resize(200, 20);
    window.show();
    // A window that is not yet exposed gets no paint events, so counting starts after this.
    ASSERT_TRUE(waitUntilExposed(&window));
    event_counter counter(bar, QEvent::Paint);
    bar.setProperty("colorBack", QColor(Qt::red));
    EXPECT_TRUE(runEventLoopUntil([&] { return counter.count >= 1; }));
    EXPECT_EQ(bar.colorBack(), QColor(Qt::red));
    // Baseline for the second change: the paint caused by the colour must not be taken for the one
    // caused by setValue.
    const int paints = counter.count;
    QMetaObject::invokeMethod(&bar, "setValue", Q_ARG(qreal, 55.0));
    EXPECT_TRUE(runEventLoopUntil([&] { return counter.count > paints; }));
    EXPECT_TRUE(bar.metaObject()->property(bar.metaObject()->indexOfProperty("colorBack")).reset(&bar));
    EXPECT_EQ(bar.colorBack(), QColor(212, 214, 204));
}

TEST(ProgressBar, PaintsTheDoneShareAndTheBusySweep)
{
    Vel_customprogressbar bar(nullptr);
    bar.resize(200, 20);
    bar.setTextVisible(false);
    bar.setValue(50);
    QImage image = renderWidget(&bar, 2.0);
    // Coordinates are in the widget's own 200 by 20 pixels even though the image is rendered with
    // 2.0. Value 50 of 100 fills up to x 100, so x 20 is done and x 180 is not.
    EXPECT_EQ(pixelAt(image, 20, 10), QColor(90, 161, 227));
    EXPECT_EQ(pixelAt(image, 180, 10), QColor(212, 214, 204));

    bar.setIndefinite(true);
    EXPECT_TRUE(bar.isIndefinite());
    image = renderWidget(&bar);
    EXPECT_EQ(pixelAt(image, 20, 10), QColor(90, 161, 227)); // the sweep starts at the left
    EXPECT_EQ(pixelAt(image, 120, 10), QColor(212, 214, 204));
    bar.setIndefinite(false);
    // Until the busy loop has ended.
    EXPECT_TRUE(test_wait::until_serving_events([&] { return !bar.isIndefinite(); }));
}
