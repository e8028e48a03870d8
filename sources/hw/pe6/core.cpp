#include "hw/pe6/core.h"

#include "hw/exception.h"
#include "hw/flash_update/placeholder_firmware.h"
#include "hw/serial_port/serial_port.h"
#include "hw/serial_registry.h"
#include "hw/timing_profile.h"
#include "vel_cpp/utils/vel_assert.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace pe6 {

namespace {

// Every start-up poll counts 100 ms of the 50 s window, however long the
// profile's pause.
constexpr std::int64_t pe6_startup_poll_counts_ms = 100;
constexpr std::int64_t pe6_startup_window_ms = 50000;
constexpr std::uint16_t pe6_lowest_level_mv = 1200;

} // namespace

core::core(vel::semaphore& event, sink_t& sink, log_fn log, std::atomic<hw::trigger_mode_t>& trigger_mode)
    : event_(event), log_(std::move(log)),
      link_(log_), trig_engines{{vnt_core(hw::model_t::pe6), vnt_core(hw::model_t::pe6)}},
      trigger_mode_(trigger_mode), status_getter_(link_), loader_(link_), status(event),
      progress(event), capture_(link_, sink, device_lock_, status, progress, log_),
      update(loader_, status_getter_, device_lock_, status, progress, log_, update_done)
{}

core::~core()
{
    // The capture thread may wait for a trigger that never comes.
    capture_.request_stop();
    start_thread_.join();
    update_thread_.join();
    link_.close();
}

void core::open(const hw::device_entry& entry)
{
    exception_holder.clear();
    VEL_ASSERT(static_cast<std::uint16_t>(hw::get_model(entry.serial)) == model);
    if (!link_.open(entry.serial)) {
        status.set(hw::state_t::idle);
        throw hw::exception(hw::HW_no_device_found);
    }
    serial_number = entry.serial;
    status.set(hw::state_t::preparing);

    std::unique_lock<std::timed_mutex> lock(device_lock_, std::defer_lock);
    if (!lock.try_lock_for(std::chrono::milliseconds(500))) {
        status.set(hw::state_t::idle);
        throw hw::exception(hw::HW_busy);
    }
    status.set(hw::state_t::preparing, "Waiting for device startup");
    last_device_status.ready = false;
    std::int64_t waited_ms = 0;
    for (;;) {
        hw::opened_serials().add(serial_number);
        try {
            status_getter_.get_status(last_device_status);
        } catch (const std::exception&) {
            log_("Not responding...");
        }
        if (last_device_status.ready) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(hw::timing().pe6_startup_poll_ms));
        waited_ms += pe6_startup_poll_counts_ms;
        if (waited_ms >= pe6_startup_window_ms) {
            break;
        }
    }
    status.set(last_device_status.ready ? hw::state_t::idle : hw::state_t::unknown_error);
}

void core::set_config(const config_t& configuration)
{
    config = configuration;
    config.logic_level_mv[0] = std::max(config.logic_level_mv[0], pe6_lowest_level_mv);
}

void core::start()
{
    // The previous run's flags and error are its own until its thread has
    // ended: reset before that, they could be written by both runs, and its
    // error taken for this run's. A run that goes on (waiting for its
    // trigger) is left alone.
    if (!start_thread_.join_within(std::chrono::milliseconds(hw::timing().previous_run_wait_ms))) {
        throw hw::exception(hw::HW_busy);
    }
    capture_.reset();
    exception_holder.clear();
    start_thread_.start([this] { capture_body(); }, exception_holder, event_);
}

void core::capture_body()
{
    std::array<std::vector<std::uint64_t>, 2> steps;
    for (std::size_t i = 0; i < 2; ++i) {
        vnt_core& engine = trig_engines[i];
        const vnt::mode_t mode = engine.mode.load();
        if (mode == vnt::mode_t::external_rising || mode == vnt::mode_t::external_falling) {
            // The PE6 has no external trigger input.
            status.set(hw::state_t::idle);
            throw hw::exception(hw::HW_invalid_configration);
        }
        steps[i] = engine.steps.build_hw_steps<std::uint64_t>();
        config.trig_clock[i].set_frequency(engine.clock.get_clk());
    }
    if (trig_engines[0].mode == vnt::mode_t::none || trig_engines[1].mode == vnt::mode_t::none) {
        config.trig_sequence = 3;
    }
    const hw::trigger_mode_t mode = trigger_mode_.load();
    const std::string serial = serial_number;
    // The run works on its own copy: the next set_config may come while it
    // finishes.
    const config_t run_config = config;
    capture_.do_capture(run_config, steps[0], steps[1], serial, mode);
}

void core::stop()
{
    // Asked also when the run's thread has not begun yet: the run stops at
    // its first check. The next start clears a request no run took.
    capture_.request_stop();
}

void core::close()
{
    // A capture holding the device ends first: closing under it would pull
    // the port away mid-transfer.
    while (!device_lock_.try_lock()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    device_lock_.unlock();
    // The run that let go of the device ends right after it has left its
    // error in the holder: once close returns, the caller finds it there.
    // A run started since, still going after the limit, meets the closed
    // link and ends with its own error.
    start_thread_.join_within(std::chrono::milliseconds(hw::timing().previous_run_wait_ms));
    link_.close();
}

void core::launch_fw_update(const std::vector<std::uint8_t>& image, const std::string& serial)
{
    // A previous update ends before the device is touched and its error
    // forgotten.
    update_thread_.join();
    exception_holder.clear();
    if (!flash_update::may_flash(image, serial_port::simulated_backend())) {
        log_("Placeholder firmware image: not for a real device, firmware update not started");
        throw hw::exception(hw::HW_invalid_firmware);
    }
    update.flash_access(true);
    update.flash().probe();
    log_("Flash memory test before update = " + std::string(update.flash().identified() ? "true" : "false"));
    update_done = false;
    update_thread_.start(
        [this, image, serial] {
            update.do_update(image, serial);
            status.set(hw::state_t::idle);
        },
        exception_holder, event_);
}

} // namespace pe6
