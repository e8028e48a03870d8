#include "hw/pa2/config_loader.h"

#include "hw/exception.h"
#include "hw/timing_profile.h"

namespace pa2 {

config_loader::config_loader(communication& link) : link_(link)
{
    link_.add_handler(command::config,
                      [this](vel_com::acknowledge, vel_com::bytes) { acknowledged_.notify(); });
}

config_loader::~config_loader()
{
    link_.remove_handler(command::config);
}

void config_loader::load(const config& cfg)
{
    // The record goes to the device as it is: one beyond what the
    // application lets it hold is refused before anything is sent.
    if (limit_breach(cfg) != nullptr) {
        throw hw::exception(hw::HW_invalid_configration);
    }
    std::lock_guard<std::mutex> lock(load_mutex_);
    vel_com::bytes payload;
    cfg.serialize(payload);
    // An answer that came late for the previous load is not this one's.
    acknowledged_.set_count(0);
    link_.send(command::config, payload);
    const auto wait_ms = static_cast<std::uint32_t>(hw::timing().pa2_load_answer_ms);
    if (!acknowledged_.wait(vel::timeout{wait_ms, false})) {
        throw hw::exception(hw::HW_not_responding);
    }
}

} // namespace pa2
