#pragma once

#include "common/no_secrets.h"
#include "global/app_settings.h"

#include <QTemporaryDir>

#include <memory>

namespace test_settings {

// A settings store of its own for one test, made the program's store while it
// lives; no proxy (type 0) unless a test sets one.
class settings_scope
{
public:
    settings_scope() : store(folder.path(), std::make_shared<NoSecrets>())
    {
        ProxySet proxy;
        proxy.proxy_type = static_cast<qint32>(ProxyKind::None);
        setProxy(proxy);
        AppSettings::setGlobal(&store);
    }
    ~settings_scope() { AppSettings::setGlobal(nullptr); }

    void setProxy(const ProxySet& proxy)
    {
        ZelvaroSet general = store.getZelvaroSet();
        general.proxy = proxy;
        store.setZelvaroSet(general);
    }
    AppSettings& settings() { return store; }

private:
    QTemporaryDir folder;
    AppSettings store;
};

} // namespace test_settings
