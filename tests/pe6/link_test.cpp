// The PE6 serial link and command set against the emulator: port matching,
// frames on the wire, replies, trigger memory, link failures, and one run of
// the real QSerialPort backend on a pseudo terminal.

#include "hw/drivers/ftdi/ftdi_lock.h"
#include "hw/exception.h"
#include "hw/pe6/device_status.h"
#include "hw/pe6/internal/communication.h"
#include "hw/pe6/internal/config_loader.h"
#include "hw/pe6/internal/status_getter.h"
#include "hw/serial_port/qt_serial_backend.h"
#include "hw/simulated/pe6/pe6_device.h"
#include "hw/simulated/pe6/serial_sim_backend.h"
#include "hw/simulated/sim_environment.h"

#include "common/wait_until.h"
#include "log_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace {

using bytes = std::vector<std::uint8_t>;

// Turns a call into a number that a test can compare: the code of the hw::exception it throws, or
// -1 when it returns normally. An exception of another type is not caught here and fails the test
// by itself.
int error_code_of(const std::function<void()>& call)
{
    try {
        call();
    } catch (const hw::exception& e) {
        return e.code();
    }
    return -1;
}

// Member order matters here. The device is built from serial, the link from log_fn, and the getter
// and loader from the link, so each is declared after what it uses. Destruction runs in reverse,
// which ends the link while the log and the simulated port still exist.
class Pe6Link : public ::testing::Test
{
protected:
    void SetUp() override { serial_env.serial().plug(device); }

    // Brings the link to a known state: get_status waits for a reply, so once it returns the
    // preamble and the first frame have reached the device and can be cleared away. A failed
    // ASSERT leaves this helper alone, not the test that called it.
    void open()
    {
        ASSERT_TRUE(link.open(serial));
        device_status status;
        getter.get_status(status); // the preamble and one frame are through
        device->clear_words();
    }

    // What reached the device, once n bytes have.
    bytes wire_after(std::size_t n)
    {
        // Bytes arrive from the link's side at their own pace, hence the wait. The whole wire is
        // returned rather than the first n bytes, so an equality check also catches surplus bytes
        // that have arrived by then.
        EXPECT_TRUE(test_wait::until([&] { return device->wire().size() >= n; }));
        return device->wire();
    }

    using device_status = pe6::device_status;
    const std::string serial = "6403125A0001";
    sim::environment env;
    sim::serial_environment serial_env;
    std::shared_ptr<sim::pe6_device> device = std::make_shared<sim::pe6_device>(serial);
    test_support::log_lines log;
    std::function<void(std::string)> log_fn = log.fn();
    pe6::communication link{log_fn};
    pe6::status_getter getter{link};
    pe6::config_loader loader{link};
};

TEST(Pe6SerialMatch, FirstElevenCharactersDecide)
{
    struct row
    {
        const char* sn;
        const char* port;
        bool match;
    };
    // The rows sit around the limit of 11: a difference from the 12th character on is ignored, a
    // port serial of exactly 11 characters matches, and one of 10 does not. A wanted serial
    // shorter than that has to match as a whole, so "ABC" does not accept "ABCD".
    for (const row& r :
         {row{"ABCDEFGHIJKLM", "ABCDEFGHIJKZZ", true}, row{"ABCDEFGHIJKLM", "ABCDEFGHIJ", false},
          row{"ABCDEFGHIJKLM", "ABCDEFGHIJK", true}, row{"ABCDEFGHIJKLM", "XBCDEFGHIJKLM", false},
          row{"ABC", "ABC", true}, row{"ABC", "ABCD", false}, row{"ABCDEFGHIJKLM", "", false}}) {
        EXPECT_EQ(pe6::communication::serial_matches(r.sn, r.port), r.match) << r.sn << " / " << r.port;
    }
}

TEST(Pe6Status, ReplyBytesDecode)
{
    // The last byte 0x2B is 10 * 4 + 3, which gives version 10 and aux bits 3. The fill level
    // comes out in bytes, as 5 steps of 1 MiB.
    const pe6::device_status s = pe6::decode({0xA5, 0x00, 0x2B});
    EXPECT_EQ(s.aux_flag, 1u);
    EXPECT_EQ(s.fill_bytes, 5u * 1048576u);
    EXPECT_TRUE(s.trig_seen);
    EXPECT_FALSE(s.ready);
    EXPECT_EQ(s.fw_version, 10);
    EXPECT_EQ(s.aux_bits, 3);
}

