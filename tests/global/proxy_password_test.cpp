#include "common/log_capture.h"
#include "global_test_support.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>

namespace {

void useAuthenticatedProxy(AppSettings& settings, const QString& password)
{
    // Starting from the current record changes the proxy fields alone, so a test sees no side
    // effects from other settings.
    ZelvaroSet general = settings.getZelvaroSet();
    general.proxy.proxy_type = static_cast<qint32>(ProxyKind::Http);
    general.proxy.proxy_http_authentification = true;
    general.proxy.proxy_http_username = QStringLiteral("anna");
    general.proxy.proxy_http_password = password;
    settings.setZelvaroSet(general);
}

// Reads the raw bytes instead of asking for a key, so a password written in the clear under any
// key would be found.
QByteArray fileContent(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

using ProxyPassword = SettingsFolder;

TEST_F(ProxyPassword, LivesInTheKeyringNotInTheFile)
{
    {
        auto settings = makeSettings();
        useAuthenticatedProxy(*settings, QStringLiteral("hunter2"));
        ASSERT_TRUE(settings->save());
        ASSERT_TRUE(settings->save()); // unchanged: the keyring is not asked again
    }
    // The single write comes from setZelvaroSet(); neither of the two saves adds one.
    EXPECT_EQ(secrets->writes, 1);
    EXPECT_EQ(secrets->secrets[QStringLiteral("proxy_http_password")], QStringLiteral("hunter2"));
    EXPECT_FALSE(fileContent(configPath()).contains("hunter2"));
    EXPECT_FALSE(readConfig(QStringLiteral("ZELVAROSET/ZELVAROPROXY/proxy_http_password")).isValid());

    auto settings = makeSettings();
    // A new settings object does not touch the keyring by itself: the password stays empty until
    // loadSecrets() is called.
    EXPECT_TRUE(settings->getZelvaroSet().proxy.proxy_http_password.isEmpty());
    settings->loadSecrets();
    EXPECT_EQ(settings->getZelvaroSet().proxy.proxy_http_password, QStringLiteral("hunter2"));

    // Clearing the password removes it from the keyring.
    useAuthenticatedProxy(*settings, QString());
    ASSERT_TRUE(settings->save());
    // An empty password removes the entry rather than storing an empty text.
    EXPECT_TRUE(secrets->secrets.empty());
}

TEST_F(ProxyPassword, KeyringIsAskedOnlyForAnAuthenticatedHttpProxy)
{
    secrets->secrets[QStringLiteral("proxy_http_password")] = QStringLiteral("old");
    auto settings = makeSettings();
    settings->loadSecrets();
    // The default proxy type is not an HTTP proxy with a login, so there is no reason to ask the
    // keyring, and the entry stored there has to survive the save.
    EXPECT_EQ(secrets->reads, 0);
    EXPECT_TRUE(settings->getZelvaroSet().proxy.proxy_http_password.isEmpty());
    ASSERT_TRUE(settings->save());
    EXPECT_EQ(secrets->writes, 0); // nothing known, nothing overwritten
    EXPECT_EQ(secrets->secrets[QStringLiteral("proxy_http_password")], QStringLiteral("old"));
}

TEST_F(ProxyPassword, ClearTextPasswordOfAnOlderFileMovesToTheKeyring)
{
    writeConfig(QStringLiteral("ZELVAROSET/ZELVAROPROXY/proxy_type"), 2);
    writeConfig(QStringLiteral("ZELVAROSET/ZELVAROPROXY/proxy_http_authentification"), true);
    writeConfig(QStringLiteral("ZELVAROSET/ZELVAROPROXY/proxy_http_password"), QStringLiteral("legacy"));
    auto settings = makeSettings();
    settings->loadSecrets();
    // The file already supplies the password, so the keyring is written without being read first.
    EXPECT_EQ(secrets->reads, 0);
    EXPECT_EQ(secrets->writes, 1); // moved at start-up, not when saving
    EXPECT_EQ(secrets->secrets[QStringLiteral("proxy_http_password")], QStringLiteral("legacy"));
    EXPECT_EQ(settings->getZelvaroSet().proxy.proxy_http_password, QStringLiteral("legacy"));
    ASSERT_TRUE(settings->save());
    EXPECT_EQ(secrets->writes, 1);
    EXPECT_FALSE(fileContent(configPath()).contains("legacy"));
}

TEST_F(ProxyPassword, ClearTextPasswordStaysInTheFileUntilAKeyringTakesIt)
{
    writeConfig(QStringLiteral("ZELVAROSET/ZELVAROPROXY/proxy_type"), 2);
    writeConfig(QStringLiteral("ZELVAROSET/ZELVAROPROXY/proxy_http_authentification"), true);
    writeConfig(QStringLiteral("ZELVAROSET/ZELVAROPROXY/proxy_http_password"), QStringLiteral("legacy"));
    secrets->available = false;
    {
        auto settings = makeSettings();
        settings->loadSecrets();
        EXPECT_EQ(settings->getZelvaroSet().proxy.proxy_http_password, QStringLiteral("legacy"));
        ASSERT_TRUE(settings->save());
    }
    // Saving while the keyring is away must not drop the password from the file, since that is its
    // only lasting copy.
    EXPECT_EQ(readConfig(QStringLiteral("ZELVAROSET/ZELVAROPROXY/proxy_http_password")).toString(),
              QStringLiteral("legacy"));

    secrets->available = true;
    auto settings = makeSettings();
    // With the keyring back, the move is made here, and the save that follows leaves the file
    // without the password.
    settings->loadSecrets();
    ASSERT_TRUE(settings->save());
    EXPECT_EQ(secrets->secrets[QStringLiteral("proxy_http_password")], QStringLiteral("legacy"));
    EXPECT_FALSE(fileContent(configPath()).contains("legacy"));
}

// An older version wrote the file readable by all with the password in it:
// opening it takes the others' rights at once, and the log says once why the
// password is still in the clear.
TEST_F(ProxyPassword, ClearTextFileOfAnOlderVersionIsMadeOwnerOnlyAndReported)
{
    writeConfig(QStringLiteral("ZELVAROSET/ZELVAROPROXY/proxy_type"), 2);
    writeConfig(QStringLiteral("ZELVAROSET/ZELVAROPROXY/proxy_http_authentification"), true);
    writeConfig(QStringLiteral("ZELVAROSET/ZELVAROPROXY/proxy_http_password"), QStringLiteral("legacy"));
    const QFileDevice::Permissions owner_rw = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    ASSERT_TRUE(QFile::setPermissions(configPath(), owner_rw | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    secrets->available = false;

    LogCapture log;
    auto settings = makeSettings();
    // Checked before loadSecrets() and save(), so creating the settings object must already have
    // tightened the file.
    EXPECT_EQ(QFile::permissions(configPath()) & 0x7077, owner_rw);
    settings->loadSecrets();
    // The second call finds the same clear text again, yet the message may appear only once in the
    // log.
    settings->loadSecrets();
    ASSERT_TRUE(settings->save());
    EXPECT_EQ(QFile::permissions(configPath()) & 0x7077, owner_rw);
    EXPECT_EQ(readConfig(QStringLiteral("ZELVAROSET/ZELVAROPROXY/proxy_http_password")).toString(),
              QStringLiteral("legacy"));
    EXPECT_EQ(log.count(QStringLiteral("stays in the clear in the settings file")), 1);
    // The session-only message would be untrue here, because the file still holds the password for
    // the next start.
    EXPECT_EQ(log.count(QStringLiteral("kept for this session only")), 0);
}

// The settings dialog's Apply hands the record to the store: that is when the
// keyring is written. Saving, which runs while the window closes, never waits
// for the keyring.
TEST_F(ProxyPassword, KeyringIsWrittenWhenANewPasswordArrivesNeverWhenSaving)
{
    auto settings = makeSettings();
    useAuthenticatedProxy(*settings, QStringLiteral("hunter2"));
    // Nothing has been saved yet, so the write was made by setZelvaroSet() itself.
    EXPECT_EQ(secrets->writes, 1);
    EXPECT_EQ(secrets->secrets[QStringLiteral("proxy_http_password")], QStringLiteral("hunter2"));

    // Other fields change, the password does not: the keyring is left alone.
    ZelvaroSet general = settings->getZelvaroSet();
    general.light_theme = 1;
    settings->setZelvaroSet(general);
    EXPECT_EQ(secrets->writes, 1);

    // A change made while the keyring is away is not retried by a save.
    secrets->available = false;
    useAuthenticatedProxy(*settings, QStringLiteral("changed"));
    EXPECT_EQ(secrets->writes, 2);
    const int reads = secrets->reads;
    ASSERT_TRUE(settings->save());
    ASSERT_TRUE(settings->save());
    EXPECT_EQ(secrets->writes, 2);
    EXPECT_EQ(secrets->reads, reads);
    // The password that the keyring refused does not fall back to the file either.
    EXPECT_FALSE(fileContent(configPath()).contains("changed"));
}

TEST_F(ProxyPassword, WithoutKeyringItIsKeptForTheSessionOnly)
{
    secrets->available = false;
    {
        auto settings = makeSettings();
        useAuthenticatedProxy(*settings, QStringLiteral("hunter2"));
        EXPECT_TRUE(settings->save()); // the file itself was written
        EXPECT_EQ(settings->getZelvaroSet().proxy.proxy_http_password, QStringLiteral("hunter2"));
        QNetworkAccessManager manager;
        settings->applyProxy(&manager);
        // The password kept in memory still reaches the network manager, so the proxy works for
        // the rest of the session.
        EXPECT_EQ(manager.proxy().password(), QStringLiteral("hunter2"));
    }
    EXPECT_FALSE(fileContent(configPath()).contains("hunter2"));
    auto settings = makeSettings();
    settings->loadSecrets();
    // The saved file still asks for an HTTP proxy with a login, so the keyring is tried once. It
    // gives nothing, and the password stays empty.
    EXPECT_EQ(secrets->reads, 1);
    EXPECT_TRUE(settings->getZelvaroSet().proxy.proxy_http_password.isEmpty());
}
