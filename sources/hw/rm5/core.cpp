#include "hw/rm5/core.h"

#include "hw/d3xx/d3xx_library.h"
#include "hw/exception.h"
#include "hw/flash_update/placeholder_firmware.h"
#include "hw/serial_registry.h"
#include "hw/timing_profile.h"
#include "vel_cpp/utils/vel_assert.h"

#include <algorithm>

namespace rm5 {

namespace {

// The start-up wait counts 100 ms per poll: 50 polls, however long the
// profile's pause.
constexpr std::int64_t startup_poll_counts_ms = 100;
constexpr std::int64_t startup_window_ms = 4999;
constexpr std::uint16_t lowest_level_mv = 1200;

} // namespace

core::core(hw::model_t model_code, vel::semaphore& event, log_fn log, std::atomic<hw::trigger_mode_t>& trigger_mode,
           sink_t& sink)
    : event_(event), model(static_cast<std::uint16_t>(model_code)), log_(std::move(log)),
      capabilities(model_code),
      link_(device_, log_), trig_engines{{vnt_core(model_code), vnt_core(model_code)}},
      trigger_mode_(trigger_mode), loader_(link_), status(event), progress(event),
      capture_(device_, sink, device_lock_, status, progress, log_),
      update(loader_, device_lock_, status, progress, log_, update_done)
{}

core::~core()
{
    // The capture thread may wait for a trigger that never comes.
    capture_.request_stop();
}

void core::open(const hw::device_entry& entry)
{
    exception_holder.clear();
    VEL_ASSERT(static_cast<std::uint16_t>(hw::get_model(entry.serial)) == model);
    if (device_.open(entry.serial, entry.description, 0) != d3xx::status::ok) {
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
    std::int64_t waited_ms = 0;
    for (;;) {
        hw::opened_serials().add(entry.serial);
        last_device_status = decode(link_.read_status());
        if (last_device_status.ready) {
            break;
        }
        link_.sleep_ms(hw::timing().rm5_startup_poll_ms);
        waited_ms += startup_poll_counts_ms;
        if (waited_ms > startup_window_ms) {
            break;
        }
    }
    status.set(last_device_status.ready ? hw::state_t::idle : hw::state_t::unknown_error);
}

void core::start(const config_t& configuration)
{
    // The previous run's flags, error and configuration are its own until
    // its thread has ended: changed before that, they could be written by
    // both runs, and its error taken for this run's. A run that goes on
    // (waiting for its trigger) is left alone.
    if (!start_thread_.join_within(std::chrono::milliseconds(hw::timing().previous_run_wait_ms))) {
        throw hw::exception(hw::HW_busy);
    }
    config = configuration;
    for (std::uint16_t& level : config.logic_level_mv) {
        level = std::max(level, lowest_level_mv);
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
        steps[i] = engine.steps.build_hw_steps<std::uint64_t>();
        config.trig_clock[i].set_frequency(engine.clock.get_clk());
        const vnt::mode_t mode = engine.mode.load();
        if (mode == vnt::mode_t::external_rising) {
            config.ext_trig_enable[i] = 1;
            config.ext_trig_polarity[i] = 1;
        } else if (mode == vnt::mode_t::external_falling) {
            config.ext_trig_enable[i] = 1;
            config.ext_trig_polarity[i] = 0;
        } else {
            config.ext_trig_enable[i] = 0;
        }
    }
    if (trig_engines[0].mode == vnt::mode_t::none || trig_engines[1].mode == vnt::mode_t::none) {
        config.trig_sequence = 3;
    }
    const hw::trigger_mode_t mode = trigger_mode_.load();
    const std::string serial = serial_number;
    // The run works on its own copy: the next start may replace the
    // configuration while it finishes.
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
    close_thread_.start(
        [this] {
            // A capture holding the device is stopped, and its end waited for:
            // closing under it would pull the device away mid-transfer.
            stop();
            std::unique_lock<std::timed_mutex> lock(device_lock_, std::defer_lock);
            while (!lock.try_lock_for(std::chrono::seconds(1))) {
                stop();
            }
            if (device_.handle() != nullptr) {
                device_.close();
            }
        },
        exception_holder, event_);
}

void core::launch_fw_update(const std::vector<std::uint8_t>& image, const std::string& serial)
{
    // A previous update ends before the device is touched and its error
    // forgotten.
    update_thread_.join();
    exception_holder.clear();
    if (!flash_update::may_flash(image, d3xx::simulated_library())) {
        log_("Placeholder firmware image: not for a real device, firmware update not started");
        throw hw::exception(hw::HW_invalid_firmware);
    }
    update.flash_access(true);
    update.flash().probe();
    log_(std::string("Flash memory test before update = ") +
         (update.flash().identified() ? "true" : "false"));
    update_done = false;
    update_thread_.start(
        [this, image, serial] {
            update.do_update(image, serial);
            status.set(hw::state_t::idle);
        },
        exception_holder, event_);
}

} // namespace rm5
