#pragma once

#include <QStandardPaths>

// Tests never read or write the user's real settings, log or data folders:
// Qt's test mode sends every standard location to a throw-away test folder.
inline void enterTestEnvironment()
{
    QStandardPaths::setTestModeEnabled(true);
}
