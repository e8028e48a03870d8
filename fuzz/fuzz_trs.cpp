// The transitions stream: the first byte picks the reader (a store, or a
// manager of 1 to 4 channels, whose block carries v3 or v4 itself) and the
// resolution of the walk; the rest is the stream. After a load that succeeds
// every channel is walked forwards and backwards, and the samples must never
// go back.

#include "features/trs/manager.h"
#include "fuzz/fuzz_check.h"
#include "vel_cpp/utils/vel_semaphore.h"

#include <QByteArray>
#include <QDataStream>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>

namespace {

// At resolution 1 transitions closer than 3 samples are answered as one of
// level 2 before the real one: a slice is answered at most twice.
void walk(const trs::store& channel, double resolution)
{
    trs::iterator forward(&channel);
    forward.reset(0, resolution, 0);
    std::int64_t sample = -1;
    std::uint64_t steps = 0;
    const std::uint64_t limit = 2 * forward.size() + 2;
    for (trs::tr at = forward.next();; at = forward.next()) {
        ZELVARO_FUZZ_CHECK(at.sample >= sample);
        sample = at.sample;
        ZELVARO_FUZZ_CHECK(++steps <= limit);
        if (at.last || !forward.has_next())
            break;
    }

    trs::iterator backward(&channel);
    backward.reset(sample, resolution, 0);
    steps = 0;
    for (trs::tr at = backward.previous();; at = backward.previous()) {
        ZELVARO_FUZZ_CHECK(at.sample <= sample);
        sample = at.sample;
        ZELVARO_FUZZ_CHECK(++steps <= limit);
        if (at.first)
            break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::uint8_t mode = data[0];
    const double resolution = (mode & 8) ? 1.0 : 1e9;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data + 1), int(size - 1));
    QDataStream stream(bytes);

    if (mode & 1) {
        trs::store channel;
        try {
            channel.load(stream);
        } catch (const std::runtime_error&) {
            return 0;
        }
        walk(channel, resolution);
        return 0;
    }

    // One manager per channel count for the whole run: each starts a thread.
    static vel::semaphore ready(1, 0);
    static std::array<std::unique_ptr<trs::manager>, 4> managers;
    std::unique_ptr<trs::manager>& transitions = managers[(mode >> 1) & 3];
    if (!transitions)
        transitions = std::make_unique<trs::manager>((mode >> 1 & 3) + 1, &ready);
    try {
        transitions->load(stream);
    } catch (const std::runtime_error&) {
        return 0;
    }
    for (const trs::channel_store_t& each : transitions->get_channel_stores())
        walk(*each.transitions, resolution);
    return 0;
}
