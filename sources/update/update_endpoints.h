#pragma once

#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

// Where the update check and its dialogs go, which certificate authorities
// they trust and where a downloaded installer is stored. The program uses the
// defaults; tests point them at their own server and folder.
struct UpdateEndpoints
{
    QUrl feed;
    QUrl release_page;
    QUrl product_page;
    // Empty: the system's certificate authorities.
    QList<QSslCertificate> authorities;
    // The running executable's path with "_" appended.
    QString download_target;

    static UpdateEndpoints defaults();
};
