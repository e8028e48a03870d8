#pragma once

#include <QString>

// The dock's three status texts, which each workspace keeps for it.
struct statusbar_info_str_t
{
    QString first;
    QString second;
    QString third;
};
