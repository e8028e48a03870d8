#pragma once

#include "hw/d3xx/d3xx_library.h"

#include <mutex>
#include <set>
#include <string>

namespace d3xx {

// Loads the maker's shared library at run time and looks up the twenty
// functions. The maker's Linux package has one library, the plain variant;
// the WU variant exists on Windows only.
class runtime_loader : public library_loader
{
public:
    static constexpr const char* plain_library_file = "libftd3xx.so";

    std::shared_ptr<api> load(variant which) override;
    bool offers(variant which) const override { return which == variant::plain; }

private:
    // What a failed load says goes to the log once per loader (the devices
    // monitor retries on every pass), at debug level as any information of
    // the device layer (info lines are the user's actions): without the
    // library only the D3XX devices are not listed.
    void say_once(const std::string& line);

    std::mutex said_mutex_;
    std::set<std::string> said_;
};

} // namespace d3xx
