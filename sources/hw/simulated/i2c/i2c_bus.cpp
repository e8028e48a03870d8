/*
 * Lets several slaves share two lines by combining their pulls: each member's wire records its own
 * pull, and pulls_changed hands the combined result to the owner. A move by the master enters at
 * lines_changed, which runs the attached slaves and then decodes the lines into the trace. Neither
 * mutex is held while a slave or the pull callback runs.
 */
#include "hw/simulated/i2c/i2c_bus.h"

#include <cstdio>

namespace sim {

i2c_bus::i2c_bus(wiring lines) : lines_(std::move(lines)) {}

i2c_slave& i2c_bus::attach(std::uint8_t address)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Held by pointer, so the returned slave and the references inside the member stay valid when
    // the vector grows.
    members_.push_back(std::make_unique<member>(*this, address));
    return members_.back()->slave;
}

void i2c_bus::detach(std::uint8_t address)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& m : members_) {
            if (m->address == address) {
                // The member stays in the list, but its pulls are dropped so that a slave detached
                // in the middle of an acknowledge does not hold the line.
                m->attached = false;
                m->sda_low = false;
                m->scl_low = false;
            }
        }
    }
    pulls_changed();
}

void i2c_bus::lines_changed()
{
    std::vector<member*> attached;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& m : members_) {
            if (m->attached) {
                // Collected first, because a slave's pulls lock mutex_ again.
                attached.push_back(m.get());
            }
        }
    }
    for (member* m : attached) {
        m->slave.lines_changed();
    }
    follow_trace();
}

void i2c_bus::member_wire::pull_sda_low(bool low)
{
    {
        std::lock_guard<std::mutex> lock(bus_.mutex_);
        self_.sda_low = low && self_.attached;
    }
    bus_.pulls_changed();
}

void i2c_bus::member_wire::pull_scl_low(bool low)
{
    {
        std::lock_guard<std::mutex> lock(bus_.mutex_);
        self_.scl_low = low && self_.attached;
    }
    bus_.pulls_changed();
}

void i2c_bus::pulls_changed()
{
    bool sda_low = false;
    bool scl_low = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& m : members_) {
            sda_low = sda_low || m->sda_low;
            scl_low = scl_low || m->scl_low;
        }
    }
    lines_.pull(sda_low, scl_low);
}

void i2c_bus::follow_trace()
{
    const bool sda = lines_.sda();
    const bool scl = lines_.scl();
    std::lock_guard<std::mutex> lock(trace_mutex_);
    // SDA moving while SCL stays high is a start when it falls and a stop when it rises.
    if (scl && previous_scl_ && sda != previous_sda_) {
        trace_.push_back(sda ? "P" : "S");
        in_transfer_ = !sda;
        bits_ = 0;
        shift_ = 0;
    } else if (scl && !previous_scl_ && in_transfer_) {
        // Eight rising edges fill the byte and the ninth reads the acknowledge: bits 01000000 and
        // then a low SDA give "40+".
        if (bits_ < 8) {
            shift_ = static_cast<std::uint8_t>((shift_ << 1) | (sda ? 1 : 0));
            ++bits_;
        } else {
            char text[8];
            std::snprintf(text, sizeof text, "%02X%c", static_cast<unsigned>(shift_), sda ? '-' : '+');
            trace_.push_back(text);
            bits_ = 0;
            shift_ = 0;
        }
    }
    previous_sda_ = sda;
    previous_scl_ = scl;
}

std::vector<std::string> i2c_bus::trace() const
{
    std::lock_guard<std::mutex> lock(trace_mutex_);
    return trace_;
}

void i2c_bus::clear_trace()
{
    std::lock_guard<std::mutex> lock(trace_mutex_);
    trace_.clear();
}

} // namespace sim
