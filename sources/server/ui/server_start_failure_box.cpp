/*
 * Builds the warning box for a failed server start and hooks it into the server as its notice. The
 * notice picks the thread: on the GUI thread the box runs at once and holds up the caller until it
 * is closed, elsewhere it is queued and the caller goes on.
 */
#include "server/ui/server_start_failure_box.h"

#include "server/zelvaro_server.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_messagebox.h"
#include "vel_widgets/theme/vel_icon_lib.h"

#include <QCoreApplication>
#include <QThread>

namespace server_boxes {
namespace {

QString box_text(const char* text)
{
    // Looks the texts up in the translation context "Zelvaro_Server", not in one of this
    // namespace.
    return QCoreApplication::translate("Zelvaro_Server", text);
}

} // namespace

std::unique_ptr<Vel_widgets::Vel_messagebox> make_start_failure_box(const QString& error)
{
    using namespace Vel_widgets;
    auto box = std::make_unique<Vel_messagebox>(Vel_messagebox::Warning, box_text("Local Zelvaro Server"),
                                                box_text("Unable to start the server: %1.").arg(error));
    box->addButton(new Vel_button(nullptr, Vel_icon_id::check, box_text("Ok")), QMessageBox::AcceptRole);
    return box;
}

void show_start_failure(const QString& error)
{
    make_start_failure_box(error)->exec();
}

Zelvaro_Server::start_failure_notice install_start_failure_box()
{
    return Zelvaro_Server::installStartFailureNotice([](const QString& error) {
        QCoreApplication* app = QCoreApplication::instance();
        // Without an application object there is no GUI thread to show the box on.
        if (app == nullptr)
            return;
        if (QThread::currentThread() == app->thread())
            show_start_failure(error);
        else
            QMetaObject::invokeMethod(
                app, [error] { show_start_failure(error); }, Qt::QueuedConnection);
    });
}

} // namespace server_boxes
