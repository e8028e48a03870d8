#pragma once

// The texts the user reads when a device step fails.

#include <QString>

#include <optional>

namespace hw {
class exception;
}
namespace d2xx {
class exception;
}
namespace d3xx {
class exception;
}

namespace workspace_errors {

// No text for code 8: the user aborted, there is nothing to tell.
std::optional<QString> hw_error_text(const hw::exception& error);
QString d2xx_error_text(const d2xx::exception& error);
QString d3xx_error_text(const d3xx::exception& error);

} // namespace workspace_errors
