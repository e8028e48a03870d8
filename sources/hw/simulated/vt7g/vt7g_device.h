#pragma once

#include "hw/drivers/driver-rmxg/vt7g_status.h"
#include "hw/simulated/known_signal.h"
#include "hw/simulated/usb_sim_device.h"
#include "hw/simulated/velcom_device_end.h"
#include "hw/simulated/vt7g/vt7g_core_port.h"
#include "hw/simulated/vt7g/vt7g_file_store.h"
#include "hw/simulated/vt7g/vt7g_stream_encoder.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace sim {

class environment;

// An emulated VT7G device: the libusb device 0x1FC9:0x4E17 that carries the
// control link (interface 2, OUT 0x04, IN 0x84) and one D3XX port per capture
// core ("640587700001"..., "VT7G-CORE"). Its control side answers ping and
// commands 1, 5, 10, 12 and 13 and keeps what they loaded, sends status
// frames (command 7) on request and unasked, and pattern-generator done bits
// (command 71). Switches make it misbehave the ways a test needs.
//
// Capture: armed (command 10 with 1), each core's port is loaded with the
// core's stream of the known signal given to set_capture_signal, and the
// cores report their trigger at once or when fire_trigger says so; disarmed
// (command 10 with 0), the cores drop what is left. Core i plays channels
// (cores - 1 - i) * 18 on of the signal: sink group i holds those channels.
class vt7g_device : public usb_device, public std::enable_shared_from_this<vt7g_device>
{
public:
    static constexpr std::uint16_t vendor = 0x1FC9;
    static constexpr std::uint16_t product = 0x4E17;

    // cores 0: as many as the model of the serial number has (VT7L 1,
    // VT7M 2, VT7H 3).
    explicit vt7g_device(std::string serial = "6405731-0001", std::uint8_t cores = 0);
    ~vt7g_device() override;

    // Plugs the USB device (owned by a shared pointer) and its core ports into the simulated libraries
    // (the devices monitor then lists the device), or pulls them out. Either
    // ends an absence for a reboot: the device does not come back by itself
    // afterwards.
    void plug_into(environment& env);
    void pull_out_of(environment& env);
    std::uint8_t core_count() const { return static_cast<std::uint8_t>(core_ports_.size()); }
    const std::vector<std::shared_ptr<vt7g_core_port>>& core_ports() const { return core_ports_; }
    vt7g_core_port& core_port(std::size_t core) const { return *core_ports_.at(core); }

    // The device end of the control link: what the host sent, and a way to
    // send the host any frame.
    velcom_device_end& link() { return link_; }

    // --- misbehaviour switches
    // Answers nothing at all, pings included.
    void set_silent(bool silent);
    // The next count frames of the command get no answer (nor take effect).
    void ignore_next(std::uint8_t command, std::size_t count);
    // Every frame is dropped the first time it arrives and taken when the
    // host sends the same frame again.
    void set_drop_first_frames(bool drop);
    // The payload of ping replies (default: the ping's own bytes).
    void set_ping_reply(std::vector<std::uint8_t> payload);
    // The acknowledge byte of every reply.
    void set_reply_ack(std::uint8_t ack);

    // --- what the host loaded
    std::vector<std::uint8_t> loaded_config() const;       // last command 1 payload
    std::vector<std::uint8_t> loaded_oci_settings() const; // last command 13 payload
    std::vector<std::uint8_t> capture_enable_history() const;
    std::vector<std::uint8_t> oci_run_history() const;
    // Pattern-generator events in order: "run 0", "settings", "program to
    // core 1" ...
    std::vector<std::string> oci_journal() const;
    // Words of one trigger engine by address / 8.
    std::map<std::uint16_t, std::uint64_t> trigger_program(std::uint8_t group, std::uint8_t engine) const;

    // --- status
    // The record status frames report; core records go in format 2 unless
    // set otherwise per core.
    void set_status(const vt7g::status_t& status);
    vt7g::status_t status() const;
    void set_core_format(std::size_t core, std::uint8_t format);
    // A status frame to the host without being asked.
    void send_status();
    // The bytes of the status frame the device would send now.
    std::vector<std::uint8_t> status_frame() const;
    // Command 71 with the done bits (bit i = core i).
    void send_oci_done(std::uint8_t bits);
    // Pattern generator: stopped (command 12 with 0) the cores leave "done"
    // and say so with command 71; run (12 with 1) they play the program and
    // report every core done. These switches keep the cores done when
    // stopped, or keep them playing when run.
    void set_oci_stays_done(bool stays);
    void set_oci_finishes(bool finishes);

