/*
 * Reads a firmware image from the Qt resources built into the application and returns its bytes,
 * registering the resources on first use.
 */
#include "hw/vt7g/firmware/firmware_images.h"

#include <QFile>

#include <mutex>

// Resources of a static library are not registered on their own.
static void register_vt7g_firmware()
{
    static std::once_flag registered;
    // Q_INIT_RESOURCE cannot be used inside a namespace, so this function stands outside vt7g.
    std::call_once(registered, [] { Q_INIT_RESOURCE(vt7g_fw); });
}

namespace vt7g {

namespace {

const char* resource_of(fw_t kind)
{
    switch (kind) {
    case fw_t::core:
        return ":/lowlevel/vt7g_fw/fpga.bin";
    case fw_t::controller:
        return ":/lowlevel/vt7g_fw/mcu.bin";
    case fw_t::recovery:
        break;
    }
    return ":/lowlevel/vt7g_fw/recovery.bin";
}

} // namespace

std::vector<std::uint8_t> carried_image(fw_t kind)
{
    // Has to run before the open, which would otherwise not find the path.
    register_vt7g_firmware();
    QFile file(QString::fromLatin1(resource_of(kind)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

} // namespace vt7g
