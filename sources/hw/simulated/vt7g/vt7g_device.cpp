/*
 * Emulates a capture unit with a control link and one to three core ports. Control bytes written
 * by the host go through link_ to the handlers set up in the constructor, which change the state
 * and queue their answers as bulk IN data. The cores' streams are prepared in advance and loaded
 * into the ports when capture is enabled. A reboot takes the control device and its ports off the
 * bus, and a later device list call or come_back() returns them. state_mutex_ guards the state and
 * bus_mutex_ the plugging; where both are needed, bus_mutex_ is taken first.
 */
#include "hw/simulated/vt7g/vt7g_device.h"

#include "hw/simulated/sim_environment.h"
#include "vel_cpp/utils/serdes.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace sim {

namespace {

// Both addresses are endpoint number 4; in USB, bit 7 marks the IN direction, so 0x04 | 0x80 gives
// 0x84.
constexpr std::uint8_t vt7g_control_out = 0x04;
constexpr std::uint8_t vt7g_control_in = 0x84;
const char* const vt7g_core_serials[] = {"640587700001", "640587700002", "640587700003"};

vel_com::config vt7g_framing()
{
    return vel_com::config{{0x55, 0xAA}, 2, {}};
}

std::uint8_t cores_of_model(const std::string& serial)
{
    // rfind with position 0 can match only at the start, so this is a prefix test.
    if (serial.rfind("6405733", 0) == 0) {
        return 3;
    }
    if (serial.rfind("6405732", 0) == 0) {
        return 2;
    }
    return 1;
}

void put_flag(std::vector<std::uint8_t>& out, bool value)
{
    out.push_back(value ? 1 : 0);
}

} // namespace

