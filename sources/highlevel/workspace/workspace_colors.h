#pragma once

// The colour part of a workspace. Here only the channel colours that the
// workspace hands to its script manager.

#include <QColor>
#include <QObject>

#include <vector>

class Workspace;

class Workspace_colors : public QObject
{
    Q_OBJECT

public:
    Workspace_colors(Workspace* workspace, QObject* parent);

    // One colour per channel, from the palette of the device's family in the
    // colour set the settings choose; transparent without settings.
    std::vector<QColor> get_all_channel_colors() const;

private:
    Workspace* workspace_;
};
