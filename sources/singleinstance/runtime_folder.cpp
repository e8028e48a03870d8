#include "singleinstance/runtime_folder.h"

#include <QStandardPaths>

QString privateRuntimeFolder()
{
    // Qt hands out the folder only when it belongs to the user and nobody
    // else may enter it.
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}
