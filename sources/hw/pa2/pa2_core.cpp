#include "hw/pa2/pa2_core.h"

#include "hw/device_identification.h"
#include "hw/exception.h"
#include "hw/serial_registry.h"
#include "hw/timing_profile.h"
#include "vel_cpp/utils/vel_assert.h"

namespace pa2 {

core::core(sink_t& sink, vel::semaphore& event, print_fn print)
    : event_(event), print_(std::move(print)),
      data_interface_(handle_, data_interface, data_out_endpoint, data_in_endpoint,
                      libusb::interface_bulk::read_lock_t::stream),
      control_interface_(handle_, control_interface, control_out_endpoint, control_in_endpoint),
      retriever_(data_interface_, print_), link_(control_interface_, print_),
      status_getter_(link_, device_status_, event_, print_), config_loader_(link_), status_(event_),
      progress_(event_),
      capture_(link_, retriever_, config_loader_, sink, status_, progress_, device_lock_, print_)
{}

core::~core()
{
    capture_.request_stop();
}

void core::guarded(const std::function<void()>& body)
{
    try {
        body();
    } catch (...) {
        {
            std::lock_guard<std::mutex> lock(failure_mutex_);
            failure_.capture();
        }
        event_.notify();
    }
}

void core::forget_failure()
{
    std::lock_guard<std::mutex> lock(failure_mutex_);
    failure_.clear();
}

void core::rethrow_if_failed() const
{
    std::lock_guard<std::mutex> lock(failure_mutex_);
    failure_.rethrow_if_set();
}

bool core::has_failed() const
{
    try {
        rethrow_if_failed();
    } catch (...) {
        return true;
    }
    return false;
}

void core::open(const std::string& serial)
{
    VEL_ASSERT(hw::get_model(serial) == hw::model_t::pa2);
    // A close still under way (an abort's) ends first: its stop request and
    // its closing of the handle would otherwise fall on this open or on
    // the run started after it.
    close_thread_.join();
    // What the last run or close left (an abort's stop among them) is not
    // this open's failure.
    forget_failure();
    status_.set(hw::state_t::preparing);
    std::unique_lock<std::timed_mutex> lock(device_lock_, std::defer_lock);
    if (!lock.try_lock_for(open_lock_wait)) {
        status_.set(hw::state_t::idle);
        throw hw::exception(hw::HW_busy);
    }
    // A stopped run lets the device go before its thread has stored the
    // stop: that thread ends first, and what it stored is forgotten too.
    capture_thread_.join();
    forget_failure();
    status_.set(hw::state_t::preparing, "Waiting for device startup");
    // The devices monitor counts the device as connected while the core
    // waits for it and while it captures.
    hw::opened_serials().add(serial);
    {
        std::lock_guard<std::mutex> config_lock(config_mutex_);
        serial_ = serial;
    }

    if (!handle_.device()) {
        libusb::device_info wanted;
        wanted.serial = serial;
        wanted.product_id = product_id;
        wanted.vendor_id = vendor_id;
        // A device that is not there shows as one that does not answer.
        handle_.open(wanted);
    }
    const hw::timing_profile timing = hw::timing();
    if (!status_getter_.request(static_cast<std::uint32_t>(timing.pa2_open_wait_ms))) {
        print_("NR8\n");
        throw hw::exception(hw::HW_not_responding);
    }
    if (!status_getter_.request(static_cast<std::uint32_t>(timing.pa2_open_recheck_ms))) {
        print_("Error: not responding 7\n");
        throw hw::exception(hw::HW_not_responding);
    }
}

void core::set_config(const config& cfg)
{
    std::lock_guard<std::mutex> lock(config_mutex_);
    config_ = cfg;
    config_.run = 0;
}

config core::get_config() const
{
    std::lock_guard<std::mutex> lock(config_mutex_);
    return config_;
}

std::string core::opened_serial() const
{
    std::lock_guard<std::mutex> lock(config_mutex_);
    return serial_;
}

void core::start()
{
    // The flags and the failure belong to the previous run until its
    // thread has ended.
    capture_thread_.join();
    capture_.reset();
    forget_failure();
    capture_thread_.start(
        [this] {
            guarded([this] {
                const config copy = get_config();
                const std::string serial = opened_serial();
                if (!serial.empty()) {
                    hw::opened_serials().add(serial);
                }
                capture_.do_capture(copy, trigger);
            });
        },
        failure_, event_);
}

void core::stop()
{
    // Asked also when the run's thread has not begun yet: the run stops at
    // its first check. The next start clears a request no run took.
    capture_.request_stop();
}

void core::close()
{
    close_thread_.start([this] { guarded([this] { close_device(); }); }, failure_, event_);
}

void core::close_device()
{
    // A run still going would lose its device: it is stopped, and the close
    // waits until it has disarmed the device and let the lock go. The
    // request is made even when no run is busy yet, so that a run about to
    // begin stops at its first check; the next start clears it.
    capture_.request_stop();
    std::lock_guard<std::timed_mutex> lock(device_lock_);
    handle_.close();
}

bool core::is_idle()
{
    std::unique_lock<std::timed_mutex> lock(device_lock_, std::try_to_lock);
    return lock.owns_lock();
}

} // namespace pa2
