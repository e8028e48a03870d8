#include "hw/zelvaro_capture/capture_log.h"

#include <QMessageLogger>

namespace hw {

std::function<void(std::string)> capture_log_fn()
{
    return [](std::string text) {
        // The lines keep the location the workspace's device part has always
        // logged them under, so that log readers find them where they expect.
        QMessageLogger("highlevel/workspace/workspace_device", 213,
                       "Workspace_device::<lambda(std::__cxx11::string)>", "default")
            .debug("%s", text.c_str());
    };
}

} // namespace hw
