#include "hw/zelvaro_capture/chunk_ring.h"

#include "vel_cpp/utils/vel_assert.h"

#include <algorithm>
#include <utility>

namespace hw {

template <typename R>
chunk_ring<R>::chunk_ring(std::size_t slot_count, std::size_t chunk_records, std::size_t threads,
                          convert_fn convert)
    : slots_(slot_count), convert_(std::move(convert)), converted_(threads, 0)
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
        stopping_ = true;
    }
    chunk_ready_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

template <typename R>
std::uint64_t chunk_ring<R>::converted_by_all() const
{
    return *std::min_element(converted_.begin(), converted_.end());
}

template <typename R>
void chunk_ring<R>::hand_over()
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (error_)
        std::rethrow_exception(std::exchange(error_, nullptr));
    ++handed_over_;
    chunk_ready_.notify_all();
    // The slot of the next chunk held chunk handed_over_ - slots: free once
    // every thread has converted that one.
    chunk_converted_.wait(lock, [this] { return converted_by_all() + slots_.size() > handed_over_; });
    fill_ = &slots_[handed_over_ % slots_.size()].records;
    lock.unlock();
    fill_->clear();
}

template <typename R>
void chunk_ring<R>::wait_converted()
{
    std::unique_lock<std::mutex> lock(mutex_);
    chunk_converted_.wait(lock, [this] { return converted_by_all() == handed_over_; });
    if (error_)
        std::rethrow_exception(std::exchange(error_, nullptr));
}

template <typename R>
void chunk_ring<R>::reset()
{
    std::unique_lock<std::mutex> lock(mutex_);
    chunk_converted_.wait(lock, [this] { return converted_by_all() == handed_over_; });
    error_ = nullptr;
    lock.unlock();
    fill_->clear();
}

template <typename R>
void chunk_ring<R>::run(std::size_t thread)
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        chunk_ready_.wait(lock, [this, thread] { return stopping_ || converted_[thread] < handed_over_; });
        // Stopping converts what was handed over first.
        if (converted_[thread] == handed_over_)
            return;
        const std::vector<R>& records = slots_[converted_[thread] % slots_.size()].records;
        lock.unlock();
        std::exception_ptr error;
        try {
            convert_(thread, records);
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        if (error && !error_)
            error_ = error;
        ++converted_[thread];
        chunk_converted_.notify_all();
    }
}

template class chunk_ring<logic_trs<std::uint8_t, std::uint8_t>>;
template class chunk_ring<logic_trs<std::uint8_t, std::uint32_t>>;
template class chunk_ring<logic_trs<std::uint16_t, std::uint8_t>>;
template class chunk_ring<logic_trs<std::uint16_t, std::uint32_t>>;
template class chunk_ring<logic_trs<std::uint64_t, std::uint32_t>>;

} // namespace hw
