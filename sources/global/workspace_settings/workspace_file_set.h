#pragma once

#include <QString>

// Where a workspace is stored.
struct WorkspaceFileSet
{
    void setDefaults() { *this = WorkspaceFileSet(); }
    // Never saved, or changed since, or without a file of its own (a copy).
    bool isNew() const { return !saved || path.isEmpty(); }

    QString path;
    QString name;
    bool saved = false;
};
