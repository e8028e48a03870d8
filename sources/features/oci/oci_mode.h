#pragma once

namespace oci {

// Where a program comes from; a script uses one mode only.
enum class mode_t {
    unknown = 0,
    drawn = 1, // signals drawn into the store's transitions
    steps = 2, // steps and loops added by a script
};

} // namespace oci
