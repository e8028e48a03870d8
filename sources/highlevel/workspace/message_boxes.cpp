#include "highlevel/workspace/message_boxes.h"

#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_messagebox.h"
#include "vel_widgets/theme/vel_icon_lib.h"

#include <QCoreApplication>

#include <mutex>

namespace workspace_boxes {
namespace {

QString box_title(const QString& word)
{
    return QStringLiteral("%1%2").arg(QCoreApplication::applicationName() + QStringLiteral(": "), word);
}

bool run_yes_no_box(const QString& text)
{
    using namespace Vel_widgets;
    Vel_messagebox box(Vel_messagebox::Warning, box_title(QCoreApplication::translate("Workspace_device", "Warning")),
                       text);
    auto* yes = new Vel_button(nullptr, Vel_icon_id::check, QCoreApplication::translate("Workspace_device", "Yes"));
    auto* no = new Vel_button(nullptr, Vel_icon_id::check, QCoreApplication::translate("Workspace_device", "No"));
    box.addButton(yes, QMessageBox::AcceptRole);
    box.addButton(no, QMessageBox::AcceptRole);
    box.exec();
    return box.clickedButton() == yes;
}

void run_error_box(const QString& text)
{
    using namespace Vel_widgets;
    Vel_messagebox box(Vel_messagebox::Error, box_title(QCoreApplication::translate("Workspace_device", "Error")),
                       text);
    box.addButton(new Vel_button(nullptr, Vel_icon_id::check, QCoreApplication::translate("Workspace_device", "Ok")),
                  QMessageBox::AcceptRole);
    box.exec();
}

std::mutex handlers_mutex;
handlers installed;

handlers current()
{
    std::lock_guard<std::mutex> lock(handlers_mutex);
    return installed;
}

} // namespace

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
    std::swap(installed, replacement);
    return replacement;
}

} // namespace workspace_boxes