vt7g_device::vt7g_device(std::string serial, std::uint8_t cores)
    : usb_device(vendor, product, serial, "Velomar", "VT7G"),
      link_(vt7g_framing(), [this](const std::vector<std::uint8_t>& raw) { to_host(raw); })
{
    // The host polls the control link in a loop: its reads wait as on a
    // real device instead of returning at once.
    set_real_time_reads(true);
    // 0 derives the number of cores from the serial number; anything above 3 is cut to 3, the
    // number of entries in vt7g_core_serials.
    const std::uint8_t count = cores == 0 ? cores_of_model(serial) : std::min<std::uint8_t>(cores, 3);
    for (std::uint8_t i = 0; i < count; ++i) {
        core_ports_.push_back(std::make_shared<vt7g_core_port>(vt7g_core_serials[i], "VT7G-CORE"));
        // The observer takes state_mutex_, so a program must not be written to a port by code that
        // holds it. Program entries share the journal with runs and settings, which keeps their
        // relative order visible.
        core_ports_.back()->set_write_observer([this, i] {
            std::lock_guard<std::mutex> lock(state_mutex_);
            oci_journal_.push_back("program to core " + std::to_string(i));
        });
    }
    status_.controller_major = 1;
    status_.controller_minor = 4;
    status_.controller_build = 12;
    status_.temperature = 40;
    status_.clock_locked = true;
    status_.cores.resize(count);
    for (vt7g::core_status_t& core : status_.cores) {
        core.fpga_version = 0x21;
        core.probes[0].present = true;
        core.probes[1].present = true;
    }

    // Echoes the request unless set_ping_reply() has given a payload. As in the other handlers,
    // the lock ends before reply(), which takes state_mutex_ itself.
    serve(8, [this](const velcom_device_end::frame& request) {
        std::vector<std::uint8_t> payload;
        {
            std::lock_guard<std::mutex> lock(state_mutex_);
            payload = custom_ping_reply_ ? ping_reply_ : request.payload;
        }
        reply(8, payload);
    });
    serve(1, [this](const velcom_device_end::frame& request) {
        {
            std::lock_guard<std::mutex> lock(state_mutex_);
            config_ = request.payload;
        }
        reply(1, {});
    });
    serve(5, [this](const velcom_device_end::frame& request) {
        // Two selector bytes, a 2-byte address and an 8-byte word make 12 bytes. Requests of
        // another size are answered but store nothing.
        if (request.payload.size() == 12) {
            std::size_t index = 2;
            std::uint16_t address = 0;
            std::uint64_t word = 0;
            serdes::deserialize(request.payload, index, address);
            serdes::deserialize(request.payload, index, word);
            std::lock_guard<std::mutex> lock(state_mutex_);
            // The byte address becomes a word index: address 24 is stored as word 3. A second
            // write to the same word replaces the first.
            trigger_[{request.payload[0], request.payload[1]}][static_cast<std::uint16_t>(address / 8)] =
                word;
        }
        reply(5, {});
    });
    serve(10, [this](const velcom_device_end::frame& request) {
        const std::uint8_t enable = request.payload.empty() ? 0 : request.payload[0];
        {
            std::lock_guard<std::mutex> lock(state_mutex_);
            capture_enable_.push_back(enable);
        }
        // The status frame goes first, so the host knows the cores' state
        // once the command is answered.
        if (arm(enable != 0)) {
            send_status();
        }
        reply(10, {});
    });
    serve(12, [this](const velcom_device_end::frame& request) {
        const std::uint8_t run = request.payload.empty() ? 0 : request.payload[0];
        bool report = false;
        std::uint8_t all = 0;
        {
            std::lock_guard<std::mutex> lock(state_mutex_);
            oci_run_.push_back(run);
            oci_journal_.push_back("run " + std::to_string(run));
            // A run reports done only if oci_finishes_ is set; a stop clears the done bits unless
            // oci_stays_done_ is set. Otherwise the bits stay as they are and no done frame goes
            // out.
            report = run != 0 ? oci_finishes_ : !oci_stays_done_;
            // One bit per core: three cores give (1 << 3) - 1 = 7.
            all = static_cast<std::uint8_t>((1u << core_ports_.size()) - 1u);
        }
        // The done bits go before the answer, as the cores change at once.
        if (report)
            send_oci_done(run != 0 ? all : 0);
        reply(12, {});
    });
    serve(13, [this](const velcom_device_end::frame& request) {
        {
            std::lock_guard<std::mutex> lock(state_mutex_);
            oci_settings_ = request.payload;
            oci_journal_.push_back("settings");
        }
        reply(13, {});
    });
    serve(2, [this](const velcom_device_end::frame& request) {
        // A request for which files_ returns no answer stays unanswered.
        if (auto answer = files_.handle(request.payload))
            reply(2, *answer);
    });
    // Status request (1) or reboot (2, 3): a status frame either way.
    serve(7, [this](const velcom_device_end::frame& request) {
        // An empty payload counts as a status request.
        const std::uint8_t what = request.payload.empty() ? 1 : request.payload[0];
        if (what == 1) {
            std::lock_guard<std::mutex> lock(state_mutex_);
            // Starting up: the FPGA runs after a few status requests.
            if (starting_left_ > 0 && --starting_left_ == 0) {
                // Done before send_status(), so the request that ends the countdown already
                // reports the running version. With starting_left_ at 2, the first request still
                // shows version 0 and the second the running one.
                for (vt7g::core_status_t& core : status_.cores)
                    core.fpga_version = running_fpga_version_;
            }
        }
        const bool reboot = what == 2 || what == 3;
        if (reboot) {
            // Recorded before the answer goes out: a host that has its
            // answer finds the request in the history.
            std::lock_guard<std::mutex> lock(state_mutex_);
            reboots_.push_back(what);
        }
        // Sent before begin_reboot(), which waits for the IN queue to empty and then takes the
        // device off the bus.
        send_status();
        if (reboot)
            begin_reboot();
    });
}

vt7g_device::~vt7g_device()
{
    // The ports may outlive the device in the simulated library.
    for (const auto& port : core_ports_)
        port->set_write_observer(nullptr);
}

