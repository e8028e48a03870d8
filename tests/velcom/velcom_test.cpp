/*
 * Checks a framed byte protocol in both directions. A packetizer turns a command, an acknowledge
 * value and a payload into one frame; an interpreter takes bytes in pieces of any size, finds the
 * frames and calls the handler registered for the command. A frame is the start bytes, a length
 * with its high byte first, the command, the payload, the acknowledge byte and two check bytes,
 * and the length counts all that follows it. The interpreter keeps an unfinished frame between
 * calls, so the order of the calls matters.
 */
#include "hw/driver_exceptions.h"
#include "vel_cpp/velcom/velcom_interpreter.h"
#include "vel_cpp/velcom/velcom_packetizer.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using vel_com::bytes;

// The comparison lets a test check whole lists of frames at once, order included.
struct frame_seen
{
    std::uint8_t command;
    std::uint8_t ack;
    bytes payload;
    bool operator==(const frame_seen& other) const
    {
        return command == other.command && ack == other.ack && payload == other.payload;
    }
};

// Start bytes 55 AA, a length field of two bytes and no transform of the body.
vel_com::config link_config()
{
    return vel_com::config{{0x55, 0xAA}, 2, {}};
}

// An interpreter that records every frame of commands 0x10 to 0x13.
class Receiver
{
public:
    explicit Receiver(const vel_com::config& cfg = link_config()) : interpreter(cfg)
    {
        // A frame with a command that has no handler makes the interpreter throw, so streams for a
        // Receiver keep to these four commands. Each lambda copies its command, as the loop
        // variable moves on.
        for (std::uint8_t command = 0x10; command <= 0x13; ++command) {
            interpreter.add_handler(command, [this, command](vel_com::acknowledge ack, bytes payload) {
                seen.push_back({command, static_cast<std::uint8_t>(ack), std::move(payload)});
            });
        }
    }

    vel_com::interpreter interpreter;
    std::vector<frame_seen> seen;
};

