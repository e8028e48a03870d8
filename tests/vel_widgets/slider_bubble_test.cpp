/*
 * Tests two popup bubbles that pair a slider with a list of text labels, one for frequencies and
 * one for sample counts. A scale is loaded with its largest label first, while slider position 0
 * stands for the last label, so list index and position run in opposite directions. Values set by
 * code, wheel turns, clicks or the slider itself then change the position, and each fixture
 * records what the bubble reports, so the tests can compare exact sequences, repeats included. The
 * label conversions are static and are checked from tables without building a widget.
 */
#include "test_helpers.h"

#include "vel_widgets/bubbles/vel_bubbleslider.h"
#include "vel_widgets/bubbles/vel_bubbleslider_sample.h"
#include "vel_widgets/controls/vel_slider.h"
#include "vel_widgets/theme/vel_color.h"

#include <QApplication>
#include <QGraphicsEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <gtest/gtest.h>

#include <limits>

using namespace Vel_widgets;

namespace {

// With twelve labels, list index i sits at slider position 11 - i: "50 MHz" at index 2 is position
// 9, and "10 kHz" at index 11 is position 0.
const QStringList frequency_scale = {"200 MHz", "100 MHz", "50 MHz",  "25 MHz",  "10 MHz", "5 MHz",
                                     "1 MHz",   "500 kHz", "250 kHz", "100 kHz", "50 kHz", "10 kHz"};

// The sixteen labels with a duration at 200 MHz, largest first.
const QStringList sample_scale = {"2T", "1T", "400G", "200G", "100G", "40G",  "20G", "10G",
                                  "4G", "2G", "1G",   "400M", "200M", "100M", "40M", "20M"};

// GoogleTest builds a new fixture for each test, so a test starts with a bubble that has no scale
// and with an empty record.
class FrequencyBubbleTest : public ::testing::Test
{
protected:
    FrequencyBubbleTest() : bubble(&anchor)
    {
        // Connected before a scale is loaded, so values sent from inside setValues are recorded as
        // well.
        QObject::connect(&bubble, &Vel_bubbleslider::valueApply, [this](int value) { applied << value; });
    }

    // Declared before the bubble because members are built in this order: the anchor must exist
    // when its address is passed on, and it is destroyed after the bubble.
    QWidget anchor;
    Vel_bubbleslider bubble;
    QList<int> applied;
};

// Same arrangement with a 64-bit record: "2T" is 2000000000000, far above the int limit of
// 2147483647.
class SampleBubbleTest : public ::testing::Test
{
protected:
    SampleBubbleTest() : bubble(&anchor)
    {
        QObject::connect(&bubble, &Vel_bubbleslider_sample::valueApply,
                         [this](qlonglong value) { applied << value; });
    }

    QWidget anchor;
    Vel_bubbleslider_sample bubble;
    QList<qlonglong> applied;
};

} // namespace

TEST_F(FrequencyBubbleTest, BottomLabelIsPositionZero)
{
    EXPECT_EQ(bubble.getCurrentText(), "");
    EXPECT_EQ(bubble.width(), 220);
    bubble.setValues(frequency_scale);
    EXPECT_EQ(bubble.count(), 12);
    EXPECT_EQ(bubble.getCurrentIndex(), 0);
    EXPECT_EQ(bubble.getCurrentText(), "10 kHz");
    EXPECT_EQ(bubble.sliderWidget()->maximum(), 11);
    EXPECT_TRUE(applied.isEmpty()); // the slider already stood at 0
}

TEST_F(FrequencyBubbleTest, ExactFrequencySelectsItsLabel)
{
    bubble.setValues(frequency_scale);
    bubble.setCurrentValue(50000000);
    // "50 MHz" is list index 2 of 12, so its position is 11 - 2 = 9.
    EXPECT_EQ(bubble.getCurrentIndex(), 9);
    EXPECT_EQ(bubble.getCurrentText(), "50 MHz");
    // Once from the slider's move, once from the explicit apply.
    EXPECT_EQ(applied, (QList<int>{50000000, 50000000}));
    // The resolution is the period of the selected frequency: 1 / 50 MHz = 20 ns.
    EXPECT_EQ(bubble.getResolutionText(), "Resolution: 20 ns");

    applied.clear();
    // Asking for the value already selected neither moves the slider nor applies again, so both
    // reports are absent.
    bubble.setCurrentValue(50000000);
    EXPECT_TRUE(applied.isEmpty());
}

