#pragma once

#include <QMetaObject>
#include <QString>

#include <functional>
#include <memory>

class QObject;
class Zelvaro_Server;

namespace Vel_widgets {
class Vel_messagebox;
}

namespace server_boxes {

// "Local Zelvaro Server": "Unable to start the server: <error>." with one "Ok".
std::unique_ptr<Vel_widgets::Vel_messagebox> make_start_failure_box(const QString& error);
// Runs that box, modal, on the GUI thread.
void show_start_failure(const QString& error);

// Shows the box (or calls show instead) each time the server fails to start,
// as long as the context lives.
QMetaObject::Connection show_start_failures(Zelvaro_Server* server, QObject* context,
                                            std::function<void(const QString&)> show = show_start_failure);

} // namespace server_boxes
