// velcom frames. Byte 0 picks the framing (length width, an optional body
// coding) and whether the rest is fed raw to the interpreter or first framed
// by the packetizer (byte 1 the command, the rest the payload); byte 2 seeds
// the sizes of the chunks the bytes arrive in. A framed payload must come
// out exactly once, whole, however the bytes are split.

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_chunks.h"
#include "fuzz/velcom_framing.h"
#include "vel_cpp/velcom/velcom_interpreter.h"
#include "vel_cpp/velcom/velcom_packetizer.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <vector>

namespace {

struct received
{
    std::uint8_t command;
    vel_com::bytes payload;
};

// Feeds the bytes in chunks of 1 to 64 bytes; a failing handler only
// reports itself (the interpreter goes on with the next bytes).
void feed(vel_com::interpreter& reader, const vel_com::bytes& bytes, std::uint8_t seed)
{
    for (const vel_com::bytes& chunk : zelvaro_fuzz::chunks(bytes.data(), bytes.size(), seed, 64)) {
        try {
            reader(chunk);
        } catch (const std::exception&) {
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    const std::uint8_t choice = data[0];
    const std::uint8_t command = data[1];
    const std::uint8_t seed = data[2];
    const vel_com::bytes rest(data + 3, data + size);

    std::vector<received> got;
    vel_com::interpreter reader(fuzz_velcom_framing(choice));
    // Even commands have a handler; the others reach none, which the
    // interpreter reports after dispatching the frames that follow.
    for (int c = 0; c < 256; c += 2) {
        reader.add_handler(static_cast<std::uint8_t>(c),
                           [&got, c](vel_com::acknowledge, vel_com::bytes payload) {
                               got.push_back(received{static_cast<std::uint8_t>(c), std::move(payload)});
                               if (c == 0xFE)
                                   throw std::runtime_error("handler failure");
                           });
    }

    if (!(choice & 4)) {
        feed(reader, rest, seed);
        return 0;
    }

    const vel_com::packetizer writer(fuzz_velcom_framing(choice));
    vel_com::bytes frame;
    try {
        frame = writer(command, 0, rest);
    } catch (const std::length_error&) {
        return 0;
    }
    feed(reader, frame, seed);
    if (command % 2 == 0) {
        ZELVARO_FUZZ_CHECK(got.size() == 1);
        ZELVARO_FUZZ_CHECK(got[0].command == command);
        ZELVARO_FUZZ_CHECK(got[0].payload == rest);
    } else {
        ZELVARO_FUZZ_CHECK(got.empty());
    }
    return 0;
}
