#pragma once

#include <QString>

// Copying built-in files (scripts, trigger templates) into a user folder.
struct ResourceCopy
{
    QString resource_folder; // e.g. ":/decoders-v3/"
    QString user_folder;
    QString name_filter;  // e.g. "*.js"
    QString place_text;   // ends the warning of a failed copy
    QString failure_text; // the critical line when any copy failed
};

// Copies every matching file the user folder lacks (every one with
// overwrite; clean empties the user folder first). Copies are owner-only.
// False, with log lines, when a copy failed; the other files are still copied.
bool copyResourceFiles(const ResourceCopy& copy, bool overwrite, bool clean);
