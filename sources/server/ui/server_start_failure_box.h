#pragma once

#include "server/zelvaro_server.h"

#include <QString>

#include <memory>

namespace Vel_widgets {
class Vel_messagebox;
}

namespace server_boxes {

// "Local Zelvaro Server": "Unable to start the server: <error>." with one "Ok".
std::unique_ptr<Vel_widgets::Vel_messagebox> make_start_failure_box(const QString& error);
// Runs that box, modal, on the GUI thread.
void show_start_failure(const QString& error);

// Makes the box the server's start-failure notice (Zelvaro_Server::
// installStartFailureNotice): every failed start shows it, a start made
// while the server is built included. The box runs on the GUI thread; from
// another thread it is queued there. Returns the notice in place before.
Zelvaro_Server::start_failure_notice install_start_failure_box();

} // namespace server_boxes