    // --- file store (command 2) and reboot (command 7 with 2, or 3 into
    // the bootloader): once the host has read the answer the device leaves
    // the bus; it is back for a later look at the bus (a libusb device
    // listing, by any thread) and reports FPGA version 0 to the first status
    // requests. The absence is counted in looks, as the host counts its
    // reopen window in passes: how busy the machine is never decides
    // whether the host finds the device in time.
    vt7g_file_store& file_store() { return files_; }
    std::vector<std::uint8_t> reboot_history() const;
    // The look at the bus, from the one after leaving (1), for which the
    // device is back; < 0: not back until come_back. Default 2: the first
    // look misses it. The return watches the environment's fault plan: a
    // plan cleared while the device is away keeps it away.
    void set_reboot(int back_at_look, std::size_t starting_replies);
    // Gone for a reboot and not back yet.
    bool away() const;
    // Back on the bus, starting up, when away (for a test that brings the
    // device back itself after set_reboot(-1, n)).
    void come_back();

    // --- capture
    // What the cores play at the next arming, each encoded from its
    // channels of the signal.
    void set_capture_signal(const known_signal& signal, const vt7g_stream_options& options = {});
    vt7g_stream core_stream(std::size_t core) const;
    // The first signal channel core i plays.
    std::size_t first_channel_of(std::size_t core) const;
    // Arming reports the trigger at once (the default) or waits for
    // fire_trigger.
    void set_trigger_on_arm(bool at_arm);
    // Every core reports its trigger, in a status frame.
    void fire_trigger();
    // The core reports a memory overflow with an empty buffer, in a status
    // frame.
    void set_overflow(std::size_t core);
    // The buffer level the core reports (in 32,000,000-byte units), in a
    // status frame.
    void set_buffer_level(std::size_t core, std::uint8_t level);

private:
    void on_bulk_out(std::uint8_t endpoint, const std::vector<std::uint8_t>& bytes) override;
    void to_host(const std::vector<std::uint8_t>& raw);
    // True when the request should take effect and be answered.
    bool admit(const velcom_device_end::frame& request);
    void reply(std::uint8_t command, const std::vector<std::uint8_t>& payload);
    void serve(std::uint8_t command, std::function<void(const velcom_device_end::frame&)> act);
    // False when no capture signal is set: nothing changes then.
    bool arm(bool enable);
    void begin_reboot();
    // Back from the reboot that left as trip, unless that absence has ended
    // already (the device back or pulled out).
    void return_from(std::uint64_t trip);
    // Into and out of the simulated libraries, under bus_mutex_.
    void attach(environment& env);
    void detach(environment& env);

    std::vector<std::shared_ptr<vt7g_core_port>> core_ports_;
    velcom_device_end link_;

    mutable std::mutex state_mutex_;
    bool silent_ = false;
    bool drop_first_ = false;
    std::map<std::uint8_t, std::size_t> ignore_;
    std::map<std::uint8_t, std::vector<std::uint8_t>> last_frame_;
    std::vector<std::uint8_t> ping_reply_;
    bool custom_ping_reply_ = false;
    std::uint8_t reply_ack_ = 0;
    std::vector<std::uint8_t> config_;
    std::vector<std::uint8_t> oci_settings_;
    std::vector<std::uint8_t> capture_enable_;
    std::vector<std::uint8_t> oci_run_;
    std::vector<std::string> oci_journal_;
    std::map<std::pair<std::uint8_t, std::uint8_t>, std::map<std::uint16_t, std::uint64_t>> trigger_;
    vt7g::status_t status_;
    std::map<std::size_t, std::uint8_t> core_format_;
    std::vector<vt7g_stream> streams_;
    bool trigger_on_arm_ = true;
    bool oci_stays_done_ = false;
    vt7g_file_store files_;
    environment* env_ = nullptr;
    std::vector<std::uint8_t> reboots_;
    int back_at_look_ = 2;
    std::size_t starting_replies_ = 3;
    std::size_t starting_left_ = 0;
    std::uint8_t running_fpga_version_ = 0x21;
    // Numbers the absences of reboots; away_trip_ is the one under way, 0
    // while the device is not away.
    std::uint64_t trips_ = 0;
    std::uint64_t away_trip_ = 0;
    // Held while the device joins or leaves the bus (taken before
    // state_mutex_): a look at the bus that would bring it back waits for a
    // return another thread has begun.
    std::mutex bus_mutex_;
    bool oci_finishes_ = true;
};

} // namespace sim
