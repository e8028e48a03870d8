/*
 * Decodes binary status frames into status records and guards the shared record with a mutex.
 * Parsing follows the byte order of the frame through a cursor that throws at the end of the
 * payload. It fills a copy of the previous record, and the board stores that copy only once the
 * whole frame has parsed.
 */
#include "hw/drivers/driver-rmxg/vt7g_status.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace vt7g {

namespace {

constexpr std::uint8_t frame_format = 1;
constexpr std::uint8_t probe_tag = 1;

class frame_reader
{
public:
    explicit frame_reader(const std::vector<std::uint8_t>& payload) : payload_(payload) {}

    std::uint8_t byte()
    {
        if (index_ >= payload_.size())
            throw std::out_of_range("status frame cut short at byte " + std::to_string(index_));
        return payload_[index_++];
    }
    bool flag() { return byte() != 0; }

private:
    const std::vector<std::uint8_t>& payload_;
    std::size_t index_ = 0;
};

[[noreturn]] void refuse_frame(const char* what)
{
    throw std::runtime_error(std::string("invalid status frame: ") + what);
}

void read_probe(frame_reader& in, probe_status_t& probe)
{
    if (in.byte() != probe_tag)
        refuse_frame("probe tag");
    probe.present = in.flag();
    probe.flag_p = in.flag();
    probe.temperature = in.byte();
    probe.flag_q = in.flag();
    probe.flag_r = in.flag();
    probe.flag_s = in.flag();
}

void read_core(frame_reader& in, core_status_t& core)
{
    const std::uint8_t format = in.byte();
    if (format != 1 && format != 2)
        refuse_frame("core record format");
    core.flag_a = in.flag();
    core.flag_b = in.flag();
    core.oci_done = in.flag();
    // Format 2 carries one byte more here; reading it in format 1 would shift every later field.
    if (format == 2)
        core.oci_paused = in.flag();
    core.overflow = in.flag();
    core.flag_d = in.flag();
    core.triggered = in.flag();
    core.fpga_version = in.byte();
    core.buffer_level = in.byte();
    core.value_b = in.byte();
    for (probe_status_t& probe : core.probes)
        read_probe(in, probe);
}

} // namespace

status_t apply_status_frame(const status_t& previous, const std::vector<std::uint8_t>& payload)
{
    status_t next = previous;
    frame_reader in(payload);
    if (in.byte() != frame_format)
        refuse_frame("format tag");
    next.controller_major = in.byte();
    next.controller_minor = in.byte();
    // The low byte is read in its own statement, because the operands of | have no fixed
    // evaluation order: 0x34 then 0x12 gives 0x1234.
    const std::uint8_t build_low = in.byte();
    next.controller_build = static_cast<std::uint16_t>(build_low | (in.byte() << 8));
    next.temperature = in.byte();
    next.clock_locked = in.flag();
    next.flag_g = in.flag();
    // Cores that remain keep their old values, which format 1 relies on for oci_paused; added
    // cores start from the defaults.
    next.cores.resize(in.byte());
    for (core_status_t& core : next.cores)
        read_core(in, core);
    return next;
}

status_t status_board::get() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return status_;
}

void status_board::set(status_t status)
{
    std::lock_guard<std::mutex> lock(mutex_);
    status_ = std::move(status);
}

void status_board::apply_frame(const std::vector<std::uint8_t>& payload)
{
    // The lock covers parsing too, so no other update can slip in between reading the old record
    // and storing the new one.
    std::lock_guard<std::mutex> lock(mutex_);
    status_ = apply_status_frame(status_, payload);
}

void status_board::apply_oci_done(const std::vector<std::uint8_t>& payload)
{
    const std::uint8_t bits = payload.at(0);
    std::lock_guard<std::mutex> lock(mutex_);
    // Testing i < 8 first keeps the shift in range. A byte of 0x05 marks cores 0 and 2 as done and
    // clears the rest.
    for (std::size_t i = 0; i < status_.cores.size(); ++i)
        status_.cores[i].oci_done = i < 8 && ((bits >> i) & 1) != 0;
}

} // namespace vt7g