TEST(Pe6Regulator, DacCodesOfTheOfferedLevels)
{
    // The code falls as the voltage rises, and 1200 and 1500 mV share 255, the largest value a
    // byte can hold.
    for (const auto& [mv, code] : std::vector<std::pair<std::uint16_t, int>>{
             {1200, 255}, {1500, 255}, {1800, 250}, {2500, 203}, {3300, 148}, {5000, 33}})
        EXPECT_EQ(pe6::config_loader::adj_reg_code(mv), code) << mv;
    EXPECT_EQ(error_code_of([] { pe6::config_loader::adj_reg_code(500); }), hw::HW_invalid_configration);
}

TEST_F(Pe6Link, NoMatchingPortIsLoggedAndNothingRuns)
{
    // An unknown serial is reported by the return value and the log, not by an exception. The
    // first send afterwards is what throws.
    EXPECT_FALSE(link.open("6403125B9999"));
    EXPECT_TRUE(log.contains("can't find device6403125B9999"));
    EXPECT_FALSE(link.running());
    EXPECT_EQ(error_code_of([&] { loader.stop(); }), hw::HW_not_open);
}

TEST_F(Pe6Link, WireStartsWithThePreambleThenTheFirstFrame)
{
    // Opens the link directly instead of through open(), which would clear away the very bytes
    // this test looks at.
    ASSERT_TRUE(link.open(serial));
    loader.arm_trigger();
    bytes expected(20, 0x00);
    expected.push_back(0x1A);
    // A frame is a 24-bit value with its low byte first, then the command byte, then 0x1A. Here
    // the value is 3 and the command 9, and with the 21 bytes of the preamble the expected wire is
    // 26 bytes long.
    expected.insert(expected.end(), {0x03, 0x00, 0x00, 0x09, 0x1A});
    EXPECT_EQ(wire_after(expected.size()), expected);
}

TEST_F(Pe6Link, CommandFramesOnTheWire)
{
    open();
    struct row
    {
        const char* what;
        std::function<void()> send;
        bytes frame;
    };
    // The device reports the same frames as words with the command in the top byte: 9F 01 00 0B is
    // the word 0x0B00019F. The prestart row holds two frames, the stop word 0x09000000 followed by
    // 0x01001020, so it fixes their order as well.
    const std::vector<row> rows{
        {"arm_trigger", [&] { loader.arm_trigger(); }, {0x03, 0x00, 0x00, 0x09, 0x1A}},
        {"set_stream(1)", [&] { loader.set_stream(1); }, {0x01, 0x00, 0x00, 0x0D, 0x1A}},
        {"spi_transfer(0x9F)", [&] { loader.spi_transfer(0x9F); }, {0x9F, 0x01, 0x00, 0x0B, 0x1A}},
        {"spi_enable(true)", [&] { loader.spi_enable(true); }, {0x03, 0x00, 0x00, 0x0A, 0x1A}},
        {"spi_set_cs(0)", [&] { loader.spi_set_cs(0); }, {0x02, 0x00, 0x00, 0x0A, 0x1A}},
        {"reboot", [&] { loader.reboot(); }, {0x00, 0x00, 0x00, 0x0C, 0x1A}},
        {"prestart(2)",
         [&] { loader.prestart(2); },
         {0x00, 0x00, 0x00, 0x09, 0x1A, 0x20, 0x10, 0x00, 0x01, 0x1A}},
    };
    for (const row& r : rows) {
        // wire_after returns all that is on the wire, so the frames of the row before have to go
        // first.
        device->clear_words();
        r.send();
        EXPECT_EQ(wire_after(r.frame.size()), r.frame) << r.what;
    }
}

TEST_F(Pe6Link, ShortStatusReplyIsNotRespondingAfter51WaitsWithTheQueueEmptied)
{
    open();
    device->set_short_replies(true);
    // Sends a raw status request to look at the wait itself: two of the three reply bytes come,
    // and wait_for gives up after 51 waits and returns the count it has.
    link.send(pe6::config_loader::frame(2, 0));
    int waits = 0;
    EXPECT_EQ(link.wait_for(3, &waits), 2u);
    EXPECT_EQ(waits, 51);
    // Takes the two leftover bytes out of the queue. Left there, they would count towards the
    // reply to the next request.
    link.receive_all();

    pe6::device_status status;
    // A marker value: it must still be 9 after the failed request, which shows that a short reply
    // does not overwrite the caller's status.
    status.fw_version = 9;
    EXPECT_EQ(error_code_of([&] { getter.get_status(status); }), hw::HW_not_responding);
    // This time the test has not emptied the queue, so get_status must have dropped the two bytes
    // before it threw.
    EXPECT_EQ(link.receive_count(), 0u);
    EXPECT_EQ(status.fw_version, 9);
}

