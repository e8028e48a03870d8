#pragma once

#include <QMetaType>
#include <QString>
#include <QtGlobal>

// The answer of the application update check, a plain value record.
struct AppUpdateInfo
{
    enum State : qint32 {
        no_answer = 0,     // network error, no entry for this system, or no installer address
        other_package = 1, // a newer build that needs a new package: only the product page
        same_package = 2,  // a newer build of this package, with a verifiable installer
        up_to_date = 3,
    };

    QString version;
    qint32 build = 0;
    qint32 package = 0; // the feed's package is only compared; stays 0
    QString url;        // the installer's address
    qint32 state = no_answer;
    // SHA-256 of the installer as the feed gives it (hexadecimal), empty when
    // the feed gives none; a download is kept only when it matches.
    QString sha256;

    void clear() { *this = AppUpdateInfo(); }
};

Q_DECLARE_METATYPE(AppUpdateInfo)
