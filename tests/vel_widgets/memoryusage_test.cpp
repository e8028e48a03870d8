/*
 * Checks a bar that shows named sections as coloured shares of a range, with the unused rest in
 * grey. The fixture builds a 200 by 24 bar with two sections at 0%; tests then set values or
 * percentages and look at the stored share, the painted columns or the tool tip. A value set with
 * false as last argument counts at once, while one set with true waits for startAnimate(). Tests
 * that depend on live painting show the window and wait for it first, since repaint() does nothing
 * on a hidden widget.
 */
#include "test_helpers.h"

#include "vel_widgets/custom/velmemoryusage.h"

#include <QCursor>
#include <QMouseEvent>
#include <gtest/gtest.h>

namespace {

// All three differ from the black outline and the white the pictures are drawn on, so one pixel
// tells which part it belongs to.
const QColor cap_colour(185, 224, 165);
const QColor gen_colour(248, 206, 204);
const QColor grey(153, 153, 153);

class MemoryBarTest : public ::testing::Test
{
protected:
    MemoryBarTest()
    {
        // The window is taller than the bar, which leaves room for a pointer position below the
        // bar but still in the window. It is not shown here; a test that needs that does it
        // itself.
        window.setGeometry(100, 100, 260, 60);
        bar = new VelMemoryUsage(&window);
        bar->setGeometry(10, 10, 200, 24);
        bar->addSection(QStringLiteral("cap"), QStringLiteral("Capture period"), cap_colour);
        bar->addSection(QStringLiteral("gen"), QStringLiteral("Generator period"), gen_colour);
    }

    // An unknown key also reads as 0, so 0 alone does not prove that the section exists.
    int percent(const char* key) const { return bar->getSectionPercent(QString::fromLatin1(key)); }

    // Colours of the bar's row 3, which no label reaches.
    QColor at(const QImage& image, int x) const { return pixelAt(image, x, 3); }

    QWidget window;
    // Owned by window as its child, so the fixture does not delete it.
    VelMemoryUsage* bar = nullptr;
};

} // namespace

TEST_F(MemoryBarTest, SectionsShareTheBarLeftToRight)
{
    EXPECT_EQ(bar->height(), 24);
    EXPECT_EQ(bar->minimumWidth(), 54);
    ASSERT_TRUE(bar->setSectionValue(QStringLiteral("cap"), 25, false));
    ASSERT_TRUE(bar->setSectionValue(QStringLiteral("gen"), 50, false));
    const QImage image = renderWidget(bar, 2.0, Qt::white);
    EXPECT_EQ(bar->getBarRect(), QRect(QPoint(2, 2), QPoint(197, 21)));
    // The outline takes columns 2 and 197, leaving 194 for the parts. 25% of that is 48.5 and 50%
    // is 97; the samples on both sides of each boundary expect cap up to 50, gen from 51 to 149
    // and grey from 150.
    EXPECT_EQ(at(image, 3), cap_colour);
    EXPECT_EQ(at(image, 50), cap_colour);
    EXPECT_EQ(at(image, 51), gen_colour); // the boundary column goes to the next part
    EXPECT_EQ(at(image, 149), gen_colour);
    EXPECT_EQ(at(image, 150), grey);
    EXPECT_EQ(at(image, 196), grey);
    EXPECT_EQ(pixelAt(image, 2, 2), QColor(Qt::black)); // the outline
    EXPECT_EQ(pixelAt(image, 197, 21), QColor(Qt::black));
    // Labels: dark text inside each part, the rest's 25% included.
    const struct
    {
        QRect area;
        QColor part;
    } labels[] = {{QRect(10, 6, 35, 12), cap_colour},
                  {QRect(60, 6, 80, 12), gen_colour},
                  {QRect(155, 6, 35, 12), grey}};
    for (const auto& label : labels)
        EXPECT_EQ(textColour(image, label.area, label.part, {Qt::black, Qt::white}).name().toStdString(),
                  "#000000")
            << label.area.x();
}

