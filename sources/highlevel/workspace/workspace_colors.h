#pragma once

// The colour part of a workspace: which colour each channel, channel pair
// and display element is drawn in, and the theme colours and line width of
// the waveform view. Nothing is kept here: every answer is read afresh from
// the settings, by the device family and the colour set the user picked, so
// a change of the printer-friendly setting changes every answer at once.
// Safe from any thread.

#include "features/trs/ich.h"

#include <QColor>
#include <QList>
#include <QObject>

#include <vector>

class Element;
class Workspace;

class Workspace_colors : public QObject
{
    Q_OBJECT

public:
    struct pair_colors
    {
        QColor first;
        QColor second;
    };

    Workspace_colors(Workspace* workspace, QObject* parent);

    // 0 normal, 1 printer-friendly.
    int get_color_set() const;
    // Transparent beyond the palette or without settings.
    QColor get_channel_color(trs::ich channel) const;
    // Black for no element and for buses; gray for a virtual analog channel
    // that no longer exists.
    QColor get_element_color(const Element& element) const;
    // The two lines of a KT differential pair; a channel outside a pair
    // gets its own colour twice.
    QColor get_pair_color_first(trs::ich channel) const;
    QColor get_pair_color_second(trs::ich channel) const;
    pair_colors get_pair_colors(trs::ich channel) const;
    std::vector<QColor> get_all_channel_colors() const;
    QList<QColor> get_channel_colors(int filter) const;
    QList<pair_colors> get_pair_colors_list(int filter) const;
    // The waveform view's background, foreground and line colours, and its
    // line width.
    QColor get_theme_color_a() const;
    QColor get_theme_color_b() const;
    QColor get_theme_color_c() const;
    int get_theme_value() const;

private:
    int device_type() const;
    QColor palette_color(quint64 index) const;

    Workspace* workspace_;
};
