#pragma once

#include <QString>
#include <QStringList>

// Exit code of a second start whose arguments did not reach the running
// instance (the reason is in its log).
constexpr int exit_code_handover_failed = 2;

// The arguments as the running instance must see them: file arguments
// relative to this process's working folder are made absolute, since the
// running instance has another working folder. The program path stays first.
QStringList absoluteFileArguments(const QStringList& arguments, const QString& working_folder);

// The second start: hands the arguments to the instance listening on
// instance_key, one sender at a time (message_key guards that). Returns the
// process exit code: 0 when handed over, exit_code_handover_failed otherwise.
int handOverToRunningInstance(const QString& instance_key, const QString& message_key,
                              const QStringList& arguments, int wait_ms);
