/*
 * Passes chunks from the appending thread to the conversion threads through running counts guarded
 * by one mutex: chunks handed over, chunks prepared, and chunks converted by each thread. For each
 * thread, converted <= prepared <= handed over, and a count modulo the number of slots gives the
 * slot it stands for. The callbacks run with the mutex released, because the counts already keep a
 * slot from being refilled while it is read. The first error they throw waits in error_ for the
 * appending thread.
 */
#include "hw/zelvaro_capture/chunk_ring.h"

#include "vel_cpp/utils/vel_assert.h"

#include <algorithm>
#include <utility>

namespace hw {

template <typename R>
chunk_ring<R>::chunk_ring(std::size_t slot_count, std::size_t chunk_records, std::size_t threads,
                          prepare_fn prepare, convert_fn convert)
    : slots_(slot_count), prepare_(std::move(prepare)), convert_(std::move(convert)), converted_(threads, 0)
{
    VEL_ASSERT(slot_count >= 2 && threads >= 1);
    for (slot_t& slot : slots_)
        slot.records.reserve(chunk_records);
    fill_ = &slots_.front().records;
    threads_.reserve(threads);
    try {
        for (std::size_t k = 0; k < threads; ++k)
            threads_.emplace_back([this, k] { run(k); });
    } catch (...) {
        // The destructor does not run when the constructor throws, and destroying a thread still
        // joinable would end the program.
        stop_threads();
        throw;
    }
}

template <typename R>
chunk_ring<R>::~chunk_ring()
{
    stop_threads();
}

template <typename R>
void chunk_ring<R>::stop_threads() noexcept
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex, so that no thread can check its wait condition, miss the flag and
        // then sleep through the notification.
        stopping_ = true;
    }
    handed_over_cv_.notify_all();
    prepared_cv_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

template <typename R>
std::uint64_t chunk_ring<R>::converted_by_all() const
{
    return *std::min_element(converted_.begin(), converted_.end());
}

template <typename R>
void chunk_ring<R>::keep_error(std::exception_ptr error)
{
    if (error && !error_)
        error_ = std::move(error);
}

template <typename R>
void chunk_ring<R>::hand_over()
{
    std::unique_lock<std::mutex> lock(mutex_);
    ++handed_over_;
    handed_over_cv_.notify_one();
    // The slot of the next chunk held the chunk one ring earlier: free
    // once every thread has converted that one.
    converted_cv_.wait(lock, [this] { return converted_by_all() + slots_.size() > handed_over_; });
    // With 4 slots and 5 chunks handed over, chunk 5 goes to slot 1, which held chunk 1: the wait
    // ends once the slowest thread has converted 2 chunks (2 + 4 > 5).
    fill_ = &slots_[handed_over_ % slots_.size()].records;
    std::exception_ptr error = std::exchange(error_, nullptr);
    lock.unlock();
    fill_->clear();
    if (error)
        std::rethrow_exception(error);
}

template <typename R>
void chunk_ring<R>::wait_converted()
{
    std::unique_lock<std::mutex> lock(mutex_);
    // The counts can meet because only the appending thread, waiting here, raises handed_over_.
    converted_cv_.wait(lock, [this] { return converted_by_all() == handed_over_; });
    if (error_)
        std::rethrow_exception(std::exchange(error_, nullptr));
}

template <typename R>
void chunk_ring<R>::reset()
{
    std::unique_lock<std::mutex> lock(mutex_);
    converted_cv_.wait(lock, [this] { return converted_by_all() == handed_over_; });
    error_ = nullptr;
    lock.unlock();
    fill_->clear();
}

template <typename R>
void chunk_ring<R>::run(std::size_t thread)
{
    std::uint64_t& converted = converted_[thread];
    std::condition_variable& work_cv = thread == 0 ? handed_over_cv_ : prepared_cv_;
    // Thread 0 prepares a chunk before it converts the one before, so that
    // the others find their next chunk prepared; alone, it converts each
    // chunk right after preparing it, while what it prepared is in its cache.
    const std::uint64_t lead = converted_.size() > 1 ? 2 : 1;
    // With a lead of 2, 3 chunks converted and 4 prepared, thread 0 prepares chunk 4 first; the
    // difference is then 2, so it converts chunk 3.
    const auto may_prepare = [&] {
        return thread == 0 && prepared_ < handed_over_ && prepared_ - converted < lead;
    };
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // Stopping, every thread still converts what was handed over.
        work_cv.wait(lock, [&] {
            return converted < prepared_ || may_prepare() || (stopping_ && converted == handed_over_);
        });
        std::exception_ptr error;
        if (may_prepare()) {
            const std::size_t slot = prepared_ % slots_.size();
            lock.unlock();
            try {
                prepare_(slot, slots_[slot].records);
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            keep_error(std::move(error));
            // Counted even after an error, or the threads waiting for this chunk would never go
            // on.
            ++prepared_;
            prepared_cv_.notify_all();
            continue;
        }
        // Nothing to prepare and nothing to convert: the wait can only have ended because the ring
        // is stopping.
        if (converted == prepared_)
            return;
        const std::size_t slot = converted % slots_.size();
        lock.unlock();
        try {
            convert_(thread, slot);
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        keep_error(std::move(error));
        ++converted;
        converted_cv_.notify_all();
    }
}

template class chunk_ring<logic_trs<std::uint8_t, std::uint8_t>>;
template class chunk_ring<logic_trs<std::uint8_t, std::uint32_t>>;
template class chunk_ring<logic_trs<std::uint16_t, std::uint8_t>>;
template class chunk_ring<logic_trs<std::uint16_t, std::uint32_t>>;
template class chunk_ring<logic_trs<std::uint64_t, std::uint32_t>>;

} // namespace hw
