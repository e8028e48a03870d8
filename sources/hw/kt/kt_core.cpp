/*
 * Takes a device from a serial number to finished runs. Opening connects the link, probes which
 * stage answers and starts the application if another one does; starting hands a run to its own
 * thread, which checks the record, uploads any pattern and then captures or plays. The parts share
 * one link, status, progress and busy mutex. An abort only signals, so waiting for the thread is
 * left to the next start, wait_start_thread or the destructor.
 */
#include "hw/kt/kt_core.h"

#include "hw/exception.h"
#include "hw/serial_registry.h"
#include "hw/timing_profile.h"
#include "vel_cpp/utils/vel_assert.h"

#include <chrono>
#include <thread>

namespace kt {

namespace {

constexpr int kt_bring_up_attempts = 20;
constexpr int kt_ready_blinks = 5;

void kt_core_pause(std::int64_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

template <typename Sink>
core<Sink>::core(hw::model_t model_, vel::semaphore& event_,
                 const std::atomic<hw::trigger_mode_t>& trigger_mode_, Sink& sink)
    : event(event_), model(static_cast<std::uint16_t>(model_)), status(event_), progress(event_),
      capture(link, progress, status, busy, event_, sink), generator(link, progress, status, busy, event_),
      boot(link), trigger(model_), trigger_mode(trigger_mode_), control(link, progress, status, busy, event_)
{}

template <typename Sink>
core<Sink>::~core()
{
    // The order matters: the abort ends a looping playback, the join waits for the thread's last
    // use of the link, and then the link closes. Joining first could wait forever in gen mode.
    abort();
    start_thread_.join();
    link.close_quietly();
}

template <typename Sink>
void core<Sink>::open(const std::string& sn)
{
    VEL_ASSERT(static_cast<std::uint16_t>(hw::get_model(sn)) == model.load());
    serial = sn;
    exception_holder.clear();
    status.set(hw::state_t::preparing);
    // Held until open returns, so the resets and the bring-up run under it; a timeout leaves the
    // link untouched.
    std::unique_lock<std::timed_mutex> lock(busy, std::defer_lock);
    if (!lock.try_lock_for(std::chrono::milliseconds(hw::timing().kt_open_busy_ms))) {
        status.set(hw::state_t::idle);
        throw hw::exception(hw::HW_busy);
    }
    if (!link.is_connected())
        link.open(sn);
    capture.reset();
    generator.reset();

    bool application_answers = false;
    try {
        boot.get_version();
        application_answers = boot.state == boot_link::application;
    } catch (...) {
        // Any answer but the application's leads to the bring-up.
    }
    if (!application_answers) {
        hw::opened_serials().add(sn);
        bring_up();
        blink();
    }
    status.set(hw::state_t::idle);
}

template <typename Sink>
void core<Sink>::bring_up()
{
    bool answered = false;
    // Only hw::exception is retried, anything else leaves at once. The last failure pauses too, so
    // a silent device costs 20 pauses before HW_not_responding.
    for (int attempt = 0; attempt < kt_bring_up_attempts && !answered; ++attempt) {
        try {
            control.stop();
            boot.get_version();
            answered = true;
        } catch (const hw::exception&) {
            kt_core_pause(hw::timing().kt_bringup_retry_ms);
        }
    }
    if (!answered)
        throw hw::exception(hw::HW_not_responding);

    const std::int64_t switch_ms = hw::timing().kt_stage_switch_ms;
    // The state tested is the one the latest get_version found, hence a fresh call after each
    // switch. A device already in the boot stage skips the 0x94 byte.
    if (boot.state != boot_link::boot_stage) {
        link.write_byte(0x94);
        kt_core_pause(switch_ms);
        boot.get_version();
        if (boot.state != boot_link::boot_stage)
            throw hw::exception(hw::HW_hardware_fault);
    }
    // Read between the two switches, because the same call gives the application's version once
    // 0x93 has taken effect.
    boot_version = boot.get_version();
    link.write_byte(0x93);
    kt_core_pause(switch_ms);
    boot.get_version();
    if (boot.state != boot_link::application)
        throw hw::exception(hw::HW_hardware_fault);
    app_version = boot.get_version();
}

template <typename Sink>
void core<Sink>::blink()
{
    const std::int64_t blink_ms = hw::timing().kt_blink_ms;
    for (int i = 0; i < kt_ready_blinks; ++i) {
        kt_core_pause(blink_ms);
        control.send_config(1, 1);
        kt_core_pause(blink_ms);
        control.send_config(0, 0);
    }
    control.send_config(1, 0);
}

template <typename Sink>
void core<Sink>::start(kt::config config, const std::vector<std::uint8_t>& pattern)
{
    // The previous run's thread is done before its exception is forgotten.
    start_thread_.join();
    exception_holder.clear();
    // The lambda owns copies of serial, config and pattern, so the caller may change its own
    // during the run.
    start_thread_.start([this, sn = serial, config, pattern] { run(sn, config, pattern); }, exception_holder,
                        event);
}

template <typename Sink>
void core<Sink>::run(const std::string& sn, kt::config config, const std::vector<std::uint8_t>& pattern)
{
    // A record beyond what the model can be given (a mode it has no run
    // for among others) is refused before the pattern goes out.
    if (limit_breach(config, static_cast<hw::model_t>(model.load())) != nullptr) {
        throw hw::exception(hw::HW_invalid_configration);
    }
    // Comes before the choice of mode so that a mixed run has its pattern in the device when the
    // capture starts. An empty pattern returns at once, and a gen mode then ends in the refusal
    // below.
    generator.upload(config, pattern, sn);
    const std::vector<std::uint32_t> trigger_words = trigger.steps.build_hw_steps<std::uint32_t>();
    if (config.mode == opmode::capture || config.mode == opmode::mixed) {
        capture.do_capture(config, trigger_words, trigger.clock.get_clk(), sn, trigger_mode.load());
    } else if (pattern.empty()) {
        throw hw::exception(hw::HW_invalid_configration);
    } else {
        generator.run(config, sn);
    }
}

template <typename Sink>
void core<Sink>::abort()
{
    capture.abort.notify();
    generator.abort.notify();
    status.set(hw::state_t::aborting);
}

template <typename Sink>
void core<Sink>::close()
{
    link.close();
}

template <typename Sink>
void core<Sink>::wait_start_thread()
{
    start_thread_.join();
}

template class core<hw::zelvaro_capture<hw::logic_trs<std::uint8_t, std::uint8_t>>>;

} // namespace kt
