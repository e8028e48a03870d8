#pragma once

#include "hw/drivers/driver-pa2/pa2_config.h"
#include "hw/pa2/communication.h"
#include "vel_cpp/utils/vel_semaphore.h"

#include <cstdint>
#include <mutex>

namespace pa2 {

// Loads the configuration into a PA2 device over its control link
// (command 1, the record's 28-byte form) and waits for the device's
// command-1 answer, whose payload is not looked at.
class config_loader
{
public:
    explicit config_loader(communication& link);
    ~config_loader();
    config_loader(const config_loader&) = delete;
    config_loader& operator=(const config_loader&) = delete;

    // Loads from several threads run one after another. A record beyond its
    // limits (limit_breach) raises hw::exception 5 before anything is sent;
    // without an answer within the timing profile's wait (200 ms) it raises
    // hw::exception 12.
    void load(const config& cfg);

private:
    communication& link_;
    vel::semaphore acknowledged_{1, 0};
    std::mutex load_mutex_;
};

} // namespace pa2
