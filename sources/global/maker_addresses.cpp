/*
 * Builds each of the maker's web addresses from one root, so a change of scheme or host in
 * serviceRoot() reaches them all.
 */
#include "global/maker_addresses.h"

namespace maker_addresses {

namespace {

QUrl underRoot(const char* path)
{
    QUrl url = serviceRoot();
    // Replaces only the path, so paths start with a slash and keep the root's host.
    url.setPath(QString::fromLatin1(path));
    return url;
}

} // namespace

QUrl serviceRoot()
{
    return QUrl(QStringLiteral("https://www.velomar.example"));
}

QUrl updateFeed()
{
    return underRoot("/export/zelvaro/zelvaro_versions.xml");
}

QUrl releasePage()
{
    return underRoot("/export/zelvaro_releases/");
}

QUrl productPage()
{
    return underRoot("/pages/zelvaro");
}

QUrl homePage()
{
    return serviceRoot();
}

QUrl onlineGuide()
{
    return underRoot("/guides/logic-analyser");
}

QUrl reportUpload()
{
    return underRoot("/reports/reporting.php");
}

} // namespace maker_addresses
