#include "hw/vt7g/core.h"

#include "hw/exception.h"
#include "hw/timing_profile.h"
#include "vel_cpp/utils/vel_assert.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace vt7g {

namespace {

// libusb starts before anything uses the handle.
libusb::handle& started(libusb::handle& usb)
{
    usb.init_context();
    return usb;
}

bool has_master(const config& cfg)
{
    return std::any_of(cfg.groups.begin(), cfg.groups.end(),
                       [](const group_t& group) { return group.master; });
}

} // namespace

template <typename Sink>
core<Sink>::core(Sink& sink, vel::semaphore& event, hw::model_t model, const log_fn& log,
                 const std::atomic<hw::trigger_mode_t>* trigger_mode)
    : event_(event), model_(model), log_(log),
      bulk_(started(usb_), control_interface, control_out_endpoint, control_in_endpoint), caps_(model),
      link_(bulk_, log), oci_loader_(link_, caps_), config_(caps_.groups_count), trigger_a_(model),
      trigger_b_(model), trigger_mode_(trigger_mode), register_access_(gpio_lines_[0], gpio_lines_[1]),
      registers_a_(register_access_), registers_b_(register_access_),
      poller_(link_, log, device_status_, event_, core_version_, controller_version_), loader_(link_),
      oci_configurator_(caps_, config_, config_mutex_, loader_, oci_loader_, poller_), status_(event_),
      progress_(event_), capture_(link_, loader_, sink, device_status_, status_, progress_, lock_, &log_),
      update_(usb_, link_, log_, poller_, lock_, status_, progress_)
{}

template <typename Sink>
core<Sink>::~core()
{
    // A run still going ends at its next look at the stop request, so the
    // threads below can be joined.
    capture_.abandon();
}

template <typename Sink>
void core<Sink>::open(const std::string& sn)
{
    VEL_ASSERT(hw::get_model(sn) == model_.load());
    // A close still under way ends first: closing the link takes longer than
    // the lock wait below, and an open right after a close (a capture
    // started after the firmware check) would find the device busy.
    close_thread_.join();
    exceptions_.clear();
    status_.set(hw::state_t::preparing);
    std::unique_lock<std::timed_mutex> lock(lock_, std::defer_lock);
    if (!lock.try_lock_for(std::chrono::milliseconds(hw::timing().vt7g_open_lock_ms))) {
        status_.set(hw::state_t::idle);
        throw hw::exception(hw::HW_busy);
    }
    status_.set(hw::state_t::preparing, "Waiting for device startup");
    if (!usb_.device()) {
        libusb::device_info wanted;
        wanted.vendor_id = usb_vendor;
        wanted.product_id = usb_product;
        wanted.serial = sn;
        if (usb_.open(wanted)) {
            std::lock_guard<std::mutex> guard(config_mutex_);
            serial_ = sn;
        }
    }
    // Open goes on whatever the wait reports: the ports tell.
    poller_.wait_for_startup(serial(), startup_limit_ms);
    link_.create_usb3_interfaces(caps_.groups_count);
}

template <typename Sink>
void core<Sink>::set_config(const config& cfg)
{
    if (cfg.groups.size() != caps_.groups_count)
        throw hw::exception(hw::HW_invalid_configration);
    config ruled = apply_capture_rules(cfg);
    std::lock_guard<std::mutex> guard(config_mutex_);
    config_ = std::move(ruled);
}

template <typename Sink>
config core<Sink>::get_config() const
{
    std::lock_guard<std::mutex> guard(config_mutex_);
    return config_;
}

template <typename Sink>
std::string core<Sink>::serial() const
{
    std::lock_guard<std::mutex> guard(config_mutex_);
    return serial_;
}

template <typename Sink>
vel::version<std::uint16_t> core<Sink>::core_version() const
{
    return core_version_;
}

template <typename Sink>
vel::version<std::uint16_t> core<Sink>::controller_version() const
{
    return controller_version_;
}