// Runs on the host's writing thread, inside the handler of the reboot request. Without an
// environment from plug_into() there is no bus to leave, so the reboot is only recorded and
// answered.
void vt7g_device::begin_reboot()
{
    environment* env = nullptr;
    int back_at_look = 0;
    {
        std::lock_guard<std::mutex> lock(state_mutex_);
        env = env_;
        back_at_look = back_at_look_;
    }
    if (!env)
        return;
    // The answer to the reboot request reaches the host, then the device
    // leaves the bus at once.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Gives the host up to 5 seconds to read the answer. No mutex is held meanwhile, so the host's
    // reads and other calls on the device go on.
    while (queued_bulk_in(vt7g_control_in) != 0 && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::uint64_t trip = 0;
    {
        // Held over both steps, so a return cannot attach the device between marking it away and
        // taking it off the bus.
        std::lock_guard<std::mutex> bus(bus_mutex_);
        {
            std::lock_guard<std::mutex> lock(state_mutex_);
            // Each reboot gets its own non-zero number. A list call that still belongs to an
            // earlier trip then no longer matches away_trip_ and cannot end this one.
            trip = ++trips_;
            away_trip_ = trip;
        }
        detach(*env);
    }
    // A negative value keeps the device away until come_back() or plug_into() is called.
    if (back_at_look < 0)
        return;
    // Every look from the one it is back for takes the device back, so
    // whichever comes first (the host's or another thread's) does it and
    // the others wait until it is on the bus: none of them misses it. The
    // device may be gone by then.
    const std::weak_ptr<vt7g_device> self = weak_from_this();
    // Shared by the copies of the callback, and atomic because list calls may come from several
    // threads. With back_at_look 3, looks 1 and 2 pass without effect and the third brings the
    // device back; 0 and 1 both mean the first look.
    const auto looks = std::make_shared<std::atomic<int>>(0);
    env->faults().on_every_call("libusb_get_device_list", [self, trip, looks, back_at_look] {
        if (++*looks < back_at_look)
            return;
        if (const std::shared_ptr<vt7g_device> device = self.lock())
            device->return_from(trip);
    });
}

// Ends the given trip if it is still the current one. bus_mutex_ is held throughout, so a second
// caller waits until the device is attached and then finds away_trip_ at 0.
void vt7g_device::return_from(std::uint64_t trip)
{
    std::lock_guard<std::mutex> bus(bus_mutex_);
    environment* env = nullptr;
    {
        std::lock_guard<std::mutex> lock(state_mutex_);
        // come_back() passes 0 for a device that is not away. That would equal away_trip_, so it
        // is ruled out separately.
        if (trip == 0 || away_trip_ != trip)
            return;
        env = env_;
        // The countdown starts afresh at each return. Until it ends the cores report version 0;
        // with no starting replies they report the running version at once.
        starting_left_ = starting_replies_;
        for (vt7g::core_status_t& core : status_.cores)
            core.fpga_version = starting_left_ > 0 ? 0 : running_fpga_version_;
    }
    if (env)
        attach(*env);
    std::lock_guard<std::mutex> lock(state_mutex_);
    // Cleared only after attach(), so away() does not turn false before the device is back on the
    // bus.
    away_trip_ = 0;
}

bool vt7g_device::away() const
{
    std::lock_guard<std::mutex> lock(state_mutex_);
    return away_trip_ != 0;
}

void vt7g_device::come_back()
{
    std::uint64_t trip = 0;
    {
        std::lock_guard<std::mutex> lock(state_mutex_);
        trip = away_trip_;
    }
    return_from(trip);
}

std::vector<std::uint8_t> vt7g_device::reboot_history() const
{
    std::lock_guard<std::mutex> lock(state_mutex_);
    return reboots_;
}

// back_at_look counts device list calls from 1, and a negative value means no return by itself.
// starting_replies is the number of status requests until the cores report their running version.
// Both are read at the reboot and the return, so set them beforehand.
void vt7g_device::set_reboot(int back_at_look, std::size_t starting_replies)
{
    std::lock_guard<std::mutex> lock(state_mutex_);
    back_at_look_ = back_at_look;
    starting_replies_ = starting_replies;
}

void vt7g_device::serve(std::uint8_t command, std::function<void(const velcom_device_end::frame&)> act)
{
    // Refused requests get no answer and change no device state, but link_ has recorded them by
    // now, so they still appear among its received frames.
    link_.on(command, [this, act = std::move(act)](const velcom_device_end::frame& request) {
        if (admit(request)) {
            act(request);
        }
    });
}

// Decides whether a request is handled, using up the ignore counts and the first-frame memory as
// it goes. The order matters: a silent device uses up neither, and an ignored frame does not count
// as a first one.
bool vt7g_device::admit(const velcom_device_end::frame& request)
{
    std::lock_guard<std::mutex> lock(state_mutex_);
    if (silent_) {
        return false;
    }
    auto ignored = ignore_.find(request.command);
    if (ignored != ignore_.end() && ignored->second > 0) {
        --ignored->second;
        return false;
    }
    // A frame is refused until the same payload follows it for that command. A, A, A gives
    // refused, admitted, refused, since admitting forgets the payload; A, B, B gives refused,
    // refused, admitted.
    if (drop_first_) {
        auto last = last_frame_.find(request.command);
        if (last == last_frame_.end() || last->second != request.payload) {
            last_frame_[request.command] = request.payload;
            return false;
        }
        last_frame_.erase(last);
    }
    return true;
}

// The environment is kept as a bare pointer for later reboots and must outlive them. Resetting
// away_trip_ cancels a return still pending, which would otherwise attach the device a second
// time.
void vt7g_device::plug_into(environment& env)
{
    std::lock_guard<std::mutex> bus(bus_mutex_);
    {
        std::lock_guard<std::mutex> lock(state_mutex_);
        env_ = &env;
        away_trip_ = 0;
    }
    attach(env);
}

void vt7g_device::pull_out_of(environment& env)
{
    std::lock_guard<std::mutex> bus(bus_mutex_);
    {
        std::lock_guard<std::mutex> lock(state_mutex_);
        // Ends a pending reboot trip, so a later device list call does not bring back a device
        // that was pulled out on purpose.
        away_trip_ = 0;
    }
    detach(env);
}

// The caller holds bus_mutex_. The ports go first, so a host that finds the control device can
// also find its cores; detach() goes the other way round. shared_from_this() needs the device to
// be owned by a std::shared_ptr and throws std::bad_weak_ptr otherwise.
void vt7g_device::attach(environment& env)
{
    for (const auto& port : core_ports_) {
        env.d3xx().plug(port);
    }
    env.usb().plug(shared_from_this());
}

void vt7g_device::detach(environment& env)
{
    env.usb().unplug(serial());
    for (const auto& port : core_ports_) {
        env.d3xx().unplug(port->serial());
    }
}

void vt7g_device::on_bulk_out(std::uint8_t endpoint, const std::vector<std::uint8_t>& bytes)
{
    // The base class records the bytes of every endpoint and releases its mutex before returning.
    // The handlers run by feed() can therefore queue their answers, which takes that mutex again.
    usb_device::on_bulk_out(endpoint, bytes);
    if (endpoint == vt7g_control_out) {
        link_.feed(bytes);
    }
}

void vt7g_device::to_host(const std::vector<std::uint8_t>& raw)
{
    queue_bulk_in(vt7g_control_in, raw);
}

// Callers must not hold state_mutex_, which is locked here for the ack value. Status and done
// frames go straight through link_ and keep the default ack of 0.
void vt7g_device::reply(std::uint8_t command, const std::vector<std::uint8_t>& payload)
{
    std::uint8_t ack = 0;
    {
        std::lock_guard<std::mutex> lock(state_mutex_);
        ack = reply_ack_;
    }
    link_.send(command, payload, ack);
}

void vt7g_device::set_silent(bool silent)
{
    std::lock_guard<std::mutex> lock(state_mutex_);
    silent_ = silent;
}

void vt7g_device::ignore_next(std::uint8_t command, std::size_t count)
{
    std::lock_guard<std::mutex> lock(state_mutex_);
    // Replaces what is left of an earlier count rather than adding to it. With a count of 2, the
    // next two requests of the command are dropped and the third is handled.
    ignore_[command] = count;
}

void vt7g_device::set_drop_first_frames(bool drop)
{
    std::lock_guard<std::mutex> lock(state_mutex_);
    drop_first_ = drop;
    // Without this, a payload remembered from an earlier use could let a first frame through.
    last_frame_.clear();
}

void vt7g_device::set_ping_reply(std::vector<std::uint8_t> payload)
{
    std::lock_guard<std::mutex> lock(state_mutex_);
    ping_reply_ = std::move(payload);
    // A separate flag, so that an empty payload can be set as the reply and is not taken for the
    // echo.
    custom_ping_reply_ = true;
}

void vt7g_device::set_reply_ack(std::uint8_t ack)
{
    std::lock_guard<std::mutex> lock(state_mutex_);
    reply_ack_ = ack;
}

std::vector<std::uint8_t> vt7g_device::loaded_config() const
{
    std::lock_guard<std::mutex> lock(state_mutex_);
    return config_;
}

std::vector<std::uint8_t> vt7g_device::loaded_oci_settings() const
{
    std::lock_guard<std::mutex> lock(state_mutex_);
    return oci_settings_;
}

std::vector<std::uint8_t> vt7g_device::capture_enable_history() const
{
    std::lock_guard<std::mutex> lock(state_mutex_);
    return capture_enable_;
}

std::vector<std::string> vt7g_device::oci_journal() const
{
    std::lock_guard<std::mutex> lock(state_mutex_);
    return oci_journal_;
}

std::vector<std::uint8_t> vt7g_device::oci_run_history() const
{
    std::lock_guard<std::mutex> lock(state_mutex_);
    return oci_run_;
}

std::map<std::uint16_t, std::uint64_t> vt7g_device::trigger_program(std::uint8_t group,
                                                                    std::uint8_t engine) const
{
    std::lock_guard<std::mutex> lock(state_mutex_);
    auto found = trigger_.find({group, engine});
    // Keys are word indexes, not byte addresses. An engine that was never written gives an empty
    // map.
    return found == trigger_.end() ? std::map<std::uint16_t, std::uint64_t>{} : found->second;
}

void vt7g_device::set_status(const vt7g::status_t& status)
{
    std::lock_guard<std::mutex> lock(state_mutex_);
    // Replaces everything, including the number of cores: status frames list status_.cores, not
    // core_ports_.
    status_ = status;
}

vt7g::status_t vt7g_device::status() const
{
    std::lock_guard<std::mutex> lock(state_mutex_);
    return status_;
}

void vt7g_device::set_core_format(std::size_t core, std::uint8_t format)
{
    std::lock_guard<std::mutex> lock(state_mutex_);
    core_format_[core] = format;
}

// Builds the payload in wire order: 9 leading bytes, then for each core 11 bytes in record format
// 2 or 10 in another, followed by 7 bytes per probe. The order is the protocol, so moving a line
// shifts the fields after it.
std::vector<std::uint8_t> vt7g_device::status_frame() const
{
    std::lock_guard<std::mutex> lock(state_mutex_);
    std::vector<std::uint8_t> out{1, status_.controller_major, status_.controller_minor};
    // Low byte first: build 300 is 0x012C and goes out as 0x2C, 0x01.
    out.push_back(static_cast<std::uint8_t>(status_.controller_build & 0xFF));
    out.push_back(static_cast<std::uint8_t>(status_.controller_build >> 8));
    out.push_back(status_.temperature);
    put_flag(out, status_.clock_locked);
    put_flag(out, status_.flag_g);
    out.push_back(static_cast<std::uint8_t>(status_.cores.size()));
    for (std::size_t i = 0; i < status_.cores.size(); ++i) {
        const vt7g::core_status_t& core = status_.cores[i];
        auto format = core_format_.find(i);
        // Format 2 unless set_core_format() chose another; only format 2 carries the oci_paused
        // byte.
        const std::uint8_t record_format = format == core_format_.end() ? 2 : format->second;
        out.push_back(record_format);
        put_flag(out, core.flag_a);
        put_flag(out, core.flag_b);
        put_flag(out, core.oci_done);
        if (record_format == 2) {
            put_flag(out, core.oci_paused);
        }
        put_flag(out, core.overflow);
        put_flag(out, core.flag_d);
        put_flag(out, core.triggered);
        out.push_back(core.fpga_version);
        out.push_back(core.buffer_level);
        out.push_back(core.value_b);
        for (const vt7g::probe_status_t& probe : core.probes) {
            out.push_back(1);
            put_flag(out, probe.present);
            put_flag(out, probe.flag_p);
            out.push_back(probe.temperature);
            put_flag(out, probe.flag_q);
            put_flag(out, probe.flag_r);
            put_flag(out, probe.flag_s);
        }
    }
    return out;
}

void vt7g_device::send_status()
{
    link_.send(7, status_frame());
}

// Loads or clears the cores' streams and resets their flags. Returns false, with nothing changed,
// when no capture signal has been set; the enable command is then answered without a status frame.
// The ports' stream mutexes are taken under state_mutex_, so a port must not call back into the
// device while holding its own.
bool vt7g_device::arm(bool enable)
{
    std::lock_guard<std::mutex> lock(state_mutex_);
    if (streams_.empty()) {
        return false;
    }
    for (std::size_t i = 0; i < core_ports_.size(); ++i) {
        if (enable && i < streams_.size()) {
            core_ports_[i]->load_stream(streams_[i]);
        } else {
            // Reached when disarming, and for a core without a prepared stream.
            core_ports_[i]->clear_stream();
        }
    }
    for (vt7g::core_status_t& core : status_.cores) {
        core.triggered = enable && trigger_on_arm_;
        core.overflow = false;
    }
    return true;
}

void vt7g_device::set_capture_signal(const known_signal& signal, const vt7g_stream_options& options)
{
    // Encoded before the lock is taken, so requests are not held up meanwhile. The ports get the
    // new streams at the next arm, not now.
    std::vector<vt7g_stream> streams;
    for (std::size_t i = 0; i < core_ports_.size(); ++i) {
        streams.push_back(encode_vt7g_stream(signal, first_channel_of(i), options));
    }
    std::lock_guard<std::mutex> lock(state_mutex_);
    streams_ = std::move(streams);
}

vt7g_stream vt7g_device::core_stream(std::size_t core) const
{
    std::lock_guard<std::mutex> lock(state_mutex_);
    // at() throws std::out_of_range if no signal was set or the core does not exist.
    return streams_.at(core);
}

std::size_t vt7g_device::first_channel_of(std::size_t core) const
{
    // The last core has the lowest channels. With three cores, core 0 starts at channel 36, core 1
    // at 18 and core 2 at 0. core must be below the number of ports, or the unsigned subtraction
    // wraps.
    return (core_ports_.size() - 1 - core) * 18;
}

void vt7g_device::set_trigger_on_arm(bool at_arm)
{
    std::lock_guard<std::mutex> lock(state_mutex_);
    trigger_on_arm_ = at_arm;
}

void vt7g_device::fire_trigger()
{
    {
        std::lock_guard<std::mutex> lock(state_mutex_);
        for (vt7g::core_status_t& core : status_.cores) {
            core.triggered = true;
        }
    }
    // Outside the lock, because status_frame() takes state_mutex_ itself; the same holds for the
    // setters below that report a change.
    send_status();
}

void vt7g_device::set_overflow(std::size_t core)
{
    {
        std::lock_guard<std::mutex> lock(state_mutex_);
        // An unknown core throws here, before anything is changed or sent.
        status_.cores.at(core).overflow = true;
        status_.cores.at(core).buffer_level = 0;
    }
    send_status();
}

void vt7g_device::set_buffer_level(std::size_t core, std::uint8_t level)
{
    {
        std::lock_guard<std::mutex> lock(state_mutex_);
        status_.cores.at(core).buffer_level = level;
    }
    send_status();
}

void vt7g_device::set_oci_stays_done(bool stays)
{
    std::lock_guard<std::mutex> lock(state_mutex_);
    oci_stays_done_ = stays;
}

void vt7g_device::set_oci_finishes(bool finishes)
{
    std::lock_guard<std::mutex> lock(state_mutex_);
    oci_finishes_ = finishes;
}

// Bit i stands for core i: 5 marks cores 0 and 2 as done and the others as not done. The state is
// updated before the frame goes out, so a status request that follows it agrees.
void vt7g_device::send_oci_done(std::uint8_t bits)
{
    {
        std::lock_guard<std::mutex> lock(state_mutex_);
        for (std::size_t i = 0; i < status_.cores.size(); ++i) {
            // The byte has room for eight cores; the test on i also keeps the shift within its
            // width.
            status_.cores[i].oci_done = i < 8 && ((bits >> i) & 1) != 0;
        }
    }
    link_.send(71, {bits});
}

} // namespace sim
