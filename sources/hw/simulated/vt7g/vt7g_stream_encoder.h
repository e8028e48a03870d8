#pragma once

#include "hw/simulated/known_signal.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim {

// How a VT7G capture core encodes its samples.
struct vt7g_stream_options
{
    // Runs of seven-sample groups equal to the sample before them go as
    // repeat records (kind 1) instead of data records.
    bool repeat_records = true;
    // A longer run takes several repeat records in a row.
    std::uint32_t max_repeat_count = 0xFFFFFF;
    // The stream opens with a repeat record, which the host must ignore.
    bool leading_repeat = false;
    // The signal channel played on the aux input (bit 18), -1 for none.
    int aux_channel = -1;
};

// The USB 3 stream of one capture core: 16-byte records, and for each record
// the samples covered by the stream up to and including it.
struct vt7g_stream
{
    std::vector<std::uint8_t> bytes;
    std::vector<std::int64_t> samples_after_record;

    std::size_t records() const { return samples_after_record.size(); }
    // Bytes of the longest prefix of whole records covering at most this
    // many samples.
    std::size_t bytes_through(std::int64_t samples) const;
    // Samples covered by the whole records among the first bytes.
    std::int64_t samples_in(std::size_t bytes) const;
};

// Encodes channels first_channel to first_channel + 17 of the signal (fewer
// when the signal ends before) as one capture core's stream: seven samples
// per data record (the last record repeats the signal's last level to fill
// it up), a trigger-flags record before the data record holding the
// signal's trigger sample (none when it lies outside the signal) and 0xFF
// after it, aux records where the aux levels change.
vt7g_stream encode_vt7g_stream(const known_signal& signal, std::size_t first_channel,
                               const vt7g_stream_options& options = {});

// Single records, for tests that build streams by hand.
namespace vt7g_record {
std::vector<std::uint8_t> samples(const std::uint32_t (&words)[7]);
std::vector<std::uint8_t> repeat(std::uint32_t count);
std::vector<std::uint8_t> trigger_flags(std::uint8_t flags);
std::vector<std::uint8_t> aux(std::uint8_t bits);
} // namespace vt7g_record

} // namespace sim
