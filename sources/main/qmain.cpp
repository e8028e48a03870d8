#include "main/qmain.h"

#include "main/application_shell.h"
#include "main/startup/first_instance.h"
#include "main/startup/handover.h"
#include "main/startup/instance_keys.h"

#include "global/app_settings.h"
#include "global/app_version.h"
#include "global/keyring/desktop_secret_store.h"
#include "global/log_message_handler.h"
#include "global/system_info.h"
#include "singleinstance/instance_guard.h"
#include "singleinstance/local_peer.h"
#include "update/installer_swap.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QNetworkProxyFactory>
#include <QProcess>
#include <QSslSocket>

namespace {

const QString organisation_name = QStringLiteral("Velomar");
const QString organisation_domain = QStringLiteral("velomar.example");

} // namespace

int qMain(int argc, char** argv)
{
    // Before the application object: the high-DPI attributes come from it.
    // Lives as long as the process.
    auto* settings = new AppSettings(AppSettings::defaultDataFolder(), makeDesktopSecretStore());
    AppSettings::setGlobal(settings);
    if (settings->getHdpiDisplay()) {
        QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
        QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);
    }

    QApplication app(argc, argv);
    QCoreApplication::addLibraryPath(QCoreApplication::applicationDirPath());
    QCoreApplication::setOrganizationDomain(organisation_domain);
    QCoreApplication::setOrganizationName(organisation_name);
    QCoreApplication::setApplicationName(AppVersion::name());
    QCoreApplication::setApplicationVersion(AppVersion::version());
    QNetworkProxyFactory::setUseSystemConfiguration(true);

    // The log needs its folder from the first line of a first run on.
    QDir().mkpath(settings->dataFolder());
    installLogMessageHandler(settings->logFilePath());
    qDebug("\n\n\n");
    for (const QString& warning : settings->takeLoadWarnings())
        qWarning().noquote() << warning;
    settings->loadSecrets();
    qDebug() << "OpenSsl version\t" << QSslSocket::sslLibraryBuildVersionString()
             << QSslSocket::sslLibraryVersionString();

    SystemInfo system_info;
    system_info.feedback();

    const QString instance_key = instanceKey(QCoreApplication::organizationName(),
                                             QCoreApplication::applicationName(), QStringLiteral("1"));
    int exit_code = 0;
    bool restart = false;
    {
        InstanceGuard guard(instance_key);
        if (!guard.tryToRun()) {
            const QString message_key =
                instanceKey(QCoreApplication::organizationName(), QCoreApplication::applicationName(),
                            QStringLiteral("message"));
            return handOverToRunningInstance(
                instance_key, message_key,
                absoluteFileArguments(QCoreApplication::arguments(), QDir::currentPath()), LocalPeer::timeout_ms);
        }

        LocalPeer peer;
        peer.startListening(instance_key);
        ApplicationShell shell;
        exit_code = runFirstInstance(*settings, system_info, peer, shell, QCoreApplication::arguments(),
                                     [] { return QApplication::exec(); });
        restart = shell.restartRequested();
    }
    // The run guard and the hand-over socket are released by now, so the new
    // instance runs on its own instead of handing over to this one.
    if (restart) {
        // A verified update waiting beside the executable takes its place
        // first; a failed install leaves the old program to start.
        installer_swap::installPending(QCoreApplication::applicationFilePath());
        qDebug() << "Restarting" << QCoreApplication::applicationFilePath();
        QProcess::startDetached(QCoreApplication::applicationFilePath(), QStringList());
    }
    return exit_code;
}
