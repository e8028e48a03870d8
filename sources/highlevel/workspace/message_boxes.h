#pragma once

// The one way the workspace asks the user something or tells of an error.
// The program shows the kit's message boxes; tests install answerers.

#include <QString>

#include <functional>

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

// Installs handlers (empty members keep the message boxes) and returns the
// ones in place before, for the caller to put back.
handlers install(handlers replacement);

} // namespace workspace_boxes
