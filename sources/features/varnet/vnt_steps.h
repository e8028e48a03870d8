#pragma once

#include "features/varnet/vnt_caps.h"
#include "features/varnet/vnt_clock.h"
#include "features/varnet/vnt_mode.h"
#include "features/varnet/vnt_step.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// The ordered trigger steps of one trigger slot. Each locking operation is
// atomic against the others: the editor and scripts edit the list while a
// device start thread builds device words from it.
class vnt_steps
{
public:
    vnt_steps(const vnt::caps_t& caps, const std::atomic<vnt::mode_t>& mode, vnt_clock& clock);
    vnt_steps(const vnt_steps&) = delete;
    vnt_steps& operator=(const vnt_steps&) = delete;

    // Throws std::out_of_range for an index not below size().
    vnt::step_t get_step(std::uint16_t index) const;
    std::size_t size() const;
    // A copy of the whole list.
    std::vector<vnt::step_t> get_steps() const;
    void clear();
    void append(const vnt::step_t& step);
    void assign(std::vector<vnt::step_t> steps);

    // False, with the reason in text, for an empty list or a step with more
    // than one transition.
    bool check(std::string& text) const;
    // Largest t_max of the steps that use it, 0 when none does.
    double max_t_max() const;

    // Byte form: tag 2, u64 count, the steps. Reading also takes tag 1 (one
    // byte count) and appends the steps read; a damaged list throws and
    // appends nothing.
    void serialize(std::vector<std::uint8_t>& dest) const;
    void deserialize(const std::uint8_t* src, std::size_t size, std::size_t& index);
    void deserialize(const std::vector<std::uint8_t>& src, std::size_t& index)
    {
        deserialize(src.data(), src.size(), index);
    }
    // Reads a list in byte form without touching any slot.
    static std::vector<vnt::step_t> read_list(const std::uint8_t* src, std::size_t size, std::size_t& index);

    // Device words, one per engine step, for the model's word layout (Word is
    // std::uint32_t for KT, std::uint64_t for the others); fits the slot's
    // clock to the longest time in use and stores it. A list the engine
    // cannot run throws std::runtime_error; a model without a fitting layout
    // hw::exception HW_not_supported.
    template <typename Word>
    std::vector<Word> build_hw_steps();

    // Bit bit_pos + i of word becomes bit i of value, for i below width.
    static void set_bits32(std::uint32_t& word, vnt::word_field field, std::uint64_t value);
    static void set_bits64(std::uint64_t& word, vnt::word_field field, std::uint64_t value);

    // Rewrites steps into the level steps the engine understands; sequences
    // merge their delay steps into the step that follows.
    std::vector<vnt::step_t> normalise(const std::vector<vnt::step_t>& steps, bool merge_delays) const;

private:
    static double max_t_max_of(const std::vector<vnt::step_t>& steps);
    // The largest T min or T max in use, 0 when none is.
    static double longest_time_of(const std::vector<vnt::step_t>& steps);
    std::vector<vnt::step_t> pulse_steps() const;

    mutable std::mutex mutex_;
    const vnt::caps_t& caps_;
    const std::atomic<vnt::mode_t>& mode_;
    vnt_clock& clock_;
    std::vector<vnt::step_t> my_steps_;
};
