#pragma once

#include <QString>

// The name of the run guard and hand-over socket: "com.<organisation>.
// <application>.<suffix>" in lower case, followed by the user, so that the
// instances of different users never meet.
QString instanceKey(const QString& organisation, const QString& application, const QString& suffix);

// The current user as it goes into instance keys.
QString instanceUserTag();
