// Writes a placeholder firmware image at build time:
//   placeholder_firmware_tool <output file> <version 0..15> <size in bytes>

#include "hw/flash_update/placeholder_firmware.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    // Exit status 2 means wrong arguments, 1 a file that could not be written.
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <output> <version> <size>\n", argv[0]);
        return 2;
    }
    const unsigned long version = std::strtoul(argv[2], nullptr, 10);
    const unsigned long size = std::strtoul(argv[3], nullptr, 10);
    // Text that is not a number parses as 0, so such a size is refused here.
    if (version > 15 || size == 0) {
        std::fprintf(stderr, "version must be 0..15 and size above 0\n");
        return 2;
    }
    // A size too small for marker and version byte is raised: 10 gives 29 bytes.
    const auto image = flash_update::placeholder_image(static_cast<std::uint8_t>(version), size);
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    const bool written = std::fwrite(image.data(), 1, image.size(), out) == image.size();
    // Buffered data may fail only on closing, so this result counts too.
    const bool closed = std::fclose(out) == 0;
    if (!written || !closed) {
        std::fprintf(stderr, "could not write %s\n", argv[1]);
        // Leaves no partial image for the build to pick up.
        std::remove(argv[1]);
        return 1;
    }
    return 0;
}