TEST_F(MemoryBarTest, ValuesBecomeSharesOfTheRange)
{
    // Shares are rounded, not cut off: 1 of 3 is 33.3 and gives 33, 2 of 3 is 66.7 and gives 67.
    bar->setRange(0, 3);
    bar->setSectionValue(QStringLiteral("cap"), 1, false);
    EXPECT_EQ(percent("cap"), 33);
    bar->setSectionValue(QStringLiteral("cap"), 2, false);
    EXPECT_EQ(percent("cap"), 67);

    // The share is of the range, not of its upper end.
    bar->setRange(1000, 2000);
    // (1500 - 1000) / (2000 - 1000) is 50%; measured against the upper end alone it would be 75%.
    bar->setSectionValue(QStringLiteral("gen"), 1500, false);
    EXPECT_EQ(percent("gen"), 50);
    bar->setSectionValue(QStringLiteral("gen"), 1000, false);
    EXPECT_EQ(percent("gen"), 0);

    // An empty range has no shares.
    bar->setRange(5, 5);
    EXPECT_FALSE(bar->setSectionValue(QStringLiteral("gen"), 5, false));
    EXPECT_EQ(percent("gen"), 0);
}

TEST_F(MemoryBarTest, RefusesUnknownKeysAndValuesOutsideTheRange)
{
    EXPECT_FALSE(bar->addSection(QStringLiteral("cap"), QStringLiteral("Other"), Qt::blue));
    // A known share to start from, so the check for 40 below shows that none of the refused calls
    // changed it.
    bar->setSectionPercent(QStringLiteral("cap"), 40, false);
    EXPECT_FALSE(bar->setSectionValue(QStringLiteral("nope"), 10, false));
    EXPECT_FALSE(bar->setSectionValue(QStringLiteral("cap"), 101, false));
    EXPECT_FALSE(bar->setSectionValue(QStringLiteral("cap"), -1, false));
    EXPECT_FALSE(bar->setSectionPercent(QStringLiteral("nope"), 10, false));
    EXPECT_FALSE(bar->setSectionText(QStringLiteral("nope"), "x"));
    EXPECT_FALSE(bar->setSectionValueText(QStringLiteral("nope"), "x"));
    EXPECT_EQ(bar->getSectionPercent(QStringLiteral("nope")), 0);
    EXPECT_EQ(percent("cap"), 40);

    // Unlike setSectionValue(), which refuses what is out of range, setSectionPercent() brings it
    // to the nearest limit: 120 becomes 100 and -3 becomes 0.
    bar->setSectionPercent(QStringLiteral("cap"), 120, false);
    EXPECT_EQ(percent("cap"), 100);
    bar->setSectionPercent(QStringLiteral("cap"), -3, false);
    EXPECT_EQ(percent("cap"), 0);
}

TEST_F(MemoryBarTest, EmptyBarShowsNoText)
{
    const QImage image = renderWidget(bar, 1.0, Qt::white);
    const QRect inside = bar->getBarRect().adjusted(1, 1, -1, -1);
    // Covers every pixel within the outline, 194 by 18. The assertion ends the test at the first
    // wrong one instead of reporting thousands.
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            ASSERT_EQ(pixelAt(image, x, y), grey) << x << "," << y;
    }
}

TEST_F(MemoryBarTest, NarrowSectionKeepsItsColourButNotItsLabel)
{
    // 2% of 194 columns is about 4 pixels, too narrow for a label.
    bar->setSectionPercent(QStringLiteral("cap"), 2, false);
    bar->setUnusedText(QStringLiteral("free"));
    const QImage image = renderWidget(bar, 1.0, Qt::white);
    EXPECT_EQ(at(image, 3), cap_colour);
    // The area starts inside the black outline, which would otherwise count as label text.
    EXPECT_FALSE(containsColor(image, Qt::black, QRect(3, 4, 3, 16)));
    EXPECT_TRUE(containsColor(image, Qt::black, QRect(60, 6, 100, 12)));
}

