#pragma once

#include <functional>
#include <string>

namespace hw {

// The log callback the workspace gives every capture sink: each text becomes
// one debug line of the application log, unchanged.
std::function<void(std::string)> capture_log_fn();

} // namespace hw
