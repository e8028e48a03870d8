#pragma once

#include <QString>

// Installs a downloaded update at restart: the verified installer that waits
// beside the executable (its path with "_" appended) takes the executable's
// place, with the executable's permissions, in one rename.
namespace installer_swap {

enum class Outcome {
    nothing_pending, // no downloaded update: the program restarts as it is
    installed,
    failed, // the executable is left as it was; error says why
};

Outcome installPending(const QString& executable_path, QString* error = nullptr);

} // namespace installer_swap
