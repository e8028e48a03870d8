/*
 * Gives settings tests a data folder of their own and a keyring held in memory. SettingsFolder
 * owns both and passes them to the AppSettings it makes, so a test can prepare config.ini or the
 * secrets before making a store and inspect them afterwards.
 */
#pragma once

#include "global/app_settings.h"
#include "global/secret_store.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>

// An in-memory keyring; tests never touch the desktop's.
class FakeSecretStore : public SecretStore
{
public:
    // A name that is not stored still succeeds, with an empty value; false means that the keyring
    // itself is unavailable. Failed calls are counted too.
    bool read(const QString& name, QString& value, QString& error) override
    {
        ++reads;
        if (!available) {
            error = QStringLiteral("no keyring in this test");
            return false;
        }
        const auto found = secrets.find(name);
        value = found == secrets.end() ? QString() : found->second;
        return true;
    }
    bool write(const QString& name, const QString& value, QString& error) override
    {
        ++writes;
        if (!available) {
            error = QStringLiteral("no keyring in this test");
            return false;
        }
        if (value.isEmpty())
            secrets.erase(name);
        else
            secrets[name] = value;
        return true;
    }

    bool available = true;
    int reads = 0;
    int writes = 0;
    std::map<QString, QString> secrets;
};

// A store on a fresh temporary data folder.
class SettingsFolder : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    // Each call passes the same folder and keyring, so a second store finds what the first one
    // left, as after a restart.
    std::unique_ptr<AppSettings> makeSettings()
    {
        return std::make_unique<AppSettings>(folder.path(), secrets);
    }
    QString configPath() const { return folder.path() + QStringLiteral("/config.ini"); }
    // Writes keys straight into config.ini, as an older version or the user would.
    void writeConfig(const QString& key, const QVariant& value)
    {
        // Leaving the function destroys this object, which flushes the change to disk.
        QSettings file(configPath(), QSettings::IniFormat);
        file.setValue(key, value);
    }
    QVariant readConfig(const QString& key) const
    {
        QSettings file(configPath(), QSettings::IniFormat);
        return file.value(key);
    }

    QTemporaryDir folder;
    std::shared_ptr<FakeSecretStore> secrets = std::make_shared<FakeSecretStore>();
};
