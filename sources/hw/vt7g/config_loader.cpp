/*
 * Sends configurations and run switches as command frames, each exchange blocking its caller until
 * the reply arrives or the wait is given up. Each command has its own semaphore: a handler
 * registered on the link releases it when a frame of that command comes in, and the operation
 * waits on it through exchange.
 */
#include "hw/vt7g/config_loader.h"

#include "hw/exception.h"
#include "hw/vt7g/reply_exchange.h"

namespace vt7g {

config_loader::config_loader(communication& link) : link_(link)
{
    link_.add_handler(command::config, reply_releaser(config_reply_));
    link_.add_handler(command::capture_enable, reply_releaser(capture_enable_reply_));
    link_.add_handler(command::oci_run, reply_releaser(oci_run_reply_));
    link_.add_handler(command::oci_settings, reply_releaser(oci_settings_reply_));
}

config_loader::~config_loader()
{
    // The handlers work on semaphores owned by this object, so they leave the link before those
    // are destroyed. A command added to the constructor must be added here too.
    for (std::uint8_t code :
         {command::config, command::capture_enable, command::oci_run, command::oci_settings}) {
        link_.remove_handler(code);
    }
}

namespace {

// The loader sends the record's own bytes: one beyond what the application
// lets it hold never reaches the device.
void refuse_beyond_limits(const config& cfg)
{
    if (limit_breach(cfg) != nullptr)
        throw hw::exception(hw::HW_invalid_configration);
}

// The pattern-generator settings carry the groups' blocks alone.
void refuse_groups_beyond_limits(const config& cfg)
{
    for (const group_t& group : cfg.groups) {
        if (limit_breach(group) != nullptr)
            throw hw::exception(hw::HW_invalid_configration);
    }
}

} // namespace

void config_loader::load_config(const config& cfg)
{
    refuse_beyond_limits(cfg);
    // Held until the exchange ends: two loads at once would wait on the same semaphore, and one
    // answer could release the wrong caller.
    std::lock_guard<std::mutex> lock(config_mutex_);
    vel_com::bytes payload;
    serialize(cfg, payload);
    exchange(link_, config_reply_, command::config, payload, config_timeout_ms);
}

void config_loader::set_capture_enable(std::uint8_t enable)
{
    exchange(link_, capture_enable_reply_, command::capture_enable, {enable}, capture_enable_timeout_ms);
}

void config_loader::set_oci_run(std::uint8_t run)
{
    exchange(link_, oci_run_reply_, command::oci_run, {run}, oci_run_timeout_ms);
}

void config_loader::resume_oci()
{
    // An unanswered stop raises here, so the run frame is sent only after the device has answered
    // the stop.
    set_oci_run(0);
    set_oci_run(1);
}

void config_loader::load_oci_settings(const config& cfg)
{
    refuse_groups_beyond_limits(cfg);
    std::lock_guard<std::mutex> lock(oci_settings_mutex_);
    exchange(link_, oci_settings_reply_, command::oci_settings, oci_settings_payload(cfg),
             oci_settings_timeout_ms);
}

vel_com::bytes config_loader::oci_settings_payload(const config& cfg)
{
    // No group count is written: three groups give 3 * 72 = 216 bytes, no groups an empty payload.
    vel_com::bytes payload;
    for (const group_t& group : cfg.groups) {
        append_oci_block(group, payload);
        for (const bank_t& bank : group.banks) {
            append_bank_block(bank, payload);
        }
    }
    return payload;
}

} // namespace vt7g