// The link counts as device traffic for the devices monitor, which lists no
// bus within 200 ms of the last: while it asks for the status every 100 ms,
// as a capture waiting for its trigger does, the stamp is never that old.
TEST_F(Pe6Link, TalkingKeepsTheLastCommunicationStampFresh)
{
    open();
    constexpr std::int64_t quiet_bus_ms = 200;
    std::int64_t oldest_ms = 0;
    for (int request = 0; request < 10; ++request) {
        device_status status;
        getter.get_status(status);
        // Looked at every 10 ms until the next request is due.
        for (int look = 0; look < 10; ++look) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // Keeps the worst age over all the looks. Ten looks 10 ms apart make a gap of about
            // 100 ms between requests, which leaves roughly another 100 ms for slow scheduling
            // before the limit is reached.
            oldest_ms = std::max(oldest_ms, d2xx::stamp_age_ms());
        }
    }
    EXPECT_LT(oldest_ms, quiet_bus_ms);
}

TEST_F(Pe6Link, StepWordIntoEngineOneIsSixteenStrobedFrames)
{
    open();
    // Eight different bytes, so that a swapped byte order shows: 0x11 is the lowest byte and 0x88
    // the highest.
    const std::uint64_t step = 0x8877665544332211ull;
    loader.load_trigger_engine(1, {step});
    ASSERT_TRUE(test_wait::until([&] { return device->words_of(6).size() >= 16; }));
    const std::vector<std::uint32_t> words = device->words_of(6);
    // The wait above ends at 16 words or more, so the exact count is checked on the copy.
    ASSERT_EQ(words.size(), 16u);
    // A word for engine 1 carries the step byte from bit 11 up and the byte's index in the low
    // bits. Byte 0 goes out as 0x06108800 with bit 20 set, then as 0x06008800 with it clear. Two
    // words for each of eight bytes make 16, and the last pair has index 7.
    EXPECT_EQ(words[0], 0x06000000u | (1u << 20) | (0x11u << 11));
    EXPECT_EQ(words[1], 0x06000000u | (0x11u << 11));
    EXPECT_EQ(words[14], 0x06000000u | (1u << 20) | (0x88u << 11) | 7u);
    EXPECT_EQ(words[15], 0x06000000u | (0x88u << 11) | 7u);
    // The emulator has put the eight bytes together again as one step, in engine 1 and not in
    // engine 0.
    EXPECT_EQ(device->trigger_program(1), std::vector<std::uint64_t>{step});
    EXPECT_TRUE(device->trigger_program(0).empty());

    device->clear_words();
    loader.load_trigger_engine(0, {});
    // Absence can't be waited for, so a stop is sent as an end mark. Once its word 0x09000000 has
    // arrived, words sent before it would have arrived too.
    loader.stop();
    ASSERT_TRUE(device->wait_word(0x09000000, std::chrono::milliseconds(test_wait::generous_ms)));
    EXPECT_TRUE(device->words_of(6).empty());
}

TEST_F(Pe6Link, SettingsAndLoadConfigWords)
{
    open();
    pe6::config_t c;
    c.sample_clock.set_frequency(125000000);
    c.logic_level_mv[0] = 3300;
    c.trig_sequence = 3;
    loader.write_settings_and_start(c);
    loader.load_config(c, {}, {});
    ASSERT_TRUE(test_wait::until([&] { return device->words().size() >= 7; }));
    // The comparison covers order as well as content. 0x04000094 carries 148, the regulator code
    // for 3300 mV, and with both step lists empty there is no word of command 6.
    EXPECT_EQ(device->words(), (std::vector<std::uint32_t>{0x03000001, 0x04000094, 0x010000C0, 0x09000001,
                                                           0x05190000, 0x07000000, 0x08000000}));
}

