#pragma once

#include "global/secret_store.h"

// A keyring that holds nothing and accepts every write, so tests that need an
// AppSettings never reach the desktop's keyring.
class NoSecrets : public SecretStore
{
public:
    bool read(const QString&, QString& value, QString&) override
    {
        value.clear();
        return true;
    }
    bool write(const QString&, const QString&, QString&) override { return true; }
};
