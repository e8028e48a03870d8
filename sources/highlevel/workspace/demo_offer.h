#pragma once

// What a demo start offers before its first capture (the demo dialog). The
// dialog lives above the workspace layer, so the program installs it here.

#include <functional>

class Workspace;

namespace demo_offer {

using runner = std::function<void(Workspace& workspace)>;

// Runs the installed offer on the GUI thread; nothing while none is installed.
void run(Workspace& workspace);
// Installs an offer (empty for none) and returns the one in place before.
runner install(runner replacement);

} // namespace demo_offer
