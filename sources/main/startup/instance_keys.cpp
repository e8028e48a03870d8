/*
 * Builds per-user instance keys; only the names are lower-cased, and user id 1000 adds ".u1000" at
 * the end.
 */
#include "main/startup/instance_keys.h"

#include <unistd.h>

QString instanceKey(const QString& organisation, const QString& application, const QString& suffix)
{
    return QStringLiteral("com.%1.%2.%3").arg(organisation, application, suffix).toLower() +
           QLatin1Char('.') + instanceUserTag();
}

QString instanceUserTag()
{
    return QStringLiteral("u%1").arg(::getuid());
}
