#include "global/maker_addresses.h"

namespace maker_addresses {

namespace {

QUrl on_site(const char* path)
{
    return QUrl(QString::fromLatin1(site) + QString::fromLatin1(path));
}

} // namespace

QUrl online_guide()
{
    return on_site("/guides/logic-analyser");
}

} // namespace maker_addresses
