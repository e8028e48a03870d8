/*
 * Checks the colours and pen widths that the built-in defaults of DeviceColors give for a type, a
 * colour set and, where it applies, a channel. Two tests go through the lookup methods, the last
 * one reads the sets behind them and also tries an object without defaults. A lookup that finds
 * nothing is expected to answer transparent, or 1 for a pen width. Each test builds its own const
 * object, so no state passes between them.
 */
#include "global/device_colors.h"

#include <gtest/gtest.h>

namespace {

// Black with zero alpha, so it differs from the opaque QColor(0, 0, 0) that is a valid background.
const QColor transparent(Qt::transparent);

} // namespace

TEST(DeviceColors, ChannelColourLookups)
{
    const DeviceColors colors = DeviceColors::defaults();
    struct Case
    {
        quint64 channel;
        int type;
        int set;
        QColor expected;
    };
    // Channel 20 of type 5 wraps to 20 % 9 = 2, the third colour, while type 4 stops after channel
    // 8.
    const Case cases[] = {
        {20, 5, 0, QColor(255, 85, 0)},   // VT7G cycles through the nine colours
        {54, 5, 1, QColor(170, 85, 0)},   // 54 % 9 = 0
        {8, 4, 0, QColor(222, 222, 222)}, // last of the nine
        {9, 4, 0, transparent},           // beyond the nine, no cycling
        {3, 7, 1, QColor(188, 164, 45)},  // RM5, printer friendly
        {0, 2, 0, QColor(170, 85, 0)},    // the older nine-channel family
        {0, 3, 0, QColor(0, 110, 245)},   // KT
        {3, 8, 1, QColor(64, 113, 52)},   // PE6, printer friendly
        {2, 6, 0, QColor(216, 0, 0)},     // PA
        {4, 3, 1, transparent},           // beyond the four
        {0, 0, 0, transparent},           // no family
        {0, 1, 0, transparent},           // no family either
        {0, 250, 0, transparent},         // a model code is no family code
        {0, 4, -1, transparent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "channel " << c.channel << " type " << c.type << " set " << c.set);
        EXPECT_EQ(colors.channelColor(c.channel, c.type, c.set), c.expected);
        EXPECT_EQ(colors.channelColor(c.channel, c.type, c.set).alpha(), c.expected.alpha());
    }
    // Set 2 is past the last set: type 2 has a colour for channel 0 in set 0, yet gives
    // transparent here.
    for (int type = 0; type < 10; ++type)
        EXPECT_EQ(colors.channelColor(0, type, 2), transparent) << "type " << type;
}

TEST(DeviceColors, ViewColoursAndPenWidth)
{
    const DeviceColors colors = DeviceColors::defaults();
    EXPECT_EQ(colors.backgroundColor(4, 0), QColor(0, 0, 0));
    EXPECT_EQ(colors.backgroundColor(6, 1), QColor(255, 255, 255));
    EXPECT_EQ(colors.foregroundColor(3, 1), QColor(22, 22, 22));
    EXPECT_EQ(colors.foregroundColor(7, 1), QColor(0, 0, 0));
    EXPECT_EQ(colors.lineColor(5, 0), QColor(170, 255, 255));
    EXPECT_EQ(colors.lineColor(8, 0), QColor(255, 255, 255));
    EXPECT_EQ(colors.lineColor(2, 1), QColor(63, 81, 84));
    EXPECT_EQ(colors.penWidth(5, 0), 1);

    EXPECT_EQ(colors.backgroundColor(0, 0), transparent);
    EXPECT_EQ(colors.foregroundColor(4, 2), transparent);
    EXPECT_EQ(colors.penWidth(0, 0), 1);
    EXPECT_EQ(colors.penWidth(4, 7), 1);
}

TEST(DeviceColors, SetNamesAndSizes)
{
    const DeviceColors colors = DeviceColors::defaults();
    EXPECT_EQ(colors.fourChannelFamilies().sets[0].name, QStringLiteral("Standard"));
    EXPECT_EQ(colors.fourChannelFamilies().sets[1].name, QStringLiteral("Printer friendly"));
    EXPECT_EQ(colors.fourChannelFamilies().sets[1].channels.size(), 4);
    EXPECT_EQ(colors.nineChannelFamilies().sets[0].channels.size(), 9);

    // A default-constructed object holds no colours, and a lookup on it must still return
    // normally.
    const DeviceColors empty;
    EXPECT_EQ(empty.channelColor(0, 4, 0), transparent);
}
