#pragma once

// The boxes of the workspace file paths (save, load, duplicate). The program
// runs the kit's message boxes; tests install an answerer that notes which
// box a path asked for.

#include <QString>

#include <functional>
#include <memory>

namespace Vel_widgets {
class Vel_messagebox;
}

namespace workspace_file_boxes {

enum class box {
    corrupted_file,
    too_old_file,
    troubles,     // a section of a current file could not be read whole
    troubles_old, // the same for a file of the older container
    old_product,  // workspaces of the older product, refused
};

// The box and the text that says what it is about (for the troubles boxes:
// what was left out of the workspace); the text may be empty.
using handler = std::function<void(box, const QString& details)>;

// Runs the box on the GUI thread (modal), or hands it to the installed handler.
void show(box which, const QString& details = QString());
// The box the program runs for `which`; "Check on website" of the too-old
// box calls on_website; details go below the box's text.
std::unique_ptr<Vel_widgets::Vel_messagebox> make_box(box which, std::function<void()> on_website = {},
                                                      const QString& details = QString());

// Installs a handler (an empty one brings the message boxes back) and
// returns the one in place before, for the caller to put back.
handler install(handler replacement);

} // namespace workspace_file_boxes
