/*
 * Holds the built-in colour sets and looks colours up by device type, set index and channel. A
 * device type first maps to a four-channel or nine-channel group, and the set index then picks the
 * standard (0) or printer-friendly (1) palette of that group. The getters all go through setFor
 * and turn its null result into a harmless fallback, so callers get a drawable value even for an
 * unknown device or set.
 */
#include "global/device_colors.h"

namespace {

enum class ColorGroup { None, FourChannel, NineChannel };

// Several device types share one palette. A new type has to be listed here, or its colours come
// out transparent and its pen width 1.
ColorGroup groupOf(int device_type)
{
    switch (device_type) {
    case 2:
    case 4:
    case 5:
    case 7:
        return ColorGroup::NineChannel;
    case 3:
    case 6:
    case 8:
        return ColorGroup::FourChannel;
    default:
        return ColorGroup::None;
    }
}

ColorSet makeSet(const char* name, QList<QColor> channels, QColor background, QColor foreground, QColor line)
{
    ColorSet set;
    set.name = QString::fromLatin1(name);
    set.channels = std::move(channels);
    set.background = background;
    set.foreground = foreground;
    set.line = line;
    set.pen_width = 1;
    return set;
}

// The position in the channel list is the channel number, so reordering the colours recolours the
// channels.
FamilyColors fourChannelDefaults()
{
    FamilyColors colors;
    colors.sets[0] =
        makeSet("Standard", {QColor(0, 110, 245), QColor(255, 193, 57), QColor(216, 0, 0), QColor(0, 231, 0)},
                QColor(0, 0, 0), QColor(255, 255, 255), QColor(255, 255, 255));
    colors.sets[1] =
        makeSet("Printer friendly",
                {QColor(56, 113, 163), QColor(188, 179, 47), QColor(130, 47, 47), QColor(64, 113, 52)},
                QColor(255, 255, 255), QColor(22, 22, 22), QColor(63, 81, 84));
    return colors;
}

FamilyColors nineChannelDefaults()
{
    FamilyColors colors;
    colors.sets[0] = makeSet("Standard",
                             {QColor(170, 85, 0), QColor(239, 0, 0), QColor(255, 85, 0), QColor(230, 230, 0),
                              QColor(0, 216, 0), QColor(0, 106, 234), QColor(209, 0, 157),
                              QColor(158, 158, 158), QColor(222, 222, 222)},
                             QColor(0, 0, 0), QColor(255, 255, 255), QColor(170, 255, 255));
    colors.sets[1] = makeSet("Printer friendly",
                             {QColor(170, 85, 0), QColor(239, 0, 0), QColor(255, 85, 0), QColor(188, 164, 45),
                              QColor(64, 113, 52), QColor(0, 106, 234), QColor(209, 0, 157),
                              QColor(26, 26, 26), QColor(86, 86, 86)},
                             QColor(255, 255, 255), QColor(0, 0, 0), QColor(63, 81, 84));
    return colors;
}

} // namespace

DeviceColors DeviceColors::defaults()
{
    DeviceColors colors;
    colors.four_channel_ = fourChannelDefaults();
    colors.nine_channel_ = nineChannelDefaults();
    return colors;
}

// Returns null for an unknown device type or set. Otherwise the pointer leads into this object, so
// it must not outlive it.
const ColorSet* DeviceColors::setFor(int device_type, int set) const
{
    // Checked before the casts below, where a negative set would turn into a huge array index.
    if (set != 0 && set != 1)
        return nullptr;
    switch (groupOf(device_type)) {
    case ColorGroup::FourChannel:
        return &four_channel_.sets[static_cast<std::size_t>(set)];
    case ColorGroup::NineChannel:
        return &nine_channel_.sets[static_cast<std::size_t>(set)];
    case ColorGroup::None:
        break;
    }
    return nullptr;
}

QColor DeviceColors::channelColor(quint64 channel, int device_type, int set) const
{
    const ColorSet* colors = setFor(device_type, set);
    // The empty check also keeps the modulo below from dividing by zero.
    if (colors == nullptr || colors->channels.isEmpty())
        return QColor(Qt::transparent);
    const auto count = static_cast<quint64>(colors->channels.size());
    // The VT7G family has 18, 36 or 54 channels and cycles through its nine colours.
    if (device_type == 5)
        channel %= count;
    // Only type 5 wraps: its channel 20 becomes 20 % 9 = 2, the third colour. On type 3, with four
    // colours, channel 4 ends here and is transparent.
    if (channel >= count)
        return QColor(Qt::transparent);
    return colors->channels.at(static_cast<int>(channel));
}

QColor DeviceColors::backgroundColor(int device_type, int set) const
{
    const ColorSet* colors = setFor(device_type, set);
    return colors != nullptr ? colors->background : QColor(Qt::transparent);
}

QColor DeviceColors::foregroundColor(int device_type, int set) const
{
    const ColorSet* colors = setFor(device_type, set);
    return colors != nullptr ? colors->foreground : QColor(Qt::transparent);
}

QColor DeviceColors::lineColor(int device_type, int set) const
{
    const ColorSet* colors = setFor(device_type, set);
    return colors != nullptr ? colors->line : QColor(Qt::transparent);
}

// Falls back to 1, the same width makeSet gives every built-in set.
qint32 DeviceColors::penWidth(int device_type, int set) const
{
    const ColorSet* colors = setFor(device_type, set);
    return colors != nullptr ? colors->pen_width : 1;
}
