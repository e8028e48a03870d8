#pragma once

#include "hw/d3xx/d3xx_api.h"

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

namespace d3xx {

// Loads one variant of the library. Raises library_missing_error() or
// function_missing_error() when it cannot.
class library_loader
{
public:
    virtual ~library_loader() = default;
    virtual std::shared_ptr<api> load(variant which) = 0;
    // Whether the platform's package has this variant at all: only those
    // are loaded and tried.
    virtual bool offers(variant which) const
    {
        (void)which;
        return true;
    }
    // True for a loader of simulated devices (tests and the emulators).
    virtual bool simulated() const { return false; }
};

// The loader used by every D3XX operation; nullptr restores the run-time
// loader of the installed shared libraries. Installing one forgets the loaded
// tables and the chosen variant.
void set_library_loader(std::shared_ptr<library_loader> loader);

// True while the installed loader serves simulated devices: what is meant
// only for an emulator (a placeholder firmware image) is refused otherwise.
bool simulated_library();

// The variant fixed by the first open or listing that succeeded.
variant chosen_variant();

// A library that cannot be loaded: not installed, or lacking a function.
// The run-time loader says so once in the log; a listing finds no devices.
class library_unavailable : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The errors of a failed load.
library_unavailable library_missing_error();
library_unavailable function_missing_error(const std::string& name);

// Whether the installed loader's package has the variant.
bool variant_offered(variant which);

// Used by the link: makes sure the tables of every offered variant are
// loaded (WU first, then plain; a failure raises and leaves that table
// unloaded for the next try) and gives the chosen variant's table, or the
// requested one while none is chosen (the offered one when the requested
// is not).
std::shared_ptr<api> table_for(variant requested);
void choose_variant(variant which);

// Taken and released by a listing that waits for the bus to be idle.
std::mutex& d3xx_lock();

// Makes sure the process-wide tables exist before a longer-lived user.
void touch_process_state();

} // namespace d3xx
