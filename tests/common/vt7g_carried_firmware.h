#pragma once

// The carried firmware images in an emulated VT7G's file store, so that the
// firmware check at a workspace's creation finds nothing to write.

#include "hw/simulated/vt7g/vt7g_device.h"
#include "hw/vt7g/firmware/firmware_images.h"
#include "hw/vt7g/update.h"
#include "vel_cpp/mbedtls_wrap/sha256.h"

#include <string>
#include <vector>

inline void vt7g_install_carried_firmware(sim::vt7g_device& device)
{
    for (const vt7g::fw_t kind : {vt7g::fw_t::controller, vt7g::fw_t::recovery, vt7g::fw_t::core}) {
        const std::vector<std::uint8_t> image = vt7g::carried_image(kind);
        const vel::sha256_digest digest = vel::sha256(image);
        const std::string name = vt7g::update::file_name(kind);
        device.file_store().put(name, image);
        device.file_store().put(name + ".hash", std::vector<std::uint8_t>(digest.begin(), digest.end()));
    }
}
