/*
 * Checks how ViewSearchText::interpret tells a sample range from plain search text, and how
 * VisibleWindow turns a view's offset, width and scale into a span of samples. The range tests
 * build their context from the same helper, and the trigger test adds two trigger markers to its
 * own copy. A bracketed text is read as a range even when its content makes no sense; it then
 * yields the unbounded range instead of an error. Text without brackets comes back unchanged.
 */
#include "highlevel/mainwindow/splitterview/view_search_text.h"
#include "highlevel/mainwindow/splitterview/visible_window.h"

#include "global/app_settings_records.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Upper end expected together with a first sample of 0 when a bracketed text gives no usable
// bounds.
constexpr qint64 no_bound = ViewSearchText::no_bound;

// The ids 1, 12 and 12345 share their leading digits, so a lookup that matched only the start of a
// marker name would return the wrong sample.
ViewSearchText::context search_context()
{
    ViewSearchText::context ctx;
    ctx.period_s = 1e-3; // 1 kHz
    ctx.available_samples = 12'345'678'901;
    annotations::marker m1;
    m1.id = 1;
    m1.sample = 1500;
    annotations::marker m12;
    m12.id = 12;
    m12.sample = 9'876'543'211; // beyond six significant digits
    annotations::marker m2;
    m2.id = 2;
    m2.sample = 7;
    annotations::marker m12345;
    m12345.id = 12345;
    m12345.sample = 40;
    ctx.markers = {m1, m12, m2, m12345};
    return ctx;
}

// For a range, first and last are compared; otherwise they are ignored and the returned text must
// equal the input.
struct text_case
{
    const char* text;
    bool is_range;
    qint64 first;
    qint64 last;
};

TEST(ViewSearchText, TextsAndRanges)
{
    const ViewSearchText::context ctx = search_context();
    // Seconds are divided by the period: 0.1 s / 1 ms is sample 100 and 0.2 s is sample 200.
    // Bounds given in reverse are swapped, so M12345 at 40 and M2 at 7 become 7 to 40.
    const text_case cases[] = {
        {"[0.1;0.2]", true, 100, 200},
        {"[0.2;0.1]", true, 100, 200},
        {"[ 0.1 ; 0.2 ]", true, 100, 200},
        {"0.1;0.2", false, 0, 0},
        {"[start;0.3]", true, 0, 300},
        // Markers and the end are exact samples, however long the capture.
        {"[M1;end]", true, 1500, 12'345'678'901},
        {"[M12;end]", true, 9'876'543'211, 12'345'678'901},
        {"[M12345;M2]", true, 7, 40},
        // Unknown marker, missing trigger, unreadable forms: everything stays.
        {"[M9;end]", true, 0, no_bound},
        {"[T;end]", true, 0, no_bound},
        {"[a;b]", true, 0, no_bound},
        {"[1;2;3]", true, 0, no_bound},
        {"[1]", true, 0, no_bound},
        {"[m1;end]", true, 0, no_bound},
        {"[START;1]", true, 0, no_bound},
        // An upper bound of exactly -1 s reads as no range.
        {"[-2;-1]", true, 0, no_bound},
        {"[1e-1;2E-1]", true, 100, 200},
        {"packet=data", false, 0, 0},
    };
    for (const text_case& c : cases) {
        SCOPED_TRACE(c.text);
        const ViewSearchText::result r = ViewSearchText::interpret(QString::fromUtf8(c.text), ctx);
        EXPECT_EQ(r.is_range, c.is_range);
        if (c.is_range) {
            EXPECT_EQ(r.range.first, c.first);
            EXPECT_EQ(r.range.second, c.last);
        } else {
            EXPECT_EQ(r.text, QString::fromUtf8(c.text)); // spaces kept
        }
    }
}

TEST(ViewSearchText, TriggerIsTheLastTriggerMarker)
{
    ViewSearchText::context ctx = search_context();
    // The ids become 350 and 850, which keeps them clear of the markers already in the context.
    for (qint64 sample : {300, 800}) {
        annotations::marker t;
        t.id = 50 + sample;
        t.sample = sample;
        t.type = annotations::marker_trigger;
        ctx.markers.push_back(t);
    }
    const ViewSearchText::result r = ViewSearchText::interpret(QStringLiteral("[T;end]"), ctx);
    EXPECT_EQ(r.range, qMakePair(qint64(800), qint64(12'345'678'901)));
}

TEST(VisibleWindow, ItemsMeetingTheWindowAreMarkedAndAZeroScaleMarksNothing)
{
    WaveformsSet set;
    set.view_value_1 = -200; // offset: sample 100 at x 0 at 2 px per sample
    set.view_value_3 = 200;  // 100 samples wide
    set.view_scale = 2.0;
    // The first sample is 200 px / 2 = 100, and the width adds 200 px / 2 = 100 more, so the last
    // one is 200.
    const VisibleWindow window = VisibleWindow::fromWaveforms(set);
    ASSERT_TRUE(window.valid);
    EXPECT_EQ(window.first, 100);
    EXPECT_EQ(window.last, 200);
    // Both ends of the window count as inside: 50 to 100 and 200 to 300 touch it in one sample,
    // while 10 to 99 and 201 to 300 miss it by one.
    struct item_case
    {
        qint64 start, end;
        bool marked;
    } cases[] = {
        {50, 150, true},  {100, 150, true}, {100, 200, true}, // spanning exactly
        {150, 250, true}, {50, 250, true},  {50, 100, true},  // ends at the first sample
        {200, 300, true}, {10, 99, false},  {201, 300, false},
    };
    for (const item_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << ".." << c.end);
        EXPECT_EQ(window.meets(c.start, c.end), c.marked);
    }
    // NaN is listed because every ordered comparison with it is false, so a plain test for scale
    // <= 0 would let it through.
    for (double scale : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
        set.view_scale = scale;
        const VisibleWindow none = VisibleWindow::fromWaveforms(set);
        EXPECT_FALSE(none.valid);
        EXPECT_FALSE(none.meets(100, 200));
    }
}

} // namespace
