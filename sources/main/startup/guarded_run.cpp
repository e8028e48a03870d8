/*
 * Holds the run guard and the listening peer in an inner block around the first instance, so both
 * are destroyed before the restart check. A process refused by the guard leaves from inside that
 * block and never reaches the restart.
 */
#include "main/startup/guarded_run.h"

#include "main/startup/handover.h"
#include "main/startup/startup_shell.h"

#include "singleinstance/instance_guard.h"
#include "singleinstance/local_peer.h"

#include <QDebug>
#include <QProcess>

void startProgramDetached(const QString& program, const QStringList& arguments)
{
    // A failed start is only logged, so the exit code stays that of the instance that ended.
    if (!QProcess::startDetached(program, arguments))
        qWarning().noquote() << QStringLiteral("Could not start %1 again").arg(program);
}

int runGuardedInstance(const QString& instance_key, const QString& message_key,
                       const QStringList& handover_arguments, const StartupShell& shell,
                       const std::function<int(LocalPeer& peer)>& first_instance, const QString& program,
                       const RestartLauncher& restart)
{
    int exit_code = 0;
    {
        InstanceGuard guard(instance_key);
        if (!guard.tryToRun())
            return handOverToRunningInstance(instance_key, message_key, handover_arguments,
                                             LocalPeer::timeout_ms);
        // Declared after the guard and so destroyed before it: listening ends while the guard is
        // still held.
        LocalPeer peer;
        peer.startListening(instance_key);
        exit_code = first_instance(peer);
    }
    // The hand-over socket and the run guard are gone by now.
    if (shell.restartRequested()) {
        qDebug() << "Restarting" << program;
        restart(program, QStringList());
    }
    return exit_code;
}
