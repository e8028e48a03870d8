/*
 * Builds and runs the message boxes of the workspace file paths. A request goes first to the
 * installed handler, if there is one; otherwise make_box builds the box and it runs modally, on
 * the GUI thread when an application object exists. The handler is shared by all threads behind
 * one mutex, so a reader on a worker may ask for a box too.
 */
#include "highlevel/workspace/workspace_file_boxes.h"

#include "hw/device_identification.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_messagebox.h"
#include "vel_widgets/theme/vel_icon_lib.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QThread>
#include <QUrl>

#include <mutex>

namespace workspace_file_boxes {
namespace {

// Translates at each call, in the context "Workspace", so the texts here share the translations of
// that context.
QString file_box_text(const char* text)
{
    return QCoreApplication::translate("Workspace", text);
}

QString file_box_title(const char* word)
{
    // Both parts go into one arg() call, which fills the places in a single pass: a "%1" inside
    // the application's name stays as it is. An application named App gives "App: corrupted file".
    return QStringLiteral("%1%2").arg(QCoreApplication::applicationName() + QStringLiteral(": "),
                                      file_box_text(word));
}

// Guards file_box_handler: show() may read it on a worker while install() swaps it on another
// thread.
std::mutex file_box_mutex;
handler file_box_handler;

void open_compatibility_page()
{
    QDesktopServices::openUrl(QUrl(QString::fromLatin1(hw::get_compatibility_url())));
}

} // namespace

// Only builds the box; the caller runs it with exec() and owns it. on_website matters for the
// too-old box alone, and details for the two troubles boxes alone.
std::unique_ptr<Vel_widgets::Vel_messagebox> make_box(box which, std::function<void()> on_website,
                                                      const QString& details)
{
    using namespace Vel_widgets;
    const char* close_text = "Close";
    std::unique_ptr<Vel_messagebox> result;
    switch (which) {
    case box::corrupted_file:
        result =
            std::make_unique<Vel_messagebox>(Vel_messagebox::Warning, file_box_title("corrupted file"),
                                             file_box_text("The file you're trying to load is corrupted."));
        result->addButton(new Vel_button(nullptr, Vel_icon_id::close, file_box_text(close_text)),
                          QMessageBox::AcceptRole);
        break;
    // The braces end the scope of `website`: without them the later case labels would jump over
    // its initialization, which does not compile.
    case box::too_old_file: {
        result = std::make_unique<Vel_messagebox>(
            Vel_messagebox::Warning, file_box_title("too old file"),
            file_box_text("The file you're trying to load is not supported. If you're trying to open a file "
                          "created by an older version of Zelvaro, there may be a way to recover it. Please "
                          "follow the instructions on our website."));
        result->addButton(new Vel_button(nullptr, Vel_icon_id::close, file_box_text(close_text)),
                          QMessageBox::AcceptRole);
        auto* website = new Vel_button(nullptr, Vel_icon_id::check, file_box_text("Check on website"));
        result->addButton(website, QMessageBox::NoRole);
        // An empty on_website falls back to the compatibility page, which is what show() relies on
        // when it passes {}.
        QObject::connect(website, &QAbstractButton::pressed, website,
                         on_website ? on_website : std::function<void()>(&open_compatibility_page));
        break;
    }
    case box::troubles:
    case box::troubles_old:
        result = std::make_unique<Vel_messagebox>(
            Vel_messagebox::Warning,
            file_box_title(which == box::troubles ? "troubles when charging file"
                                                  : "troubles when charging old file"),
            file_box_text("Configurations may not be correctly loaded."));
        // What was left out names scripts and records of the file: as written.
        result->setInformativeText(details);
        result->addButton(new Vel_button(nullptr, Vel_icon_id::close, file_box_text(close_text)),
                          QMessageBox::ApplyRole);
        break;
    case box::old_product:
        result = std::make_unique<Vel_messagebox>(
            Vel_messagebox::Error, file_box_title("Open file"),
            file_box_text("Fennic-2 workspaces cannot be openned by this version of Zelvaro. Please contact "
                          "Velomar support for further assistance."));
        result->addButton(new Vel_button(nullptr, Vel_icon_id::check, file_box_text(close_text)),
                          QMessageBox::AcceptRole);
        break;
    }
    return result;
}

void show(box which, const QString& details)
{
    // Copied under the lock and called after it is released, so a handler may itself call show()
    // or install() without a deadlock.
    handler current;
    {
        std::lock_guard<std::mutex> lock(file_box_mutex);
        current = file_box_handler;
    }
    if (current) {
        current(which, details);
        return;
    }
    QCoreApplication* app = QCoreApplication::instance();
    // Widgets may only be used on the GUI thread. Without an application object there is no thread
    // to compare with, and the box runs right here.
    if (app != nullptr && QThread::currentThread() != app->thread()) {
        // A reader on a worker: the box shows on the GUI thread, and the
        // reader goes on meanwhile.
        QMetaObject::invokeMethod(
            app, [which, details] { make_box(which, {}, details)->exec(); }, Qt::QueuedConnection);
        return;
    }
    make_box(which, {}, details)->exec();
}

handler install(handler replacement)
{
    // After the swap `replacement` holds the earlier handler, empty if there was none, and goes
    // back to the caller.
    std::lock_guard<std::mutex> lock(file_box_mutex);
    std::swap(file_box_handler, replacement);
    return replacement;
}

} // namespace workspace_file_boxes
