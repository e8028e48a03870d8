#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <array>

// One colour set of a device group: channel colours and the view's colours.
struct ColorSet
{
    QString name;
    QList<QColor> channels;
    QColor background;
    QColor foreground;
    QColor line; // lines drawn over the signals, such as marker lines
    qint32 pen_width = 1;
};

// Set 0 is "Standard", set 1 "Printer friendly".
struct FamilyColors
{
    std::array<ColorSet, 2> sets;
};

// The channel and view colours of every device type (hw::device_t values)
// in both colour sets. Built once; nothing changes them afterwards.
class DeviceColors
{
public:
    DeviceColors() = default; // empty: every lookup gives the transparent colour
    static DeviceColors defaults();

    QColor channelColor(quint64 channel, int device_type, int set) const;
    QColor backgroundColor(int device_type, int set) const;
    QColor foregroundColor(int device_type, int set) const;
    QColor lineColor(int device_type, int set) const;
    qint32 penWidth(int device_type, int set) const;

    const FamilyColors& fourChannelFamilies() const { return four_channel_; }
    const FamilyColors& nineChannelFamilies() const { return nine_channel_; }

private:
    // The set serving the device type, or null for an unknown type or set.
    const ColorSet* setFor(int device_type, int set) const;

    FamilyColors four_channel_; // device types 3, 6, 8
    FamilyColors nine_channel_; // device types 2, 4, 5, 7
};
