#pragma once

// The steps of a family's firmware check at workspace creation: where its
// image and version travel in the resources, and the core operations the
// check runs over them.

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace workspace_firmware {

struct check
{
    // Names the log lines: "<family> open", "<family> no update needed" ...
    const char* family;
    QString version_path;
    QString image_path;
    std::function<void()> open;
    // The device's firmware must be replaced by the image of this version.
    std::function<bool(int version)> is_needed;
    std::function<void(const std::vector<std::uint8_t>& image)> launch;
    std::function<bool()> update_done;
    // The core's update thread still runs.
    std::function<bool()> update_running;
    std::function<void()> close;
};

// The version a version file holds as decimal text (surrounding white space
// ignored); nothing when it cannot be opened, 0 when it holds no number.
// ok tells whether it held one.
bool read_version(const QString& path, int& version, bool& ok);

} // namespace workspace_firmware