TEST_F(FrequencyBubbleTest, UnknownFrequencyFallsBackToTheBottom)
{
    bubble.setValues(frequency_scale);
    bubble.setCurrentValue(30000000); // already at the bottom: nothing to report
    EXPECT_TRUE(applied.isEmpty());
    // Moves away from the bottom first; without this the second unknown value would again change
    // nothing and the fallback would go unseen.
    bubble.setCurrentValue(200000000);
    applied.clear();
    bubble.setCurrentValue(30000000);
    EXPECT_EQ(bubble.getCurrentIndex(), 0);
    // Position 11 drops to 0, and the value reported twice is that of the label chosen, 10 kHz,
    // not the 30 MHz asked for.
    EXPECT_EQ(applied, (QList<int>{10000, 10000}));
}

// The bubble is a popup: the pointer passes over it on its way, and while it
// is open, turns outside it come to it too. The wheel moves the slider only
// once a click on the scale has chosen it, one position per turn, up to the top.
TEST_F(FrequencyBubbleTest, WheelMovesTheSliderOnceAClickHasChosenIt)
{
    bubble.setValues(frequency_scale);
    bubble.setCurrentValue(100000000);
    applied.clear();
    bubble.show();
    // 120 is the angle delta of one wheel notch. Without a chosen slider the position stays at 10,
    // which is "100 MHz".
    turnWheel(&bubble, QPoint(100, 20), 120);
    EXPECT_EQ(bubble.getCurrentIndex(), 10);
    EXPECT_TRUE(applied.isEmpty());

    QLabel* label = bubble.label(1); // "100 MHz", already selected
    setHovered(label, true);
    // The click hits the label that is already selected, so it reports nothing; its effect here is
    // to give the slider the focus that the wheel needs.
    pressMouse(&bubble, label->mapTo(&bubble, label->rect().center()));
    setHovered(label, false);
    EXPECT_TRUE(bubble.sliderWidget()->hasFocus());
    EXPECT_TRUE(applied.isEmpty());

    turnWheel(&bubble, QPoint(100, 20), 120);
    EXPECT_EQ(bubble.getCurrentIndex(), 11);
    // A wheel step reports its value once, unlike setCurrentValue, which adds its own apply to the
    // slider's report.
    EXPECT_EQ(applied, QList<int>{200000000});
    turnWheel(&bubble, QPoint(100, 20), 120);
    EXPECT_EQ(bubble.getCurrentIndex(), 11);
    turnWheel(&bubble, QPoint(-50, 20), -120); // outside the bubble
    EXPECT_EQ(bubble.getCurrentIndex(), 11);
    turnWheel(&bubble, QPoint(100, 20), -120);
    EXPECT_EQ(bubble.getCurrentIndex(), 10);
    EXPECT_EQ(applied, (QList<int>{200000000, 100000000}));
    bubble.hide();
}

TEST_F(FrequencyBubbleTest, LeftClickOnALabelSelectsIt)
{
    bubble.setValues(frequency_scale);
    QLabel* label = bubble.label(2); // "50 MHz"
    // The presses below go to the bubble at a fixed point that is not worked out from the label;
    // the hover state set here is what names "50 MHz".
    setHovered(label, true);
    pressMouse(&bubble, QPoint(100, 20), Qt::RightButton);
    EXPECT_TRUE(applied.isEmpty());
    pressMouse(&bubble, QPoint(100, 20));
    EXPECT_EQ(bubble.getCurrentText(), "50 MHz");
    EXPECT_EQ(applied, QList<int>{50000000});
    pressMouse(&bubble, QPoint(100, 20));
    EXPECT_EQ(applied, QList<int>{50000000});
    setHovered(label, false);
}

TEST_F(FrequencyBubbleTest, SelectedAndHoveredLabelsAreHighlighted)
{
    bubble.setValues(frequency_scale);
    bubble.setCurrentValue(100000000);
    setHovered(bubble.label(5), true);
    bubble.graphicsEffect()->setEnabled(false); // render() skips a window's effect
    renderWidget(&bubble);
    const QString accent =
        QStringLiteral("color: %1;").arg(Vel_color::getColor(Vel_color::Role::Accent).name());
    const QString text = QStringLiteral("color: %1;").arg(Vel_color::getColor(Vel_color::Role::Text).name());
    for (int i = 0; i < bubble.count(); ++i) {
        // Label 1 is lit because 100 MHz is selected, label 5 because it is hovered. Both states
        // share the accent colour.
        const bool lit = i == 1 || i == 5;
        EXPECT_EQ(bubble.label(i)->styleSheet(), lit ? accent : text) << "label " << i;
    }
    setHovered(bubble.label(5), false);

    ThemeGuard dark(Vel_color::dark_theme);
    bubble.updateColors();
    EXPECT_TRUE(bubble.sliderWidget()->styleSheet().contains("#404040"));
}

