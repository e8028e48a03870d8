#include "main/qmain.h"

#include "main/application_shell.h"
#include "main/gone_frame_error_filter.h"
#include "main/startup/first_instance.h"
#include "main/startup/guarded_run.h"
#include "main/startup/handover.h"
#include "main/startup/instance_keys.h"

#include "global/app_settings.h"
#include "global/app_version.h"
#include "global/keyring/desktop_secret_store.h"
#include "global/log_message_handler.h"
#include "global/network_requests.h"
#include "global/system_info.h"
#include "singleinstance/local_peer.h"
#include "update/installer_swap.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QNetworkProxyFactory>
#include <QSslSocket>

#include <cstdlib>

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
    // Before any window: closing a dialog under X11 can make Qt ask about a
    // window manager's frame that is already gone (see the filter).
    GoneFrameErrorFilter gone_frames;
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        app.installNativeEventFilter(&gone_frames);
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
    const QString message_key = instanceKey(QCoreApplication::organizationName(),
                                            QCoreApplication::applicationName(), QStringLiteral("message"));
    int result = 0;
    {
        ApplicationShell shell;
        // The restart runs once the run guard and the hand-over socket are
        // released. A verified update waiting beside the executable takes its
        // place first; a failed install leaves the old program to start.
        const auto restart = [](const QString& program, const QStringList& arguments) {
            installer_swap::installPending(program);
            startProgramDetached(program, arguments);
        };
        result = runGuardedInstance(
            instance_key, message_key, absoluteFileArguments(QCoreApplication::arguments(), QDir::currentPath()),
            shell,
            [&](LocalPeer& peer) {
                return runFirstInstance(*settings, system_info, peer, shell, QCoreApplication::arguments(),
                                        [] { return QApplication::exec(); });
            },
            QCoreApplication::applicationFilePath(), restart);
    }
    // Every window, workspace and thread of the application has ended, the
    // settings are saved and each log line is written whole. What is left is
    // Qt's own end, which waits for the host-name lookups still running: one
    // of a request dropped unanswered (the update check of a machine whose
    // name server does not answer) may take the resolver's whole time-out.
    if (network_requests::lookupMayStillRun()) {
        qDebug() << "A request ended unanswered: the process ends without waiting for its host-name lookup";
        std::_Exit(result);
    }
    return result;
}
