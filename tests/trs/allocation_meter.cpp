/*
 * Replaces the ordinary global operator new and delete with malloc and free, and adds the
 * requested sizes to a shared total while a meter is alive.
 */
#include "allocation_meter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> metering{false};
std::atomic<std::size_t> metered{0};

void* allocate(std::size_t size) noexcept
{
    if (metering.load(std::memory_order_relaxed))
        metered.fetch_add(size, std::memory_order_relaxed);
    // malloc(0) may return null, which operator new would report as bad_alloc, so a request for
    // zero bytes asks for one.
    return std::malloc(size == 0 ? 1 : size);
}

} // namespace

allocation_meter::allocation_meter()
{
    // Zeroed before metering starts, so that the reset cannot wipe out bytes already counted.
    metered.store(0);
    metering.store(true);
}

allocation_meter::~allocation_meter()
{
    metering.store(false);
}

std::size_t allocation_meter::bytes() const
{
    return metered.load();
}

// Ordinary forms only; the array and aligned forms keep the runtime's own,
// which pair with their own deletes.
void* operator new(std::size_t size)
{
    if (void* p = allocate(size))
        return p;
    throw std::bad_alloc();
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size);
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