template <typename Sink>
void core<Sink>::start()
{
    // A run that waits for its trigger holds the core until it is stopped:
    // like a second run finding the core lock taken, the start gives up
    // after the run lock limit, and the running run and its flags are left
    // as they are.
    const auto limit =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(hw::timing().vt7g_run_lock_ms);
    while (capture_thread_.busy()) {
        if (std::chrono::steady_clock::now() >= limit)
            throw hw::exception(hw::HW_busy);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    capture_thread_.join();
    exceptions_.clear();
    capture_.reset();
    capture_thread_.start([this] { run_capture(); }, exceptions_, event_);
}

template <typename Sink>
std::vector<std::uint64_t> core<Sink>::engine_words(vnt_core& engine)
{
    const vnt::mode_t mode = engine.mode.load();
    // Edge and logic-change triggers run in the device's own logic, at the
    // engine's fastest clock.
    if (mode == vnt::mode_t::edge_falling || mode == vnt::mode_t::edge_rising ||
        mode == vnt::mode_t::logic_change) {
        engine.clock.set_clk(engine.get_caps().max_clk);
        return {};
    }
    return engine.steps.build_hw_steps<std::uint64_t>();
}

template <typename Sink>
void core<Sink>::run_capture()
{
    std::vector<std::uint64_t> words_a = engine_words(trigger_a_);
    std::vector<std::uint64_t> words_b = engine_words(trigger_b_);
    config cfg;
    std::string serial_number;
    {
        std::lock_guard<std::mutex> guard(config_mutex_);
        // Without a trigger on one engine the master waits for both.
        if ((trigger_a_.mode.load() == vnt::mode_t::none || trigger_b_.mode.load() == vnt::mode_t::none) &&
            has_master(config_))
            config_.master_group().trigger.sequence = 3;
        cfg = config_;
        serial_number = serial_;
    }
    const hw::trigger_mode_t mode = trigger_mode_ ? trigger_mode_->load() : hw::trigger_mode_t::single;
    capture_.do_capture(std::move(cfg), std::move(words_a), trigger_a_.clock.get_clk(), std::move(words_b),
                        trigger_b_.clock.get_clk(), std::move(serial_number), mode);
}

template <typename Sink>
void core<Sink>::stop()
{
    capture_.stop();
}

template <typename Sink>
void core<Sink>::close()
{
    close_thread_.start([this] { run_close(); }, exceptions_, event_);
}

template <typename Sink>
void core<Sink>::run_close()
{
    std::unique_lock<std::timed_mutex> lock(lock_, std::defer_lock);
    const auto poll = std::chrono::milliseconds(hw::timing().vt7g_capture_poll_ms);
    // A capture that has just been started may take the lock before it
    // counts as running: the stop is asked again until the lock is free.
    for (;;) {
        capture_.stop();
        if (lock.try_lock_for(poll))
            break;
    }
    usb_.close();
    link_.clear_usb3_interfaces();
}

template <typename Sink>
void core<Sink>::resume_oci()
{
    // A previous resume ends before its error is forgotten.
    resume_thread_.join();
    exceptions_.clear();
    resume_thread_.start([this] { loader_.resume_oci(); }, exceptions_, event_);
}

template <typename Sink>
bool core<Sink>::is_update_needed(const std::vector<std::uint8_t>& controller,
                                  const std::vector<std::uint8_t>& recovery,
                                  const std::vector<std::uint8_t>& core_image)
{
    return update_.is_update_needed(controller, recovery, core_image);
}

template <typename Sink>
void core<Sink>::launch_fw_update(bool force, std::vector<std::uint8_t> controller,
                                  std::vector<std::uint8_t> recovery, std::vector<std::uint8_t> core_image)
{
    // A previous run ends first, so the flag it leaves is not taken for
    // this run's.
    update_thread_.join();
    update_.done() = false;
    exceptions_.clear();
    update_running_ = true;
    update_thread_.start(
        [this, force, controller = std::move(controller), recovery = std::move(recovery),
         core_image = std::move(core_image)] {
            // The failure is in the holder before the update counts as ended.
            try {
                update_.do_update_if_needed(force, controller, recovery, core_image, serial());
            } catch (...) {
                exceptions_.capture();
                event_.notify();
            }
            update_running_ = false;
        },
        exceptions_, event_);
}

template <typename Sink>
void core<Sink>::update_sn(std::vector<std::uint8_t> serial_number)
{
    // A previous run ends first, so the flag it leaves is not taken for
    // this run's.
    serial_thread_.join();
    update_.done() = false;
    exceptions_.clear();
    serial_thread_.start([this, bytes = std::move(serial_number)] { update_.update_sn(bytes); }, exceptions_,
                         event_);
}

template <typename Sink>
bool core<Sink>::oci_paused() const
{
    const status_t board = device_status_.get();
    return !board.cores.empty() && board.cores.front().oci_paused;
}

template <typename Sink>
bool core<Sink>::is_idle()
{
    if (!lock_.try_lock())
        return false;
    lock_.unlock();
    return true;
}

template class core<sink_t>;

} // namespace vt7g
