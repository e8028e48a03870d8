// The installer download and its install at restart.
#include "common/file_bytes.h"
#include "common/settings_scope.h"
#include "common/tls_test_server.h"
#include "common/wait_serving_events.h"
#include "update/installer_download.h"
#include "update/installer_swap.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using tls_test::answer;

// The 19-byte script repeated 5000 times gives 95,000 bytes, more than one TLS record can carry,
// so the body has to be put together from several pieces before its digest can match.
const QByteArray installer = QByteArray("#!/bin/sh\necho new\n").repeated(5000);

// Gives 64 lowercase hex digits, since toHex() writes lowercase.
// StoresAVerifiedInstallerOverAnEarlierOne turns them to uppercase to cover the other spelling.
QString digestOf(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Googletest builds a new fixture for each TEST_F, so every test starts with its own folder and
// with the earlier download already at the target path.
class Download : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp() makes googletest skip the test body, so a machine without a
        // usable openssl gives this one message and not a row of misleading TLS failures.
        ASSERT_TRUE(tls_test::trusted().isValid()) << "openssl could not make a certificate";
        ASSERT_TRUE(folder.isValid());
        target = folder.filePath(QStringLiteral("zelvaro_"));
        // Known old content lets a test tell a replaced file from an untouched one; with no file
        // there, a refused download and a deleted target would look alike.
        ASSERT_TRUE(test_files::write(target, "earlier download"));
    }

    // Both endings are collected in lists, not in a flag, so that a second signal of the same or
    // the other kind shows up in the sum of their sizes.
    struct Outcome
    {
        QStringList stored;
        QList<InstallerDownload::Failure> failures;
    };

    // Drives one download from start() to its first ending signal and returns what was signalled.
    // Callers that pass their server get one more round of event processing, which gives a late
    // second signal the chance to arrive before the count is checked.
    Outcome run(const QUrl& url, const QString& digest, const QString& to, tls_test::server* server = nullptr)
    {
        InstallerDownload download;
        // The server's certificate is made by the tests themselves, so the client has to be handed
        // it as an authority; without this every handshake would fail.
        download.setCaCertificates({tls_test::trusted().certificate});
        Outcome out;
        QObject::connect(&download, &InstallerDownload::stored, [&](QString path) { out.stored << path; });
        QObject::connect(&download, &InstallerDownload::failed,
                         [&](InstallerDownload::Failure kind, QString) { out.failures << kind; });
        download.start(url, digest, to);
        EXPECT_TRUE(
            test_wait::until_serving_events([&] { return out.stored.size() + out.failures.size() > 0; }));
        // Nothing more comes after the end.
        if (server != nullptr)
            QCoreApplication::processEvents();
        // The wait above ends at one signal or more, or when it gives up. The sum is 0 after a
        // download that never ended and 2 if it reported both stored and failed; both break the
        // rule of one ending per start().
        EXPECT_EQ(out.stored.size() + out.failures.size(), 1);
        return out;
    }

    // The folder holds only what the test put there: no temporary file left.
    QStringList folderEntries() const { return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden); }

    test_settings::settings_scope settings;
    QTemporaryDir folder;
    QString target;
};

TEST_F(Download, StoresAVerifiedInstallerOverAnEarlierOne)
{
    tls_test::server server;
    server.set(QStringLiteral("/z.run"), installer);
    const Outcome out =
        run(server.url(QStringLiteral("/z.run")), digestOf(installer).toUpper(), target, &server);
    EXPECT_EQ(out.stored, QStringList{target});
    EXPECT_EQ(test_files::read(target), installer);
    // The listing includes hidden files, so a temporary file with a leading dot would be seen too.
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("zelvaro_")});
}

// Anything but a complete 200 answer with the published digest leaves the
// earlier file as it was.
TEST_F(Download, RefusesWhatIsNotTheInstaller)
{
    // Apart from the first row, each digest matches the body that is served, so the digest cannot
    // be what stops the download: the status, the broken connection or the certificate has to.
    struct Case
    {
        const char* what;
        answer served;
        QString digest;
        bool stranger;
        InstallerDownload::Failure kind;
    };
    // Qt reports 404, a lost connection and a failed handshake as network errors, while 302 and
    // 206 arrive as ordinary replies that the download itself must turn down, hence refused. The
    // redirect points to port 1 on the loopback address: following it would end in a connection
    // error, and so in the wrong kind of failure.
    const Case cases[] = {
        {"wrong digest",
         {200, installer, answer::mode::normal, {}},
         digestOf("other bytes"),
         false,
         InstallerDownload::Failure::refused},
        {"a redirect page",
         {302, "<html>moved</html>", answer::mode::normal, "https://127.0.0.1:1/z.run"},
         digestOf("<html>moved</html>"),
         false,
         InstallerDownload::Failure::refused},
        {"partial content (206)",
         {206, installer, answer::mode::normal, {}},
         digestOf(installer),
         false,
         InstallerDownload::Failure::refused},
        {"not found",
         {404, "nothing", answer::mode::normal, {}},
         digestOf("nothing"),
         false,
         InstallerDownload::Failure::network},
        {"dropped connection",
         {200, installer, answer::mode::drop, {}},
         digestOf(installer),
         false,
         InstallerDownload::Failure::network},
        {"untrusted certificate",
         {200, installer, answer::mode::normal, {}},
         digestOf(installer),
         true,
         InstallerDownload::Failure::network},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // run() trusts just the trusted() certificate, so a server started with stranger() fails
        // in the handshake although its body and digest are right.
        tls_test::server server(c.stranger ? tls_test::stranger() : tls_test::trusted());
        server.set(QStringLiteral("/z.run"), c.served);
        const Outcome out = run(server.url(QStringLiteral("/z.run")), c.digest, target, &server);
        EXPECT_TRUE(out.stored.isEmpty());
        EXPECT_EQ(out.failures, QList<InstallerDownload::Failure>{c.kind});
        // The file written by SetUp() serves all the cases, because none of them may change it;
        // one wrong replacement would show here in the following cases as well.
        EXPECT_EQ(test_files::read(target), QByteArray("earlier download"));
        EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("zelvaro_")});
    }
}

