/*
 * Checks the threshold drawing by grabbing it as an image and searching for the pixels of its
 * orange line. The rows the line covers at the start serve as the reference: each new threshold
 * must change the text and leave those rows as they were. A second test repaints one widget in
 * both themes.
 */
#include "popup_fixture.h"

#include "highlevel/mainwindow/devicepopups/vt7g_threshold_schema.h"

using namespace popup_test;
using Vel_widgets::Vel_color;

namespace {

class ThresholdSchema : public PopupTest
{
protected:
    // Rows of the left half (away from the label) holding ink of the line colour.
    static QList<int> lineRows(VT7GthresholdSchema& schema)
    {
        const QImage image = schema.grab().toImage();
        QList<int> rows;
        for (int y = 0; y < image.height(); ++y) {
            // One hit is enough for a row, so the list holds each row once, in ascending order.
            for (int x = 5; x < 60; ++x) {
                if (lineInk(image.pixelColor(x, y))) {
                    rows << y;
                    break;
                }
            }
        }
        return rows;
    }
    // The line's orange, antialiased over the grey or white background:
    // red well above blue, which neither the background nor the text has.
    static bool lineInk(const QColor& c) { return c.red() - c.blue() > 60 && c.green() > c.blue(); }
};

TEST_F(ThresholdSchema, LabelFollowsTheThresholdAndTheLineStaysAtMidHeight)
{
    VT7GthresholdSchema schema(nullptr);
    EXPECT_EQ(schema.size(), QSize(150, 150));
    EXPECT_EQ(schema.thresholdText(), QStringLiteral("1.750 V"));
    const QList<int> atStart = lineRows(schema);
    ASSERT_FALSE(atStart.isEmpty());
    // At a height of 150 the middle falls between rows 74 and 75, so either may hold the line, and
    // its ink may cover two neighbouring rows at most.
    EXPECT_TRUE(atStart.contains(75) || atStart.contains(74));
    EXPECT_LE(atStart.last() - atStart.first(), 1);

    struct row
    {
        int mv;
        const char* text;
    };
    // 900 is shown in millivolts, but 0 is shown in volts like the larger values.
    const row rows[] = {
        {900, "900.0 mV"}, {2500, "2.500 V"}, {1650, "1.650 V"}, {0, "0.000 V"}, {3000, "3.000 V"}};
    for (const row& r : rows) {
        schema.setThreshold(r.mv);
        EXPECT_EQ(schema.threshold(), r.mv);
        EXPECT_EQ(schema.thresholdText(), QString::fromUtf8(r.text));
        EXPECT_EQ(lineRows(schema), atStart) << r.mv;
    }

    schema.setRange(0, 3000);
    schema.setThreshold(1750);
    const QImage before = schema.grab().toImage();
    // 1750 lies within both ranges, so the threshold has no reason to move and the picture must
    // stay identical.
    schema.setRange(500, 2000);
    EXPECT_EQ(schema.rangeMinimum(), 500);
    EXPECT_EQ(schema.rangeMaximum(), 2000);
    EXPECT_EQ(schema.grab().toImage(), before);
}

TEST_F(ThresholdSchema, RepaintsInTheCurrentTheme)
{
    VT7GthresholdSchema schema(nullptr);
    // The same widget is used for both themes, so its colours must be looked up at painting and
    // not kept from construction.
    for (int theme : {Vel_color::light_theme, Vel_color::dark_theme}) {
        Vel_color::instance()->setTheme(theme);
        const QImage image = schema.grab().toImage();
        EXPECT_EQ(image.pixelColor(1, 1), Vel_color::getColor(Vel_color::Role::Background)) << theme;
        EXPECT_FALSE(lineRows(schema).isEmpty()) << theme;
    }
}

} // namespace