TEST_F(FrequencyBubbleTest, NewScaleRelabelsTheLabelsItHolds)
{
    bubble.setValues(frequency_scale);
    bubble.setCurrentValue(100000000);
    const QList<QLabel*> held = bubble.findChildren<QLabel*>();
    ASSERT_EQ(held.size(), frequency_scale.size());
    // A QPointer turns null when its object is deleted, so the comparison below also fails if the
    // label was replaced by a new one.
    QPointer<QLabel> first = bubble.label(0);
    applied.clear();
    // The slider enters at position 10, but two labels allow only 0 and 1. It is cut to 1, which
    // reports 25 MHz, and then reset to 0, which reports 10 MHz.
    bubble.setValues({"25 MHz", "10 MHz"});
    // Nothing created or destroyed: the first labels show the new scale,
    // the others are hidden.
    EXPECT_EQ(bubble.findChildren<QLabel*>(), held);
    EXPECT_EQ(bubble.label(0), first.data());
    EXPECT_EQ(bubble.count(), 2);
    EXPECT_EQ(bubble.label(0)->text(), "25 MHz");
    EXPECT_EQ(bubble.label(1)->text(), "10 MHz");
    // Labels past the end of the present scale are not handed out, although their hidden widgets
    // still exist.
    EXPECT_EQ(bubble.label(2), nullptr);
    int hidden = 0;
    for (QLabel* label : held)
        hidden += label->isHidden() ? 1 : 0;
    EXPECT_EQ(hidden, frequency_scale.size() - 2);
    // The slider stood above the new top: moved there first, then to the bottom.
    EXPECT_EQ(applied, (QList<int>{25000000, 10000000}));
    EXPECT_EQ(bubble.getCurrentText(), "10 MHz");

    // Back to the long scale: the same labels, all shown again.
    bubble.setValues(frequency_scale);
    EXPECT_EQ(bubble.findChildren<QLabel*>(), held);
    EXPECT_EQ(bubble.count(), frequency_scale.size());
    for (int i = 0; i < bubble.count(); ++i) {
        EXPECT_FALSE(bubble.label(i)->isHidden()) << i;
        EXPECT_EQ(bubble.label(i)->text(), frequency_scale[i]);
    }
    // Position 11 must be reachable again, so the slider's maximum has to grow back from 1 along
    // with the labels.
    bubble.setCurrentValue(200000000);
    EXPECT_EQ(bubble.getCurrentText(), "200 MHz");
}

TEST_F(FrequencyBubbleTest, LabelsOutsideTheTableAndOutsideIntRange)
{
    bubble.setValues({"2.5 GHz", "3 MHz"});
    EXPECT_EQ(bubble.getCurrentText(), "3 MHz");
    bubble.onButtonOK();
    EXPECT_EQ(applied, QList<int>{0}); // shown, but worth nothing
    EXPECT_EQ(bubble.getResolutionText(), "Resolution: ");
    applied.clear();
    // 2500000000 is above 2147483647, the largest int, so the move must send no value rather than
    // a wrapped one.
    bubble.sliderWidget()->setValue(1); // 2.5 GHz does not fit an int: not applied
    EXPECT_EQ(bubble.getCurrentText(), "2.5 GHz");
    EXPECT_TRUE(applied.isEmpty());
    // The period comes from the label's text, so it is available even when the value cannot be
    // sent: 1 / 2.5 GHz = 400 ps.
    EXPECT_EQ(bubble.getResolutionText(), "Resolution: 400 ps");
}

TEST_F(FrequencyBubbleTest, EmptyScaleReportsNothing)
{
    bubble.setValues({});
    EXPECT_EQ(bubble.getCurrentText(), "");
    EXPECT_EQ(bubble.getResolutionText(), "Resolution: ");
    bubble.onButtonOK();
    // With no labels there is no bottom entry to fall back to, so the request changes nothing.
    bubble.setCurrentValue(1000);
    EXPECT_TRUE(applied.isEmpty());
    EXPECT_EQ(bubble.getCurrentIndex(), 0);
}

