/*
 * Gathers the update addresses and the download path into one value; authorities stays empty.
 */
#include "update/update_endpoints.h"

#include "global/maker_addresses.h"
#include "update/installer_download.h"

#include <QCoreApplication>

UpdateEndpoints UpdateEndpoints::defaults()
{
    UpdateEndpoints endpoints;
    endpoints.feed = maker_addresses::updateFeed();
    endpoints.release_page = maker_addresses::releasePage();
    endpoints.product_page = maker_addresses::productPage();
    // applicationFilePath needs an existing QCoreApplication, so defaults() must be called after
    // that is constructed.
    endpoints.download_target =
        InstallerDownload::pendingInstallerPath(QCoreApplication::applicationFilePath());
    return endpoints;
}
