#pragma once

#include <QString>

// The user's own runtime folder (XDG_RUNTIME_DIR), which only the user can
// enter: the run guard and the hand-over socket live there, where no other
// local user can take their names first. Empty when the system has none that
// belongs to the user alone.
QString privateRuntimeFolder();
