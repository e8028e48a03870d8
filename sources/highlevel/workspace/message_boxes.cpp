/*
 * Asks yes-or-no questions and reports errors, through installed handlers where there are some and
 * message boxes otherwise. Each call works on a copy of the handlers taken under the mutex, so a
 * replacement affects later calls only.
 */
#include "highlevel/workspace/message_boxes.h"

#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_messagebox.h"
#include "vel_widgets/theme/vel_icon_lib.h"

#include <QCoreApplication>
#include <QThread>

#include <mutex>

namespace workspace_boxes {
namespace {

QString box_title(const QString& word)
{
    // Both parts go in with one arg call, so a percent sign in the application name is not taken
    // for a placeholder.
    return QStringLiteral("%1%2").arg(QCoreApplication::applicationName() + QStringLiteral(": "), word);
}

bool run_yes_no_box(const QString& text)
{
    const auto box = make_yes_no_box(text);
    box->exec();
    // Both buttons have the same role, so only the order in which they were added tells them
    // apart; any result but the first button counts as No.
    return box->clickedButton() == box->buttons().value(0);
}

void run_error_box(const QString& text)
{
    QCoreApplication* app = QCoreApplication::instance();
    // The lambda keeps its own copy of the text, because the caller's string may be gone when the
    // GUI thread gets to it.
    if (app != nullptr && QThread::currentThread() != app->thread()) {
        // Told from a worker: the box shows on the GUI thread, the worker
        // goes on meanwhile.
        QMetaObject::invokeMethod(app, [text] { make_error_box(text)->exec(); }, Qt::QueuedConnection);
        return;
    }
    make_error_box(text)->exec();
}

QString box_text(const char* text)
{
    // The context is part of the lookup key for translations; another one would miss the existing
    // entries.
    return QCoreApplication::translate("Workspace_device", text);
}

std::mutex handlers_mutex;
handlers installed;

handlers current()
{
    // The lock ends before a handler runs, so a handler may itself call install.
    std::lock_guard<std::mutex> lock(handlers_mutex);
    return installed;
}

} // namespace

std::unique_ptr<Vel_widgets::Vel_messagebox> make_yes_no_box(const QString& text)
{
    using namespace Vel_widgets;
    auto box =
        std::make_unique<Vel_messagebox>(Vel_messagebox::Warning, box_title(box_text("Warning")), text);
    box->addButton(new Vel_button(nullptr, Vel_icon_id::check, box_text("Yes")), QMessageBox::AcceptRole);
    box->addButton(new Vel_button(nullptr, Vel_icon_id::check, box_text("No")), QMessageBox::AcceptRole);
    return box;
}

std::unique_ptr<Vel_widgets::Vel_messagebox> make_error_box(const QString& text)
{
    using namespace Vel_widgets;
    auto box = std::make_unique<Vel_messagebox>(Vel_messagebox::Error, box_title(box_text("Error")), text);
    box->addButton(new Vel_button(nullptr, Vel_icon_id::check, box_text("Ok")), QMessageBox::AcceptRole);
    return box;
}

bool ask_yes_no(const QString& text)
{
    const handlers h = current();
    return h.ask_yes_no ? h.ask_yes_no(text) : run_yes_no_box(text);
}

void show_error(const QString& text)
{
    const handlers h = current();
    if (h.show_error) {
        h.show_error(text);
    } else {
        run_error_box(text);
    }
}

handlers install(handlers replacement)
{
    std::lock_guard<std::mutex> lock(handlers_mutex);
    // After the swap the parameter holds the earlier handlers, which go back to the caller.
    std::swap(installed, replacement);
    return replacement;
}

} // namespace workspace_boxes