TEST_F(Pe6Link, WhatTheDeviceCannotTakeIsRefusedBeforeAnythingIsSent)
{
    open();
    // Each of these configs departs from the defaults in one respect, so a refusal can be traced
    // to that setting.
    pe6::config_t slow;
    slow.trig_clock[1].set_frequency(100000);
    pe6::config_t low;
    low.logic_level_mv[0] = 400;
    pe6::config_t long_post;
    // One sample more after the trigger than the whole capture holds.
    long_post.post_trig_samples = long_post.samples + 1;
    // Beyond what the application lets the record hold.
    pe6::config_t high;
    high.logic_level_mv[0] = 60000;
    pe6::config_t sequence;
    sequence.trig_sequence = 7;
    pe6::config_t faster_base;
    faster_base.sample_clock.base_clock = 500000000;
    faster_base.sample_clock.set_frequency(500000000);
    for (const pe6::config_t& c : {slow, low, long_post, high, sequence, faster_base})
        EXPECT_EQ(error_code_of([&] { loader.load_config(c, {1}, {}); }), hw::HW_invalid_configration);
    // The config is the default one here, so the 257 steps for one engine are what gets refused.
    EXPECT_EQ(
        error_code_of([&] { loader.load_config(pe6::config_t{}, std::vector<std::uint64_t>(257, 1), {}); }),
        hw::HW_invalid_configration);
    loader.stop();
    ASSERT_TRUE(device->wait_word(0x09000000, std::chrono::milliseconds(test_wait::generous_ms)));
    // The stop serves as an end mark again. Being the sole word on the device, it proves that the
    // refused loads sent nothing, not even the settings that were valid.
    EXPECT_EQ(device->words(), std::vector<std::uint32_t>{0x09000000});
}

TEST_F(Pe6Link, LostPortIsRaisedByTheNextRequestNotTakenForSilence)
{
    open();
    serial_env.serial().unplug(serial);
    // The link finds out about the loss in its own time, so the test waits for that before it
    // asks. The request must then report HW_not_open, not the HW_not_responding of a device that
    // is merely silent.
    EXPECT_TRUE(test_wait::until([&] { return !link.running(); }));
    pe6::device_status status;
    EXPECT_EQ(error_code_of([&] { getter.get_status(status); }), hw::HW_not_open);
    EXPECT_EQ(error_code_of([&] { loader.stop(); }), hw::HW_not_open);
    link.close();
}

// A capture that sends and asks whether the link runs while another thread
// closes it: the close takes the link thread from under it cleanly, and
// every later send is refused as not open.
TEST_F(Pe6Link, CloseWhileAnotherThreadSendsEndsTheLinkForIt)
{
    open();
    std::atomic<int> sent{0};
    std::atomic<bool> refused{false};
    std::thread user([&] {
        while (!refused) {
            const int code = error_code_of([&] {
                // The close may fall between this check and the send, so a true answer from
                // running() is no promise: stop() has to cope with a link that has just gone.
                if (link.running()) {
                    loader.stop();
                }
                loader.stop();
            });
            if (code == hw::HW_not_open) {
                refused = true;
            } else {
                ++sent;
            }
        }
    });
    // Makes sure the close hits a link in use. EXPECT rather than ASSERT, because an early return
    // would destroy a thread that is not joined and end the whole program.
    EXPECT_TRUE(test_wait::until([&] { return sent > 0; }));
    link.close();
    // The user thread leaves its loop on HW_not_open alone, so a link that went on accepting sends
    // would show up as a hang here.
    user.join();
    EXPECT_FALSE(link.running());
    EXPECT_EQ(error_code_of([&] { loader.stop(); }), hw::HW_not_open);
}

TEST_F(Pe6Link, PortThatCannotBeOpenedIsRaisedByTheFirstRequest)
{
    // The port is still listed, so open() finds it and returns true; the failure to open it comes
    // out with a request.
    device->set_connected(false);
    ASSERT_TRUE(link.open(serial));
    pe6::device_status status;
    // Two requests in one call: the code is taken from whichever throws first.
    EXPECT_EQ(error_code_of([&] {
                  getter.get_status(status);
                  getter.get_status(status);
              }),
              hw::HW_not_open);
}

