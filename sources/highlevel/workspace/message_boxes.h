#pragma once

// The one way the workspace asks the user something or tells of an error.
// The program shows the kit's message boxes; tests install answerers.

#include <QString>

#include <functional>
#include <memory>

namespace Vel_widgets {
class Vel_messagebox;
}

namespace workspace_boxes {

struct handlers
{
    // True for "Yes".
    std::function<bool(const QString& text)> ask_yes_no;
    std::function<void(const QString& text)> show_error;
};

// Runs on the GUI thread.
bool ask_yes_no(const QString& text);
void show_error(const QString& text);

// The boxes the program runs: a warning with "Yes" and "No", an error with
// "Ok"; the buttons in that order.
std::unique_ptr<Vel_widgets::Vel_messagebox> make_yes_no_box(const QString& text);
std::unique_ptr<Vel_widgets::Vel_messagebox> make_error_box(const QString& text);

// Installs handlers (empty members keep the message boxes) and returns the
// ones in place before, for the caller to put back.
handlers install(handlers replacement);

} // namespace workspace_boxes
