#pragma once

#include "features/oci/oci_caps.h"
#include "features/oci/oci_store.h"
#include "features/oci/oci_word.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace oci {

// The io code of a pattern-generator channel.
using io_t = std::uint8_t;

// The pattern generator of one device: its capabilities, its program store
// and the device family's callbacks that load a program and set outputs.
class core
{
public:
    // Filled and owned by the device family; an empty slot raises
    // std::bad_function_call when called.
    struct callbacks
    {
        std::function<void(std::uint64_t clock_output, bool enabled)> set_clock_output_enable;
        std::function<void(std::uint64_t clock_output, std::uint64_t value)> set_clock_output_value;
        std::function<void(std::uint64_t channel, bool level)> set_idle_state;
        std::function<bool(std::uint64_t channel, io_t io)> set_io;
        std::function<bool(std::uint64_t channel, std::uint16_t millivolts)> set_out_voltage;
        // Two slots the device family may use; the core never calls them.
        std::function<void()> device_slot_6;
        std::function<void()> device_slot_7;
        std::function<std::uint32_t()> get_sample_rate;
        // False when the program does not fit the device.
        std::function<bool(std::vector<word>& program)> load_chunk;
        std::function<bool(std::uint32_t timeout_ms)> wait_done;
    };

    // device stays valid as long as the core.
    core(std::uint16_t model_variant, callbacks* device);

    void set_clock_output(std::uint64_t clock_output, std::uint8_t enabled);
    void set_clock_output(std::uint64_t clock_output, std::uint64_t value);
    void set_idle_state(std::uint64_t channel, std::uint8_t level);
    bool set_io(std::uint64_t channel, io_t io);
    bool set_out_voltage(std::uint64_t channel, std::uint16_t millivolts);
    void set_repeat_count(std::uint32_t count) { store_.set_repeat_count(count); }
    std::uint32_t get_sample_rate();
    bool wait_done(std::uint32_t timeout_ms);
    std::int64_t get_max_samples_count() const { return store_.transitions().get_max_samples_count(); }

    // Builds the program and hands it to the device; the store is cleared
    // whether the device took it or not. False when it did not fit. An
    // invalid program raises std::invalid_argument and leaves the store as
    // it was.
    bool start_chunk();

    const caps& capabilities() const { return caps_; }
    store& program() { return store_; }

private:
    caps caps_;
    store store_;
    callbacks* device_;
};

} // namespace oci
