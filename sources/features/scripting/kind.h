#pragma once

#include <QString>

#include <cstdint>

namespace script {

// What a script instance is; the value travels in workspace files as one byte.
enum class kind : std::uint8_t {
    undefined = 0,
    builder = 1,
    pattern_gen = 2,
    decoder = 3,
    trigger = 4,
};

// Name shown in front of the instance's console lines; empty for unknown values.
QString kind_name(kind k);

} // namespace script
