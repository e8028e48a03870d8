/*
 * Prepares a second start's arguments and sends them to the listening instance. Two guards are
 * involved: the run guard the caller failed to get, and a message guard that admits one sender at
 * a time.
 */
#include "main/startup/handover.h"

#include "singleinstance/instance_guard.h"
#include "singleinstance/local_peer.h"

#include <QDebug>
#include <QDir>

QStringList absoluteFileArguments(const QStringList& arguments, const QString& working_folder)
{
    QStringList absolute = arguments;
    const QDir folder(working_folder);
    for (int i = 1; i < absolute.size(); ++i) {
        // In /home/u, "../a.txt" becomes "/home/a.txt". An empty argument stays empty, as
        // resolving it would give the folder itself.
        if (!absolute[i].isEmpty() && QDir::isRelativePath(absolute[i]))
            absolute[i] = QDir::cleanPath(folder.absoluteFilePath(absolute[i]));
    }
    return absolute;
}

int handOverToRunningInstance(const QString& instance_key, const QString& message_key,
                              const QStringList& arguments, int wait_ms)
{
    qDebug() << "Previous instance detected!";
    // Held until this function returns, so it covers the whole send, including the wait.
    InstanceGuard message_guard(message_key);
    if (!message_guard.tryToRun()) {
        qWarning()
            << "Another start is handing its arguments over at this moment: these arguments are not handed "
               "over";
        return exit_code_handover_failed;
    }
    LocalPeer peer;
    QString error;
    if (!peer.sendInstanceArguments(instance_key, arguments, &error, wait_ms)) {
        qWarning().noquote()
            << QStringLiteral("The arguments could not be handed to the running instance: %1").arg(error);
        return exit_code_handover_failed;
    }
    return 0;
}
