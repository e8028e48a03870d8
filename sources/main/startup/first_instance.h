#pragma once

#include <QStringList>

#include <functional>

class AppSettings;
class LocalPeer;
class StartupShell;
class SystemInfo;

// Exit code when an exception escaped the event loop.
constexpr int exit_code_unhandled_exception = 1;

// Empties the last-session folder, creating it (with its parents) owner-only.
void resetLastSessionFolder(const QString& path);

// The first instance from its listening peer to the end of its event loop:
// crash-report offer, log roll-over, last-session folder, crash flag, theme,
// main window, the file argument, the dark-theme question, the silent update
// check, the event loop inside an exception net. Returns the exit code.
int runFirstInstance(AppSettings& settings, const SystemInfo& system_info, LocalPeer& peer,
                     StartupShell& shell, const QStringList& arguments,
                     const std::function<int()>& event_loop);
