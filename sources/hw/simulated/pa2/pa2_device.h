#pragma once

#include "hw/simulated/known_signal.h"
#include "hw/simulated/usb_sim_device.h"
#include "hw/simulated/velcom_device_end.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace sim {

class environment;

// An emulated PA2 device: the libusb device 0x1FC9:0x4E19 with its control
// link (interface 1, OUT 0x02, IN 0x82) and its sample stream (interface 0,
// IN 0x81). The control side answers ping (8), takes the 28-byte
// configuration (1) and answers status requests (7). A configuration with
// run 1 arms it: from then on it plays its known signal from sample 0 as
// 32-bit sample words on 0x81, a chunk of words per millisecond while the
// host keeps up, until a configuration with run 0 disarms it. After the
// signal's end it goes on with the last levels. Switches make it misbehave
// the ways a test needs.
class pa2_device : public usb_device, public std::enable_shared_from_this<pa2_device>
{
public:
    static constexpr std::uint16_t vendor = 0x1FC9;
    static constexpr std::uint16_t product = 0x4E19;
    static constexpr std::uint8_t control_out = 0x02;
    static constexpr std::uint8_t control_in = 0x82;
    static constexpr std::uint8_t stream_in = 0x81;

    explicit pa2_device(std::string serial = "6401317-0001");
    ~pa2_device() override;

    // Plugs the USB device (owned by a shared pointer) into the simulated
    // library, or pulls it out (the stream stops).
    void plug_into(environment& env);
    void pull_out_of(environment& env);

    // The device end of the control link: what the host sent, and a way to
    // send the host any frame.
    velcom_device_end& link() { return link_; }

    // --- misbehaviour switches
    // Answers nothing at all, pings included.
    void set_silent(bool silent);
    // The next count frames of the command get no answer (nor take effect).
    void ignore_next(std::uint8_t command, std::size_t count);
    // The payload of ping replies (default: the ping's own bytes).
    void set_ping_reply(std::vector<std::uint8_t> payload);
    // The payload of status replies instead of the device's own.
    void set_status_reply(std::vector<std::uint8_t> payload);
    // The text (7 characters) and the two bytes of status replies.
    void set_status(const std::string& text, std::uint8_t byte_a, std::uint8_t byte_b);
    // A status reply to the host without being asked.
    void send_status();
    // The payload of the device's own status reply now.
    std::vector<std::uint8_t> status_reply() const;

    // --- configuration
    // Every configuration payload the host loaded, in order.
    std::vector<std::vector<std::uint8_t>> loaded_configs() const;
    bool armed() const;

    // --- sample stream
    // The signal the stream plays (channels 0 to 3) from the next arming.
    void set_signal(const known_signal& signal);
    // At most this many words per millisecond (default 128).
    void set_stream_rate(std::size_t words_per_ms);
    // Once the stream has passed the sample, the device reports an overrun
    // in a status reply of its own (once) and sends no more words until it
    // is armed again.
    void inject_overrun_at(std::int64_t sample);
    // Samples streamed since the last arming.
    std::int64_t streamed_samples() const;

    // The stream's words for a signal from sample 0 up to at least sample
    // end: each word holds five samples and a repeat count c (the previous
    // word's last levels lasting 5 * c samples more), the first word c = 0.
    static std::vector<std::uint32_t> encode(const known_signal& signal, std::int64_t end);

private:
    // Where the encoder stands: the next sample to send and the levels of
    // the last one sent.
    struct encoder_state
    {
        std::int64_t next = 0;
        std::optional<std::uint8_t> last;
    };
    static std::uint32_t next_word(const known_signal& signal, encoder_state& state);

    void on_bulk_out(std::uint8_t endpoint, const std::vector<std::uint8_t>& bytes) override;
    bool admit(const velcom_device_end::frame& request);
    void serve(std::uint8_t command, std::function<void(const velcom_device_end::frame&)> act);
    void on_config(const std::vector<std::uint8_t>& payload);
    void stream_task();

    velcom_device_end link_;

    mutable std::mutex state_mutex_;
    std::condition_variable state_changed_;
    bool silent_ = false;
    std::map<std::uint8_t, std::size_t> ignore_;
    std::optional<std::vector<std::uint8_t>> ping_reply_;
    std::optional<std::vector<std::uint8_t>> status_override_;
    std::string status_text_ = "PA2 1.0";
    std::uint8_t status_a_ = 0;
    std::uint8_t status_b_ = 0;
    bool overrun_ = false;
    std::vector<std::vector<std::uint8_t>> configs_;
    bool armed_ = false;
    bool streaming_ = false;
    known_signal signal_{4, 0, 0};
    encoder_state encoder_;
    std::size_t words_per_ms_ = 128;
    std::optional<std::int64_t> overrun_at_;
    bool stopping_ = false;
    std::thread streamer_;
};

} // namespace sim
