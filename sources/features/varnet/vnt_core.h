#pragma once

#include "features/varnet/vnt_caps.h"
#include "features/varnet/vnt_clock.h"
#include "features/varnet/vnt_mode.h"
#include "features/varnet/vnt_steps.h"
#include "hw/device_identification.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

// One trigger slot of a device (trigger A or B): the model's capabilities,
// the chosen mode, the engine clock and the step list.
class vnt_core
{
public:
    // Throws hw::exception HW_not_supported for a model without a trigger engine.
    explicit vnt_core(hw::model_t model);
    vnt_core(const vnt_core&) = delete;
    vnt_core& operator=(const vnt_core&) = delete;

    vnt::caps_t get_caps() const;

    // Byte form: tag 2, the step list, the mode byte.
    void serialize(std::vector<std::uint8_t>& dest) const;
    // Replaces steps and mode; a damaged record throws and changes nothing.
    void deserialize(const std::uint8_t* src, std::size_t size, std::size_t& index);
    void deserialize(const std::vector<std::uint8_t>& src, std::size_t& index)
    {
        deserialize(src.data(), src.size(), index);
    }

private:
    mutable std::mutex caps_mutex_;
    const vnt::caps_t caps_;

public:
    // Written by the trigger editor, read when a capture starts.
    std::atomic<vnt::mode_t> mode{vnt::mode_t::none};
    vnt_clock clock{caps_};
    vnt_steps steps{caps_, mode, clock};
};
