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
// The appending thread fills one slot and hands it over. Thread 0 prepares
// every chunk handed over, in order, one chunk ahead of its own conversions
// when other threads wait for what it prepares; every thread converts each
// prepared chunk, in order, without waiting for the other threads; a slot is
// filled again once every thread has converted it.
//
// Several slots keep the threads busy: a thread that finishes a chunk finds
// the next one waiting, and the appending thread fills the next slot while
// the chunks before it are converted. With only two, every chunk would make
// each side sleep until the other woke it, and on a virtual machine such a
// wake-up takes 100 to 200 us, about what converting the chunk takes.
template <typename R>
class chunk_ring
{
public:
    // prepare(slot, records) and convert(thread, slot), thread 0 to
    // threads - 1, with slot the chunk's slot. What they throw is raised
    // by the next hand_over or wait_converted; the chunk still counts as
    // prepared or converted.
    using prepare_fn = std::function<void(std::size_t, const std::vector<R>&)>;
    using convert_fn = std::function<void(std::size_t, std::size_t)>;

    // Every slot holds chunk_records records without allocating. Throws
    // std::bad_alloc when the slots cannot be allocated. At least two slots
    // and one thread.
    chunk_ring(std::size_t slot_count, std::size_t chunk_records, std::size_t threads, prepare_fn prepare,
               convert_fn convert);
    // Converts every chunk handed over, then stops and joins the threads.
    ~chunk_ring();

    chunk_ring(const chunk_ring&) = delete;
    chunk_ring& operator=(const chunk_ring&) = delete;

    // The chunk the appending thread fills.
    std::vector<R>& fill_side() { return *fill_; }
    // Hands the fill side over, waits until a slot is free to fill next and
    // empties it; then raises a conversion error not raised yet.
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
    // Called with the mutex held.
    std::uint64_t converted_by_all() const;
    void keep_error(std::exception_ptr error);
    void stop_threads() noexcept;

    std::vector<slot_t> slots_;
    std::vector<R>* fill_ = nullptr;
    prepare_fn prepare_;
    convert_fn convert_;

    std::mutex mutex_;
    // Thread 0 waits for chunks handed over, the others for chunks
    // prepared, the appending thread for chunks converted.
    std::condition_variable handed_over_cv_;
    std::condition_variable prepared_cv_;
    std::condition_variable converted_cv_;
    // Chunk n lies in slot n % slots_.size().
    std::uint64_t handed_over_ = 0;
    std::uint64_t prepared_ = 0;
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
