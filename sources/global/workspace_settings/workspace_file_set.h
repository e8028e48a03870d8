#pragma once

#include <QString>

// Where a workspace is stored.
struct WorkspaceFileSet
{
    void setDefaults() { *this = WorkspaceFileSet(); }
    // Never saved, or saved without a name.
    bool isNew() const { return !saved || name.isEmpty(); }

    QString path;
    QString name;
    bool saved = false;
};
