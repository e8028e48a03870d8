#pragma once

#include "hw/d3xx/d3xx_library.h"

namespace d3xx {

// Loads the maker's shared library of a variant at run time and looks up the
// twenty functions.
class runtime_loader : public library_loader
{
public:
    static constexpr const char* wu_library_file = "libftd3xxwu.so";
    static constexpr const char* plain_library_file = "libftd3xx.so";

    std::shared_ptr<api> load(variant which) override;
};

} // namespace d3xx
