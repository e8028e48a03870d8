/*
 * Brings an RM3 or RM3i board from a serial number to running firmware and runs captures on it.
 * open claims the busy lock and, for a serial number not yet prepared, goes through
 * detect_revision, power_up and init; the two revisions are powered and started differently and
 * meet again in init_common. start needs the serial number that open stored, and runs capture_body
 * on the capture thread with run_active_ admitting one run at a time. The destructor aborts and
 * joins that thread before it touches the link.
 */
#include "hw/rm3/rm3_core.h"

#include "features/devices/rm3_serials.h"
#include "hw/exception.h"
#include "hw/rm3/internal/fifo_flush.h"
#include "hw/serial_registry.h"
#include "hw/timing_profile.h"
#include "hw/zelvaro_capture/industrial_port_hook.h"

#include <QDebug>

#include <chrono>
#include <exception>

namespace rm3 {

namespace {

constexpr std::uint8_t board_expander_address = 0x38;
constexpr std::uint8_t industrial_expander_address = 0x39;
// Board expander pins.
constexpr std::uint8_t power_pulse_pin = 0;
constexpr std::uint8_t power_hold_pin = 1;
// Both bits belong to the input byte of the board expander: bit 2 is set while power is good, bit
// 4 is set while the PLL has no lock.
constexpr std::uint8_t power_good_bit = 0x04;
constexpr std::uint8_t pll_unlocked_bit = 0x10;
// CBUS pins of the FTDI chip.
constexpr unsigned strap_pin = 3;    // revision strap; revision B power
constexpr unsigned pll_lock_pin = 2; // revision B, 0 = locked

constexpr int revb_power_passes = 55;
constexpr int revb_pll_passes = 12;
constexpr int reva_power_pulses = 102;
constexpr int reva_pll_passes = 27;
constexpr int version_passes = 22;
// A version reply first seen on pass 1 to 20 counts; one seen on pass 21 or 22 is read but
// discarded.
constexpr int version_passes_in_time = 20;

constexpr auto open_wait = std::chrono::milliseconds(500);

bool is_rm3_model(hw::model_t model)
{
    return model == hw::model_t::rm3 || model == hw::model_t::rm3i;
}

// The CBUS pin becomes an input: its direction bit is cleared.
void release_cbus_pin(d2xx_gpio& pins, unsigned pin)
{
    // The direction bits sit four above the pin bits: for pin 3 the cleared bit is 1 << 7, that is
    // 0x80, and the rest of the mask stays as it was.
    pins.set_mask(static_cast<std::uint8_t>(pins.mask() & ~(1u << (pin + 4))));
    pins.apply();
}

} // namespace

std::uint32_t image_address(std::uint8_t variant)
{
    switch (variant) {
    case 0:
        return 0x060000;
    case 1:
        return 0x180000;
    case 2:
        return 0x240000;
    default:
        return 0;
    }
}

// The model is checked while the first member is initialised, so an unsupported model throws
// before the link or any other member exists.
core::core(hw::model_t model, log_fn_t log, vel::semaphore& progress_event, vel::semaphore& event,
           const std::atomic<hw::trigger_mode_t>* trigger_mode, sink_t& sink)
    : model_(is_rm3_model(model) ? model : throw hw::exception(hw::HW_not_supported)), log_(std::move(log)),
      event_(event), trigger_mode_(trigger_mode), status_(event), progress_(progress_event), link_(),
      gpio_(link_), i2c_(revision_, link_.pins(), gpio_), board_io_(i2c_, board_expander_address),
      industrial_io_(i2c_, industrial_expander_address), trig_a_(model), trig_b_(model),
      capture_(link_, sink, busy_, status_, progress_)
{}

// The abort comes before the join, which would otherwise last as long as the capture does. An
// exception leaving a destructor ends the process, so failures are only logged.
core::~core()
{
    capture_.abort();
    capture_thread_.join();
    try {
        if (link_.is_connected()) {
            // The board expander is reached through the link, so the board has to be switched off
            // before the link closes.
            if (revision_ == revision_t::rev_a)
                switch_board_off(board_io_);
            link_.close();
        }
    } catch (const std::exception& e) {
        qWarning() << "RM3 shut-down failed:" << e.what();
    } catch (...) {
        qWarning() << "RM3 shut-down failed";
    }
    // Reached on every path: if switching off or closing threw, the link may still be open here.
    link_.close_quietly();
}

void core::open(const std::string& sn, std::uint8_t variant)
{
    // Checked before anything changes, so a wrong serial number leaves the status and the
    // exception holder as they were.
    if (hw::get_model(sn) != model_)
        throw hw::exception(hw::HW_invalid_serial_number);
    exception_holder_.clear();
    status_.set(hw::state_t::preparing);
    std::unique_lock<std::timed_mutex> claim(busy_, std::defer_lock);
    if (!claim.try_lock_for(open_wait)) {
        status_.set(hw::state_t::idle);
        throw hw::exception(hw::HW_busy);
    }
    if (!link_.is_connected())
        link_.open(sn);
    // Stored before power_up, because the init steps of both revisions use serial_.
    serial_ = sn;
    capture_.reset();
    // A new core prepares the board again, even when another core of this
    // process did.
    if (revision_ == revision_t::rev_undefined)
        hw::rm3_serials().remove(sn);
    if (!hw::rm3_serials().contains(sn)) {
        hw::opened_serials().add(sn);
        detect_revision();
        power_up(variant, sn);
        // Added only after power_up has returned: if that throws, the serial number stays out and
        // the next open goes through detection and power-up again.
        hw::rm3_serials().add(sn);
    }
    status_.set(hw::state_t::idle);
}

void core::start(const config& cfg)
{
    // The exchange tests and claims in one step, so of two simultaneous callers just one gets
    // past.
    if (run_active_.exchange(true))
        throw hw::exception(hw::HW_busy);
    // The previous run is over, but its thread may not be joined yet; reset must not run beside
    // its last steps.
    capture_thread_.join();
    capture_.reset();
    exception_holder_.clear();
    // A thread that cannot be started leaves no run behind to wait for.
    try {
        start_capture_thread(cfg);
    } catch (...) {
        run_active_ = false;
        throw;
    }
}

void core::start_capture_thread(const config& cfg)
{
    // cfg and serial_ are copied into the task, so a later change by the caller or by open does
    // not reach a run under way.
    capture_thread_.start(
        [this, cfg, serial = serial_] {
            // The run counts as over only once its failure is in the holder,
            // so whoever sees it over may read the holder.
            try {
                capture_body(cfg, serial);
            } catch (...) {
                exception_holder_.capture();
                run_active_ = false;
                event_.notify();
                return;
            }
            run_active_ = false;
        },
        exception_holder_, event_);
}

// Closes the link without switching the board off. The serial number is not taken out of
// rm3_serials here, so a later open on this core can skip detection and power-up.
void core::close()
{
    link_.close();
}

// Steps, clocks and trigger mode are read once into locals, so the whole run works with one set of
// values.
void core::capture_body(const config& cfg, const std::string& serial)
{
    const std::vector<std::uint64_t> steps_a = trig_a_.steps.build_hw_steps<std::uint64_t>();
    const std::vector<std::uint64_t> steps_b = trig_b_.steps.build_hw_steps<std::uint64_t>();
    const std::uint32_t clock_a = trig_a_.clock.get_clk();
    const std::uint32_t clock_b = trig_b_.clock.get_clk();
    const hw::trigger_mode_t mode = trigger_mode_ ? trigger_mode_->load() : hw::trigger_mode_t::single;
    capture_.do_capture(cfg, industrial_port_hook(cfg), steps_a, clock_a, steps_b, clock_b, serial, mode);
}

// The callbacks hold this, so the returned function must not outlive the core; the port choice is
// held as a copy.
std::function<void()> core::industrial_port_hook(const config& cfg)
{
    hw::industrial_ports ports;
    ports.reinit_expander = [this] { setup_industrial_ports(industrial_io_); };
    ports.set_expander_pin = [this](std::uint8_t pin, std::uint8_t level, bool write_now) {
        industrial_io_.set_output(pin, level != 0, write_now);
    };
    ports.settings = [choice = cfg.industrial_port] { return choice; };
    return hw::make_industrial_port_hook(model_, status_, std::move(ports));
}

// Drives the strap pin low, then releases it and reads it back. Because it was low before, a high
// level afterwards comes from the board and means revision A; a pin that stays low means revision
// B. The pauses give the line time to settle.
void core::detect_revision()
{
    const hw::rm3_timing timing = hw::timing().rm3;
    d2xx_gpio& pins = link_.pins();
    pins.set_pin(strap_pin, false);
    pause_ms(timing.strap_hold_ms);
    release_cbus_pin(pins, strap_pin);
    pause_ms(timing.strap_settle_ms);
    if (pins.read_pins() & (1u << strap_pin)) {
        log_("RM3 Device Revision A");
        revision_ = revision_t::rev_a;
    } else {
        log_("RM3 Device Revision B");
        revision_ = revision_t::rev_b;
    }
}

void core::power_up(std::uint8_t variant, const std::string& sn)
{
    if (revision_ == revision_t::rev_b)
        power_up_rev_b(variant, sn);
    else
        power_up_rev_a(variant, sn);
}

void core::power_up_rev_b(std::uint8_t variant, const std::string& sn)
{
    const hw::rm3_timing timing = hw::timing().rm3;
    d2xx_gpio& pins = link_.pins();
    pins.set_pin(strap_pin, false);
    pause_ms(timing.power_step_ms);
    // Switching the board on makes the chip leave the bus and come back:
    // reopen until a pass ends with a live link.
    for (int pass = 0; pass < revb_power_passes; ++pass) {
        try {
            hw::opened_serials().add(sn);
            log_("RM3 REVB Powering up");
            pause_ms(timing.power_step_ms);
            link_.open(sn);
            pause_ms(timing.power_step_ms);
            pins.set_pin(strap_pin, true);
            pause_ms(timing.power_step_ms);
        } catch (const std::exception&) {
            // Still re-enumerating: the next pass tries again.
        }
        // The connection decides, not the absence of an exception: a pass may open the link and
        // then fail at the pin.
        if (link_.is_connected())
            break;
    }
    // The last pass may have left no handle: init needs a live one.
    if (!link_.is_connected())
        link_.open(sn);
    // Repeated because the reopening just above does not drive the pin, and a pass may have failed
    // before it did.
    pins.set_pin(strap_pin, true);
    init(variant);
}

void core::power_up_rev_a(std::uint8_t variant, const std::string& sn)
{
    hw::opened_serials().add(sn);
    // A board without power has lost its set-up, whatever initialised_ says. One that is still
    // powered and initialised is left alone, so its firmware keeps running.
    if ((board_io_.read_input() & power_good_bit) == 0)
        initialised_ = false;
    if (initialised_)
        return;
    board_io_.write_config(0xFC);
    // The last argument says whether to write at once: the first call only prepares pin 6 and the
    // second sends both pins. Levels go out before directions, so the pins are low from the moment
    // they become outputs.
    board_io_.set_output(6, false, false);
    board_io_.set_output(7, false, true);
    board_io_.set_direction(6, io_expander::output, false);
    board_io_.set_direction(7, io_expander::output, true);
    if (model_ == hw::model_t::rm3i)
        setup_industrial_ports(industrial_io_);
    variant_ = variant;
    init(variant);
}

void core::init(std::uint8_t variant)
{
    VEL_ASSERT(revision_ != revision_t::rev_undefined);
    if (revision_ == revision_t::rev_b)
        init_rev_b();
    else
        init_rev_a(variant);
    init_common();
}

// Polls the lock pin, which reads 0 once the PLL has locked, for at most 12 passes of
// revb_pll_poll_ms each, then gives up with HW_pll_fail. The board version is a fixed 15.0.0 here,
// not a value read from the device.
void core::init_rev_b()
{
    const std::int64_t poll_ms = hw::timing().rm3.revb_pll_poll_ms;
    board_v_ = vel::version<unsigned char>(15, 0, 0);
    d2xx_gpio& pins = link_.pins();
    release_cbus_pin(pins, pll_lock_pin);
    for (int pass = 0; pass < revb_pll_passes; ++pass) {
        if ((pins.read_pins() & (1u << pll_lock_pin)) == 0)
            return;
        hw::opened_serials().add(serial_);
        pause_ms(poll_ms);
    }
    throw hw::exception(hw::HW_pll_fail);
}

void core::init_rev_a(std::uint8_t variant)
{
    const hw::rm3_timing timing = hw::timing().rm3;
    hw::opened_serials().add(serial_);
    // Every later power step goes through this expander, so its answer is checked first.
    if (!i2c_.probe(board_expander_address)) {
        log_("ERROR: IO EXP test failed");
        throw hw::exception(hw::HW_hardware_fault);
    }
    switch_board_off(board_io_);
    // Each pass sets the pulse pin low and the hold pin high, makes both outputs and then raises
    // the pulse pin, so each try gives a fresh rising edge before power good is read.
    for (int pulse = 1;; ++pulse) {
        board_io_.set_output(power_pulse_pin, false, false);
        board_io_.set_output(power_hold_pin, true, true);
        board_io_.set_direction(power_pulse_pin, io_expander::output, false);
        board_io_.set_direction(power_hold_pin, io_expander::output, true);
        board_io_.set_output(power_pulse_pin, true, true);
        pause_ms(timing.power_pulse_ms);
        // Pulse 102 throws before the input is read, so power good is checked at most 101 times.
        if (pulse >= reva_power_pulses)
            throw hw::exception(hw::HW_power_fail);
        if (board_io_.read_input() & power_good_bit)
            break;
    }
    wait_pll_lock_rev_a();

    link_.write_byte(0x5A);
    log_("Flush start");
    log_("Flush done");

    hw::opened_serials().add(serial_);
    const std::uint32_t address = image_address(variant);
    const std::string address_text = vel::itoa(address, 16);
    log_("Loading firmware at 0x" + address_text);
    // The address goes out low byte first between the two command bytes: variant 1, at 0x180000,
    // gives 95 00 00 18 94.
    const std::vector<std::uint8_t> jump = {0x95, static_cast<std::uint8_t>(address & 0xFF),
                                            static_cast<std::uint8_t>((address >> 8) & 0xFF),
                                            static_cast<std::uint8_t>((address >> 16) & 0xFF), 0x94};
    log_("Juming to app at 0x" + address_text);
    link_.write(jump);
    // The lock is awaited again after the jump, before init_common starts talking to the firmware.
    wait_pll_lock_rev_a();
}

void core::wait_pll_lock_rev_a()
{
    const std::int64_t poll_ms = hw::timing().rm3.pll_poll_ms;
    std::uint8_t inputs = board_io_.read_input();
    for (int pass = 0; pass < reva_pll_passes; ++pass) {
        if ((inputs & pll_unlocked_bit) == 0)
            return;
        pause_ms(poll_ms);
        inputs = board_io_.read_input();
        // Power is tested before the lock bit of the same reading, so a board that lost power
        // reports HW_power_fail and not a lock.
        if ((inputs & power_good_bit) == 0)
            throw hw::exception(hw::HW_power_fail);
    }
    throw hw::exception(hw::HW_pll_fail);
}

void core::init_common()
{
    const std::int64_t line_ms = hw::timing().rm3.line_release_ms;
    link_.write_byte(0x91);
    log_("Second flush start");
    // read_firmware_version takes the first byte that arrives, so leftovers in the FIFO must go
    // before the request is sent.
    flush_fifo(link_);
    log_("Second flush done");
    firmware_v_ = read_firmware_version();
    log_firmware_version();

    log_("Final device init");
    link_.write({0xE8, 0x0A});
    for (std::uint8_t line : {4, 6, 5})
        gpio_.set_config_bit(line, 0);
    for (std::uint8_t line : {4, 6, 5})
        gpio_.set_output_bit(line, 0);
    // Only when all three output bits are 0 do the config bits go to 1, one line at a time with a
    // pause after each.
    for (std::uint8_t line : {4, 6, 5}) {
        gpio_.set_config_bit(line, 1);
        pause_ms(line_ms);
    }
    firmware_v_ = read_firmware_version();
    log_firmware_version();
    // Set last, so a step that throws does not mark the board as initialised.
    initialised_ = true;
    log_("init done");
}

// Requests the version and polls for a single byte, major in the high half and minor in the low:
// 0x23 gives 2.3.0. Without a reply in time the result is 15.15.0, which a reply of 0xFF would
// give as well, so callers get no exception for a silent device.
vel::version<unsigned char> core::read_firmware_version()
{
    const hw::rm3_timing timing = hw::timing().rm3;
    link_.write_byte(0xFD);
    pause_ms(timing.version_wait_ms);
    for (int pass = 1; pass <= version_passes; ++pass) {
        if (link_.queue_status() != 0) {
            // A late reply is taken off the FIFO too, so that it cannot pass
            // for the answer to the next request.
            const std::vector<std::uint8_t> reply = link_.read(1);
            if (pass > version_passes_in_time || reply.empty())
                break;
            return vel::version<unsigned char>(static_cast<unsigned char>(reply[0] >> 4),
                                               static_cast<unsigned char>(reply[0] & 0x0F), 0);
        }
        pause_ms(timing.version_poll_ms);
    }
    return vel::version<unsigned char>(15, 15, 0);
}

void core::log_firmware_version()
{
    log_("firmware_v = " + firmware_v_.to_string("."));
}

} // namespace rm3
