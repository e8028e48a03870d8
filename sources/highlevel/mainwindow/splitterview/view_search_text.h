#pragma once

// The search text of the packet and raw pages. A text in square brackets is
// a range of time, "[first;last]", that becomes a sample range; anything
// else is a text search. A bound is a time in seconds, "start", "end", "T"
// (the trigger marker) or "M" followed by a marker identifier; references
// give their exact samples. A range that cannot be read keeps everything.

#include "features/annotations/marker.h"

#include <QPair>
#include <QString>
#include <QtGlobal>

#include <vector>

class Workspace;

class ViewSearchText
{
public:
    // The value with all bits set: no end bound.
    static constexpr qint64 no_bound = -1;

    // What the interpretation needs of the workspace, read once.
    struct context
    {
        double period_s = 0;
        qint64 available_samples = 0;
        std::vector<annotations::marker> markers;

        static context of(Workspace* workspace);
    };

    struct result
    {
        bool is_range = false;
        QString text;                  // the text as typed, for a text search
        QPair<qint64, qint64> range{}; // first and last sample, for a range
    };

    static result interpret(const QString& text, const context& ctx);
};
