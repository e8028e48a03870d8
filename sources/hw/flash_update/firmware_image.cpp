/*
 * Loads an image and its version text and checks both before building the result, so a caller gets
 * a complete image or an exception.
 */
#include "hw/flash_update/firmware_image.h"

#include "hw/exception.h"

#include <QFile>

namespace flash_update {

firmware_image load_firmware_image(const QString& image_path, const QString& version_path)
{
    QFile image_file(image_path);
    QFile version_file(version_path);
    if (!image_file.open(QIODevice::ReadOnly) || !version_file.open(QIODevice::ReadOnly)) {
        throw hw::exception(hw::HW_invalid_firmware);
    }
    const QByteArray bytes = image_file.readAll();
    bool number = false;
    // Surrounding white space is dropped, so a file holding "7" and a newline gives 7.
    const uint version = QString::fromLatin1(version_file.readAll()).trimmed().toUInt(&number);
    // Checked before the narrowing cast below, which would turn 256 into 0.
    if (bytes.isEmpty() || !number || version > 15) {
        throw hw::exception(hw::HW_invalid_firmware);
    }
    firmware_image image;
    image.bytes.assign(bytes.begin(), bytes.end());
    image.version = static_cast<std::uint8_t>(version);
    return image;
}

} // namespace flash_update
