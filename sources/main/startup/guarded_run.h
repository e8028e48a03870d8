#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class LocalPeer;
class StartupShell;

// Starts the program again: its path and its arguments.
using RestartLauncher = std::function<void(const QString& program, const QStringList& arguments)>;

// The launcher of a real run: the program, detached from this process.
void startProgramDetached(const QString& program, const QStringList& arguments);

// This process as the program's one instance, from its run guard to its end.
// When another instance holds the guard, the arguments are handed over to it
// and the hand-over's exit code is returned. Otherwise the process listens
// for hand-overs and runs `first_instance` with the listening peer; then it
// stops listening and releases the guard, and only after that, when the
// shell asks for a restart, starts `program` again through `restart`: the
// new instance must find the guard free, or it would hand over to this
// dying one and exit. Returns the first instance's exit code.
int runGuardedInstance(const QString& instance_key, const QString& message_key,
                       const QStringList& handover_arguments, const StartupShell& shell,
                       const std::function<int(LocalPeer& peer)>& first_instance, const QString& program,
                       const RestartLauncher& restart);
