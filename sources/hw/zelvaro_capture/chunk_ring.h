#pragma once

#include "hw/zelvaro_capture/logic_trs.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace hw {

// The chunks of records a capture group hands to its conversion threads.
// The appending thread fills one slot and hands it over; every conversion
// thread converts each chunk handed over, in order, for its own share of
// the channels, and never waits for the other threads; a slot is filled
// again once every thread has converted it.
//
// Several slots keep the threads busy: a conversion thread that finishes a
// chunk finds the next one waiting, and the appending thread fills the next
// slot while the chunks before it are converted. With two chunks handed to
// and fro, every chunk made each side sleep until the other woke it, and on
// a virtual machine such a wake-up took 100 to 200 µs, about what
// converting the chunk itself took.
template <typename R>
class chunk_ring
{
public:
    // convert(thread, records) converts a chunk for the share of that
    // thread (0 to threads - 1). What it throws is raised by the next
    // hand_over or wait_converted; the thread goes on with the next chunk.
    using convert_fn = std::function<void(std::size_t, const std::vector<R>&)>;

    // Every slot holds chunk_records records without allocating. Throws
    // std::bad_alloc when the slots cannot be allocated. slot_count and threads
    // are at least 2 and 1.
    chunk_ring(std::size_t slot_count, std::size_t chunk_records, std::size_t threads, convert_fn convert);
    // Converts every chunk handed over, then stops and joins the threads.
    ~chunk_ring();

    chunk_ring(const chunk_ring&) = delete;
    chunk_ring& operator=(const chunk_ring&) = delete;

    // The chunk the appending thread fills.
    std::vector<R>& fill_side() { return *fill_; }
    // Raises a conversion error not raised yet, leaving the fill side as it
    // is; otherwise hands the fill side over and waits until a slot is free
    // to fill next, which it empties.
    void hand_over();
    // Waits until every chunk handed over is converted, then raises a
    // conversion error not raised yet.
    void wait_converted();
    // Waits until every chunk handed over is converted, drops a conversion
    // error not raised yet (it belongs to what was converted) and empties
    // the fill side.
    void reset();

private:
    // A slot on cache lines of its own: the appending thread writes the end
    // of its fill side for every record, while the conversion threads read
    // the chunks before it.
    struct alignas(64) slot_t
    {
        std::vector<R> records;
    };

    void run(std::size_t thread);
    // Chunks every thread has converted. Called with the mutex held.
    std::uint64_t converted_by_all() const;
    void stop_threads() noexcept;

    std::vector<slot_t> slots_;
    std::vector<R>* fill_ = nullptr;
    convert_fn convert_;

    std::mutex mutex_;
    std::condition_variable chunk_ready_;
    std::condition_variable chunk_converted_;
    // Chunk n lies in slot n % slots_.size().
    std::uint64_t handed_over_ = 0;
    std::vector<std::uint64_t> converted_;
    std::exception_ptr error_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

extern template class chunk_ring<logic_trs<std::uint8_t, std::uint8_t>>;
extern template class chunk_ring<logic_trs<std::uint8_t, std::uint32_t>>;
extern template class chunk_ring<logic_trs<std::uint16_t, std::uint8_t>>;
extern template class chunk_ring<logic_trs<std::uint16_t, std::uint32_t>>;
extern template class chunk_ring<logic_trs<std::uint64_t, std::uint32_t>>;

} // namespace hw
