#pragma once

#include "hw/simulated/i2c/i2c_slave.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sim {

// Several I2C slaves on one pair of open-drain lines, and a trace of what
// went over them. The owner wires the bus to the lines: pull applies the
// slaves' combined pulls, sda and scl read the lines with every side's pulls.
// A slave that is detached no longer sees the lines (a part missing from the
// board). The trace expects no clock stretching.
class i2c_bus
{
public:
    struct wiring
    {
        std::function<void(bool sda_low, bool scl_low)> pull;
        std::function<bool()> sda;
        std::function<bool()> scl;
    };

    explicit i2c_bus(wiring lines);
    i2c_bus(const i2c_bus&) = delete;
    i2c_bus& operator=(const i2c_bus&) = delete;

    // The slave stays as long as the bus. Attach before the master starts.
    i2c_slave& attach(std::uint8_t address);
    void detach(std::uint8_t address);

    // The master moved a line: every attached slave follows, then the trace.
    void lines_changed();

    // Bus events in order: "S" start (or repeated start), a byte as two hex
    // digits with "+" when the ninth clock saw SDA low (acknowledged) or "-",
    // "P" stop.
    std::vector<std::string> trace() const;
    void clear_trace();

private:
    struct member;
    class member_wire : public i2c_wire
    {
    public:
        member_wire(i2c_bus& bus, member& self) : bus_(bus), self_(self) {}
        void pull_sda_low(bool low) override;
        void pull_scl_low(bool low) override;
        bool sda() const override { return bus_.lines_.sda(); }
        bool scl() const override { return bus_.lines_.scl(); }

    private:
        i2c_bus& bus_;
        member& self_;
    };
    struct member
    {
        member(i2c_bus& bus, std::uint8_t address) : address(address), wire(bus, *this), slave(address, wire)
        {}
        std::uint8_t address;
        bool attached = true;
        bool sda_low = false;
        bool scl_low = false;
        member_wire wire;
        i2c_slave slave;
    };

    void pulls_changed();
    void follow_trace();

    wiring lines_;
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<member>> members_;

    mutable std::mutex trace_mutex_;
    std::vector<std::string> trace_;
    bool previous_sda_ = true;
    bool previous_scl_ = true;
    bool in_transfer_ = false;
    int bits_ = 0;
    std::uint8_t shift_ = 0;
};

} // namespace sim