bytes concat(std::initializer_list<bytes> parts)
{
    bytes all;
    for (const bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

TEST(VelcomPacketizer, WorkedFrameAndEmptyPayload)
{
    const vel_com::packetizer packetizer(link_config());
    // The length 00 06 covers one command byte, two payload bytes, the acknowledge byte 00 and the
    // check bytes CE 35. Without a payload it is 4, and the frame takes 2 + 2 + 4 = 8 bytes.
    EXPECT_EQ(packetizer(0x10, 0, bytes{0x01, 0x02}),
              (bytes{0x55, 0xAA, 0x00, 0x06, 0x10, 0x01, 0x02, 0x00, 0xCE, 0x35}));
    const bytes empty = packetizer(0x11, 0, bytes{});
    EXPECT_EQ(empty.size(), 8u);
    EXPECT_EQ(empty[3], 4);
}

TEST(VelcomPacketizer, LongestBodies)
{
    struct row
    {
        std::uint32_t width;
        std::size_t largest_payload;
    };
    // The length field has to hold the payload plus 4 bytes, so the limits are 65535 - 4 = 65531
    // for two bytes and 255 - 4 = 251 for one.
    for (const row r : {row{2, 65531}, row{1, 251}}) {
        SCOPED_TRACE(r.width);
        const vel_com::packetizer packetizer(vel_com::config{{0x55, 0xAA}, r.width, {}});
        const bytes largest(r.largest_payload, 0x55);
        EXPECT_EQ(packetizer(0x12, 0, largest).size(), 2 + r.width + r.largest_payload + 4);
        try {
            packetizer(0x12, 0, bytes(r.largest_payload + 1, 0));
            ADD_FAILURE() << "no error";
        } catch (const std::length_error& e) {
            EXPECT_STREQ(e.what(), "too long message data");
        }

        // The interpreter has to accept the longest frame too. Its payload consists of the first
        // start byte over and over, which must not start a new frame.
        Receiver receiver(vel_com::config{{0x55, 0xAA}, r.width, {}});
        receiver.interpreter(packetizer(0x12, 0, largest));
        ASSERT_EQ(receiver.seen.size(), 1u);
        EXPECT_EQ(receiver.seen[0].payload, largest);
    }
}

TEST(VelcomInterpreter, ParsesTheWorkedFrameAfterGarbage)
{
    Receiver receiver;
    // In 55 55 AA the second 55 is the real start: after a mismatch the same byte has to be tried
    // again as a first start byte. The frame in this call is not reported, only the one in the
    // next.
    receiver.interpreter(bytes{0x00, 0x55, 0x55, 0xAA, 0x00, 0x06, 0x10, 0x01, 0x02, 0x07, 0x5B, 0x3E});
    receiver.interpreter(bytes{0x55, 0x55, 0xAA, 0x00, 0x06, 0x10, 0x01, 0x02, 0x00, 0xCE, 0x35});
    ASSERT_EQ(receiver.seen.size(), 1u);
    EXPECT_EQ(receiver.seen[0], (frame_seen{0x10, 0, {0x01, 0x02}}));
}

TEST(VelcomInterpreter, DropsBadFramesAndKeepsLooking)
{
    const vel_com::packetizer packetizer(link_config());
    bytes bad_crc = packetizer(0x11, 0, bytes{0xAB});
    bad_crc.back() ^= 1;
    // The lengths 0 and 2 are both below the 4 bytes that a frame without payload needs, so
    // neither can be a frame and the search goes on behind them.
    const bytes zero_length{0x55, 0xAA, 0x00, 0x00};
    const bytes too_short{0x55, 0xAA, 0x00, 0x02, 0x13};
    // Start bytes inside a payload belong to the payload.
    const bytes good = packetizer(0x13, 5, bytes{0x55, 0xAA, 0x00, 0x06});

    Receiver receiver;
    receiver.interpreter(concat({bad_crc, zero_length, too_short, good}));
    ASSERT_EQ(receiver.seen.size(), 1u);
    EXPECT_EQ(receiver.seen[0], (frame_seen{0x13, 5, {0x55, 0xAA, 0x00, 0x06}}));
}

TEST(VelcomInterpreter, SameFramesWhereverTheBytesAreSplit)
{
    const vel_com::packetizer packetizer(link_config());
    bytes bad = packetizer(0x12, 0, bytes{1, 2, 3});
    // Byte 6 is the second payload byte, after two start bytes, two length bytes, the command and
    // the first payload byte. It turns from 02 into 42, so the check bytes no longer match and the
    // frame is dropped.
    bad[6] ^= 0x40;
    // Five frames with one damaged leave four. The loose 55 in front of the 0x12 frame makes 55 55
    // AA, so the cuts below also fall inside a repeated start byte.
    const bytes stream = concat({{0x55, 0x01},
                                 packetizer(0x10, 0, bytes{0x01, 0x02}),
                                 bad,
                                 packetizer(0x11, 3, bytes{}),
                                 {0xAA, 0x55},
                                 packetizer(0x12, 0, bytes{0x55, 0xAA, 0x55}),
                                 packetizer(0x13, 0, bytes(40, 7))});
    Receiver whole;
    whole.interpreter(stream);
    ASSERT_EQ(whole.seen.size(), 4u);

    // Every single cut point, then every pair of cut points.
    for (std::size_t first = 0; first <= stream.size(); ++first) {
        // Starting at first includes the empty middle piece, which makes this a single cut; an
        // empty piece must change nothing.
        for (std::size_t second = first; second <= stream.size(); ++second) {
            Receiver split;
            split.interpreter(stream.data(), first);
            split.interpreter(stream.data() + first, second - first);
            split.interpreter(stream.data() + second, stream.size() - second);
            ASSERT_EQ(split.seen, whole.seen) << "cuts at " << first << " and " << second;
        }
    }

    // Byte by byte and random chunks.
    std::mt19937 random(7);
    for (int round = 0; round < 50; ++round) {
        Receiver chunked;
        for (std::size_t at = 0; at < stream.size();) {
            // The length may come out as 0. That is one more empty call, and a later draw moves
            // on.
            const std::size_t length = std::min<std::size_t>(stream.size() - at, random() % 12);
            chunked.interpreter(stream.data() + at, length);
            at += length;
        }
        ASSERT_EQ(chunked.seen, whole.seen);
    }
}

TEST(VelcomInterpreter, FailuresDoNotLoseTheFramesAfterThem)
{
    const vel_com::packetizer packetizer(link_config());
    vel_com::interpreter interpreter(link_config());
    std::vector<std::uint8_t> commands;
    interpreter.add_handler(0x20, [&](vel_com::acknowledge, bytes) {
        commands.push_back(0x20);
        throw std::runtime_error("handler failed");
    });
    interpreter.add_handler(0x21, [&](vel_com::acknowledge, bytes) { commands.push_back(0x21); });

    // A failing handler, then an unregistered command, then a good frame.
    const bytes stream =
        concat({packetizer(0x20, 0, bytes{}), packetizer(0x99, 0, bytes{1}), packetizer(0x21, 0, bytes{})});
    try {
        // The interpreter goes through the whole buffer before it throws, and it throws the first
        // error: the handler's, not the one for the unregistered 0x99. So 0x21 has already been
        // handled when the exception arrives here.
        interpreter(stream);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "handler failed");
    }
    EXPECT_EQ(commands, (std::vector<std::uint8_t>{0x20, 0x21}));

    try {
        interpreter(concat({packetizer(0x99, 0, bytes{}), packetizer(0x21, 0, bytes{})}));
        ADD_FAILURE() << "no error";
    } catch (const vel_com::except& e) {
        EXPECT_EQ(e.code(), 1);
    }
    // The next call starts cleanly.
    interpreter(packetizer(0x21, 0, bytes{}));
    // One 0x21 came from each of the three calls, two of which ended in an exception.
    EXPECT_EQ(commands, (std::vector<std::uint8_t>{0x20, 0x21, 0x21, 0x21}));
}

TEST(VelcomInterpreter, RemovedHandlerLetsTheCommandFailAndCanBeAddedAgain)
{
    const vel_com::packetizer packetizer(link_config());
    vel_com::interpreter interpreter(link_config());
    int first = 0;
    int second = 0;
    interpreter.add_handler(0x30, [&](vel_com::acknowledge, bytes) { ++first; });
    interpreter(packetizer(0x30, 0, bytes{}));
    interpreter.remove_handler(0x30);
    interpreter.remove_handler(0x31); // none registered: nothing happens
    try {
        interpreter(packetizer(0x30, 0, bytes{}));
        ADD_FAILURE() << "no error";
    } catch (const vel_com::except& e) {
        EXPECT_EQ(e.code(), 1);
    }
    interpreter.add_handler(0x30, [&](vel_com::acknowledge, bytes) { ++second; });
    interpreter(packetizer(0x30, 0, bytes{}));
    // Removing and adding again replaces the handler: the first one saw only the frame sent before
    // its removal.
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
}

TEST(VelcomInterpreter, CommandHandlerIsUsedWhenTheHandlerIsEmpty)
{
    vel_com::interpreter::handler entry;
    entry.command = 7;
    int calls = 0;
    // The entry is called directly here, without an interpreter. This form receives the command
    // number, so one call with command 7 raises calls to 7.
    entry.command_handler = [&](std::uint8_t command, vel_com::acknowledge, const bytes&) {
        calls += command;
    };
    EXPECT_FALSE(entry.handler);
    entry.command_handler(7, vel_com::acknowledge::ok, {});
    EXPECT_EQ(calls, 7);
}

TEST(VelcomLink, TransformedBodiesRoundTrip)
{
    // A self-inverse coding, as one transform serves both directions.
    vel_com::config cfg{{0x7E}, 1, [](const bytes& body) {
                            bytes coded = body;
                            for (std::uint8_t& b : coded) {
                                b ^= 0x5A;
                            }
                            return coded;
                        }};
    const vel_com::packetizer packetizer(cfg);
    // The payload holds the start byte 7E, which the coding turns into 7E ^ 5A = 24.
    const bytes frame = packetizer(0x12, 2, bytes{0x7E, 0x00, 0xFF});
    // One start byte, one length byte and a body of 3 + 4 = 7 bytes; the coding keeps the size.
    EXPECT_EQ(frame.size(), 1 + 1 + 7u);
    EXPECT_EQ(frame[2], 0x12 ^ 0x5A);

    Receiver receiver(cfg);
    receiver.interpreter(concat({{0x01}, frame, frame}));
    ASSERT_EQ(receiver.seen.size(), 2u);
    EXPECT_EQ(receiver.seen[1], (frame_seen{0x12, 2, {0x7E, 0x00, 0xFF}}));

    // The encoded body may not fit even when the payload does.
    vel_com::config growing{{0x7E}, 1, [](const bytes& body) { return bytes(body.size() * 2, 0); }};
    const vel_com::packetizer growing_packetizer(growing);
    EXPECT_THROW(growing_packetizer(0x10, 0, bytes(200, 0)), std::length_error);
}

} // namespace