// Conversion goes by exact label, case included: "3 MHz" and "50 mhz" read like frequencies but
// give 0 and an empty period.
TEST(SliderScales, FrequencyAndPeriodTables)
{
    const struct
    {
        const char* label;
        qint64 hertz;
        QString period;
    } cases[] = {
        {"200 GHz", 200000000000, "5 ps"},
        {"2.5 GHz", 2500000000, "400 ps"},
        {"300 MHz", 300000000, "3.33 ns"},
        {"1 MHz", 1000000, QString::fromUtf8("1 \u00b5s")},
        {"1.25 kHz", 1250, QString::fromUtf8("800 \u00b5s")},
        {"3 MHz", 0, ""},
        {"50 mhz", 0, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Vel_bubbleslider::getFrequency(c.label), c.hertz) << c.label;
        EXPECT_EQ(Vel_bubbleslider::getPeriodText(c.label), c.period) << c.label;
    }
    const struct
    {
        const char* label;
        qint64 samples;
        // Durations for the fast and the slow clock. 100M samples take 500ms at 200 MHz and 1s at
        // 100 MHz; a label may have a duration for one clock and an empty text for the other.
        const char* fast;
        const char* slow;
    } counts[] = {
        {"2T", 2000000000000, "10000s", ""},
        {"500G", 500000000000, "", "5000s"},
        {"100M", 100000000, "500ms", "1s"},
        {"10M", 10000000, "", "100ms"},
        {"30M", 0, "", ""},
    };
    for (const auto& c : counts) {
        EXPECT_EQ(Vel_bubbleslider_sample::getSampleCount(c.label), c.samples) << c.label;
        EXPECT_EQ(Vel_bubbleslider_sample::getDurationText(c.label, true), c.fast) << c.label;
        EXPECT_EQ(Vel_bubbleslider_sample::getDurationText(c.label, false), c.slow) << c.label;
    }
}

TEST_F(SampleBubbleTest, SmallestLabelWithinTheToleranceIsChosen)
{
    bubble.setValues(sample_scale);
    // The tolerance is 16384 samples: 20016384 exceeds 20M by exactly that and still fits, while
    // one sample more moves on to 40M.
    bubble.setCurrentValue(20016384);
    EXPECT_EQ(bubble.getCurrentText(), "20M");
    EXPECT_TRUE(applied.isEmpty()); // 20M already stood selected
    bubble.setCurrentValue(20016385);
    EXPECT_EQ(bubble.getCurrentText(), "40M");
    EXPECT_EQ(applied, (QList<qlonglong>{40000000, 40000000}));
    EXPECT_EQ(bubble.getCurrentValue(), 40000000);
}

TEST_F(SampleBubbleTest, RequestsAboveEveryLabelTakeTheTop)
{
    bubble.setValues({"1G", "500M", "200M", "100M"});
    bubble.setCurrentValue(200010000);
    EXPECT_EQ(bubble.getCurrentText(), "200M");
    // Beyond the tolerance the choice goes upwards, not to the nearest label: 200M is closer to
    // 300M, yet 500M is taken.
    bubble.setCurrentValue(300000000);
    EXPECT_EQ(bubble.getCurrentText(), "500M");
    bubble.setCurrentValue(5000000000);
    EXPECT_EQ(bubble.getCurrentText(), "1G");
    // The lowest 64-bit number would overflow if the tolerance were subtracted from it; the
    // expected result is simply the smallest label.
    bubble.setCurrentValue(std::numeric_limits<qint64>::min());
    EXPECT_EQ(bubble.getCurrentText(), "100M");
}

TEST_F(SampleBubbleTest, DurationTextFollowsTheClock)
{
    bubble.setValues(sample_scale);
    bubble.setCurrentValue(100000000);
    EXPECT_EQ(bubble.getValueText(true), "500ms");
    EXPECT_EQ(bubble.getValueText(false), "1s");
    bubble.setCurrentValue(400000000);
    EXPECT_EQ(bubble.getCurrentText(), "400M");
    // 400M has no duration for the slow clock, so the text is empty although the label itself is
    // selected.
    EXPECT_EQ(bubble.getValueText(false), "");
}

TEST_F(SampleBubbleTest, EmptyScaleIsLeftAlone)
{
    bubble.setValues({});
    bubble.setCurrentValue(1000);
    bubble.onButtonOK();
    EXPECT_TRUE(applied.isEmpty());
    EXPECT_EQ(bubble.getCurrentValue(), 0);
    EXPECT_EQ(bubble.getValueText(true), "");
}
