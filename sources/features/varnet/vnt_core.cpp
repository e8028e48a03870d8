/*
 * Sets up a trigger slot for a model and stores or restores its steps and mode as one record.
 * Capabilities and clock stay out of the record, so a restored slot keeps its old clock until it
 * is fitted again. Restoring parses into locals and commits at the end.
 */
#include "features/varnet/vnt_core.h"

#include <stdexcept>
#include <string>

vnt_core::vnt_core(hw::model_t model) : caps_(vnt::caps_for_model(model)) {}

vnt::caps_t vnt_core::get_caps() const
{
    std::lock_guard<std::mutex> lock(caps_mutex_);
    return caps_;
}

void vnt_core::serialize(std::vector<std::uint8_t>& dest) const
{
    dest.push_back(2);
    steps.serialize(dest);
    dest.push_back(static_cast<std::uint8_t>(mode.load()));
}

void vnt_core::deserialize(const std::uint8_t* src, std::size_t size, std::size_t& index)
{
    std::size_t at = index;
    if (vnt::read_byte(src, size, at) != 2) {
        vnt::throw_corrupted_stream();
    }
    // Read everything first so that a damaged record leaves the slot as it was.
    std::vector<vnt::step_t> steps_read = vnt_steps::read_list(src, size, at);
    const std::uint8_t mode_byte = vnt::read_byte(src, size, at);
    if (!vnt::is_known_mode(mode_byte)) {
        throw std::runtime_error("unknown trigger mode " + std::to_string(mode_byte) + " in trigger record");
    }
    steps.assign(std::move(steps_read));
    mode = static_cast<vnt::mode_t>(mode_byte);
    // Moved last, so after a throw the caller's index still points at the record's start.
    index = at;
}