// A port that takes one byte less than it is given.
class short_write_backend : public serial_port::backend
{
public:
    class short_port : public serial_port::port
    {
    public:
        bool open(std::int64_t) override { return true; }
        bool wait_readable(int) override { return false; }
        std::vector<std::uint8_t> read_all() override { return {}; }
        std::int64_t write(const std::vector<std::uint8_t>& b) override
        {
            // A frame of 5 bytes is reported as 4 written. failed() stays false, so the count is
            // the one sign of trouble the link gets.
            return static_cast<std::int64_t>(b.size()) - 1;
        }
        bool flush(int) override { return false; }
        bool failed() const override { return false; }
        void close() override {}
    };
    std::vector<serial_port::port_info> ports() override { return {{"short", "6403125A0001", ""}}; }
    std::unique_ptr<serial_port::port> make_port(const serial_port::port_info&) override
    {
        return std::make_unique<short_port>();
    }
};

TEST_F(Pe6Link, ShortWriteEndsTheLinkWithCode18)
{
    serial_port::set_backend(std::make_shared<short_write_backend>());
    ASSERT_TRUE(link.open(serial));
    // No command has been sent yet, so it is the link's own first write that comes up short and
    // ends it. Later sends then raise the stored cause instead of HW_not_open.
    EXPECT_TRUE(test_wait::until([&] { return !link.running(); }));
    EXPECT_EQ(error_code_of([&] { loader.stop(); }), pe6::communication::short_write_code);
    link.close();
}

// The QSerialPort backend, with a listing that gives a pseudo terminal.
class pty_backend : public serial_port::qt_backend
{
public:
    explicit pty_backend(std::string name) : name_(std::move(name)) {}
    std::vector<serial_port::port_info> ports() override { return {{name_, "6403125A0001", "pty"}}; }

private:
    std::string name_;
};

TEST(Pe6RealSerialPort, LinkRunsOverAPseudoTerminal)
{
    sim::environment env;
    // O_NOCTTY keeps the pseudo terminal from becoming the controlling terminal of the test
    // process.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    // ptsname may hand out a static buffer, so the name is copied at once. The slave side can be
    // opened after grantpt and unlockpt, which is why they come first.
    const std::string slave = ptsname(master);
    serial_port::set_backend(std::make_shared<pty_backend>(slave));

    // The emulator serves the master side.
    auto device = std::make_shared<sim::pe6_device>();
    // Nothing plugs this device into a simulated port, so it is marked as connected by hand.
    device->set_connected(true);
    std::atomic<bool> serving{true};
    std::thread server([&] {
        std::vector<std::uint8_t> buffer(4096);
        while (serving) {
            pollfd p{master, POLLIN, 0};
            // The 5 ms limit lets the loop see a cleared serving flag soon, and lets output be
            // fetched when no input comes.
            if (poll(&p, 1, 5) > 0 && (p.revents & POLLIN)) {
                const ssize_t n = read(master, buffer.data(), buffer.size());
                if (n > 0) {
                    device->host_write(bytes(buffer.begin(), buffer.begin() + n));
                }
            }
            const bytes out = device->take_output();
            if (!out.empty()) {
                EXPECT_EQ(write(master, out.data(), out.size()), static_cast<ssize_t>(out.size()));
            }
        }
    });

    {
        test_support::log_lines log;
        const std::function<void(std::string)> log_fn = log.fn();
        pe6::communication link(log_fn);
        pe6::status_getter getter(link);
        ASSERT_TRUE(link.open("6403125A0001"));
        pe6::device_status status;
        // Not ready for the first requests, then ready.
        ASSERT_TRUE(test_wait::until([&] {
            getter.get_status(status);
            return status.ready;
        }));
        EXPECT_EQ(status.fw_version, 1);
        bytes preamble(20, 0x00);
        preamble.push_back(0x1A);
        const bytes wire = device->wire();
        // Guards the slices below: 21 bytes of preamble and 5 of the first status request. More
        // requests may follow, so the wire is compared in parts and not as a whole.
        ASSERT_GE(wire.size(), 26u);
        EXPECT_EQ(bytes(wire.begin(), wire.begin() + 21), preamble);
        EXPECT_EQ(bytes(wire.begin() + 21, wire.begin() + 26), (bytes{0x00, 0x00, 0x00, 0x02, 0x1A}));
    }
    // The block above has already destroyed the link, so the server answered it to the end. The
    // server must be joined before master is closed, since it polls and reads that descriptor.
    serving = false;
    server.join();
    close(master);
    serial_port::set_backend(nullptr);
}

} // namespace
