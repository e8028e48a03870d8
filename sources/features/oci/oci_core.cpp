/*
 * Passes output settings on to the device callbacks and starts programs: the store builds the
 * words, load_chunk receives them, and the store is then emptied for the next program.
 */
#include "features/oci/oci_core.h"

#include "vel_cpp/utils/vel_assert.h"

#include <QDebug>

namespace oci {

// The store's constructor already reads the capabilities, so caps_ has to stay declared before
// store_.
core::core(std::uint16_t model_variant, callbacks* device)
    : caps_(model_variant), store_(caps_), device_(device)
{
    VEL_ASSERT(device != nullptr);
}

// The type of the second argument picks the overload: std::uint8_t switches the output,
// std::uint64_t sets its value. A plain int would be ambiguous.
void core::set_clock_output(std::uint64_t clock_output, std::uint8_t enabled)
{
    device_->set_clock_output_enable(clock_output, enabled != 0);
}

void core::set_clock_output(std::uint64_t clock_output, std::uint64_t value)
{
    device_->set_clock_output_value(clock_output, value);
}

void core::set_idle_state(std::uint64_t channel, std::uint8_t level)
{
    device_->set_idle_state(channel, level != 0);
}

bool core::set_io(std::uint64_t channel, io_t io)
{
    return device_->set_io(channel, io);
}

bool core::set_out_voltage(std::uint64_t channel, std::uint16_t millivolts)
{
    return device_->set_out_voltage(channel, millivolts);
}

std::uint32_t core::get_sample_rate()
{
    return device_->get_sample_rate();
}

bool core::wait_done(std::uint32_t timeout_ms)
{
    return device_->wait_done(timeout_ms);
}

bool core::start_chunk()
{
    qDebug() << "OCI Core : building chunck";
    std::vector<word> program = store_.build_chunk();
    qDebug() << "OCI Core : Starting chunck";
    if (device_->load_chunk(program)) {
        qDebug() << "OCI Core : Clearing TRS store";
        store_.clear();
        qDebug() << "OCI Core : All done, started";
        return true;
    }
    qDebug() << "OCI Core : Starting chunck failed (chunk too big)";
    // Without this, build_chunk would return the refused words again on the next start.
    store_.clear();
    return false;
}

} // namespace oci
