#pragma once

#include <QString>

// The dock's three status texts, which each workspace keeps for it, in the
// order the status bar shows them.
struct statusbar_info_str_t
{
    QString sampling_rate;
    QString capture_time;
    QString trigger;
};