TEST_F(MemoryBarTest, ToolTipNamesThePartUnderThePointer)
{
    bar->setSectionValue(QStringLiteral("cap"), 25, false);
    bar->setSectionValue(QStringLiteral("gen"), 50, false);
    window.show();
    ASSERT_TRUE(waitUntilExposed(&window));
    // Positions are in the bar's coordinates, and the order matters: the third case leaves
    // "Unused" behind, so the last one, below the 24 pixel high bar, shows that the tip is emptied
    // again.
    const struct
    {
        QPoint pos;
        const char* tip;
    } cases[] = {
        {QPoint(20, 12), "Capture period"},
        {QPoint(100, 12), "Generator period"},
        {QPoint(180, 12), "Unused"},
        {QPoint(100, 40), ""},
    };
    for (const auto& c : cases) {
        QCursor::setPos(bar->mapToGlobal(c.pos));
        bar->repaint();
        EXPECT_EQ(bar->toolTip().toStdString(), c.tip) << c.pos.x() << "," << c.pos.y();
    }
}

TEST_F(MemoryBarTest, TextsReplaceNamesAndPercentages)
{
    EXPECT_TRUE(bar->setSectionText(QStringLiteral("cap"), QStringLiteral("Capture")));
    EXPECT_TRUE(bar->setSectionValueText(QStringLiteral("cap"), QStringLiteral("1 GB")));
    // Makes the section reach past x 20, where the pointer is put.
    bar->setSectionPercent(QStringLiteral("cap"), 60, false);
    window.show();
    ASSERT_TRUE(waitUntilExposed(&window));
    QCursor::setPos(bar->mapToGlobal(QPoint(20, 12)));
    bar->repaint();
    EXPECT_EQ(bar->toolTip(), "Capture");
}

TEST_F(MemoryBarTest, HiddenBarJumpsToItsTargets)
{
    bar->setSectionValue(QStringLiteral("cap"), 30, true);
    EXPECT_EQ(percent("cap"), 0);
    // Has to exist before startAnimate(), whose debug line is checked at the end.
    LogCapture log;
    // The window was never shown, so there are no frames to play and the waiting value is stored
    // at once.
    bar->startAnimate();
    EXPECT_FALSE(bar->isAnimating());
    EXPECT_EQ(percent("cap"), 30);
    EXPECT_TRUE(log.debugLines().contains("VISIBLE REGION true"));
}

TEST_F(MemoryBarTest, ShownBarEasesToItsTargetsInEightFrames)
{
    window.show();
    ASSERT_TRUE(waitUntilExposed(&window));
    // Set only after the window is exposed, so that its first paints do not use up frames.
    bar->setSectionValue(QStringLiteral("cap"), 80, true);
    bar->startAnimate();
    ASSERT_TRUE(bar->isAnimating());
    // Each repaint() paints at once and plays one frame. After eight the bar still counts as
    // animating; the ninth, below, stores the target and ends it.
    for (int frame = 1; frame <= 8; ++frame) {
        bar->repaint();
        EXPECT_TRUE(bar->isAnimating()) << "frame " << frame;
    }
    EXPECT_EQ(percent("cap"), 0); // shown animated, not yet stored
    bar->repaint();
    EXPECT_FALSE(bar->isAnimating());
    EXPECT_EQ(percent("cap"), 80);
}

TEST_F(MemoryBarTest, ClickedOnlyForTheLeftButtonAlone)
{
    int clicks = 0;
    QObject::connect(bar, &VelMemoryUsage::clicked, [&] { ++clicks; });
    pressMouse(bar, QPoint(20, 12));
    pressMouse(bar, QPoint(20, 12), Qt::RightButton);
    EXPECT_EQ(clicks, 1);
}

TEST_F(MemoryBarTest, ClearDropsSectionsAndRange)
{
    bar->setRange(0, 1000);
    bar->clear();
    EXPECT_TRUE(bar->addSection(QStringLiteral("cap"), QString(), cap_colour));
    // 500 would fit the range 0 to 1000 set above. Its refusal, and 50 giving 50%, show that
    // clear() went back to 0 to 100.
    EXPECT_FALSE(bar->setSectionValue(QStringLiteral("cap"), 500, false));
    EXPECT_TRUE(bar->setSectionValue(QStringLiteral("cap"), 50, false));
    EXPECT_EQ(percent("cap"), 50);
}