// The server holds a good installer, so the count of 0 at the end shows that both calls were
// turned down before anything was asked of it, not that there was nothing to fetch.
TEST_F(Download, AsksNothingWithoutHttpsOrDigest)
{
    tls_test::server server;
    server.set(QStringLiteral("/z.run"), installer);
    QUrl plain = server.url(QStringLiteral("/z.run"));
    // Host, port and path stay the same, which leaves the scheme as the one reason to refuse.
    plain.setScheme(QStringLiteral("http"));
    EXPECT_EQ(run(plain, digestOf(installer), target).failures,
              QList<InstallerDownload::Failure>{InstallerDownload::Failure::refused});
    EXPECT_EQ(run(server.url(QStringLiteral("/z.run")), QString(), target).failures,
              QList<InstallerDownload::Failure>{InstallerDownload::Failure::refused});
    EXPECT_EQ(server.started(), 0);
    EXPECT_EQ(test_files::read(target), QByteArray("earlier download"));
}

TEST_F(Download, ReportsATargetThatCannotBeWritten)
{
    tls_test::server server;
    server.set(QStringLiteral("/z.run"), installer);
    // The address and the digest are good and only the folders are missing. The download does not
    // create them but ends with storage, a kind of its own beside network and refused.
    const QString nowhere = folder.filePath(QStringLiteral("no/such/folder/zelvaro_"));
    EXPECT_EQ(run(server.url(QStringLiteral("/z.run")), digestOf(installer), nowhere).failures,
              QList<InstallerDownload::Failure>{InstallerDownload::Failure::storage});
}

// Each request takes the proxy of the settings: an unreachable proxy fails
// the download that would otherwise succeed.
TEST_F(Download, GoesThroughTheProxyOfTheSettings)
{
    tls_test::server server;
    server.set(QStringLiteral("/z.run"), installer);
    QTcpServer closed;
    // Port 0 lets the system choose a free port. Closing the listener again leaves a port number
    // where nobody answers, so connecting to it fails quickly.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 dead_port = closed.serverPort();
    closed.close();
    ProxySet proxy;
    proxy.proxy_type = static_cast<qint32>(ProxyKind::Http);
    proxy.proxy_http_host_name = QStringLiteral("127.0.0.1");
    proxy.proxy_http_port = dead_port;
    settings.setProxy(proxy);
    EXPECT_EQ(run(server.url(QStringLiteral("/z.run")), digestOf(installer), target).failures,
              QList<InstallerDownload::Failure>{InstallerDownload::Failure::network});
    // No request reached the server, so a dead proxy does not make the download fall back to a
    // direct connection.
    EXPECT_EQ(server.started(), 0);
}

TEST(InstallerSwap, ReplacesTheExecutableKeepingItsMode)
{
    QTemporaryDir folder;
    const QString exe = folder.filePath(QStringLiteral("zelvaro"));
    ASSERT_TRUE(test_files::write(exe, "old program"));
    // This is rwxr-xr-x, the usual mode of an installed program.
    const QFile::Permissions mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                    QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    ASSERT_TRUE(QFile::setPermissions(exe, mode));
    EXPECT_EQ(installer_swap::installPending(exe), installer_swap::Outcome::nothing_pending);
    EXPECT_EQ(test_files::read(exe), QByteArray("old program"));

    const QString pending = InstallerDownload::pendingInstallerPath(exe);
    // The pending file is the executable's own path with an underscore added, beside it in the
    // same folder. The next test builds that name by hand, so it depends on this rule.
    EXPECT_EQ(pending, exe + QStringLiteral("_"));
    ASSERT_TRUE(test_files::write(pending, "new program"));
    // The new file is given no execute bit and no rights for group or others, so the mode found
    // after the swap can come only from the old executable.
    ASSERT_TRUE(QFile::setPermissions(pending, QFile::ReadOwner | QFile::WriteOwner));
    EXPECT_EQ(installer_swap::installPending(exe), installer_swap::Outcome::installed);
    EXPECT_EQ(test_files::read(exe), QByteArray("new program"));
    // Qt keeps owner, user, group and other rights in one hex digit each. The mask 0x7077 drops
    // the user digit, which permissions() fills in for the current user but the constant above
    // lacks: 0x7755 read back and 0x7055 set both become 0x7055.
    EXPECT_EQ(QFile::permissions(exe) & 0x7077, mode & 0x7077);
    EXPECT_FALSE(QFile::exists(pending));
}

TEST(InstallerSwap, LeavesTheExecutableWhenThePendingFileIsNoFile)
{
    QTemporaryDir folder;
    const QString exe = folder.filePath(QStringLiteral("zelvaro"));
    ASSERT_TRUE(test_files::write(exe, "old program"));
    // A directory in the place of the pending file is something pending that cannot be installed,
    // so the outcome has to be failed with a reason, not nothing_pending.
    ASSERT_TRUE(QDir().mkpath(exe + QStringLiteral("_")));
    QString error;
    EXPECT_EQ(installer_swap::installPending(exe, &error), installer_swap::Outcome::failed);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(test_files::read(exe), QByteArray("old program"));
}

} // namespace
