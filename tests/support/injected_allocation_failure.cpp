/*
 * Replaces the program's ordinary operator new, so that allocations of a chosen size on chosen
 * threads come back empty or are held up. The guard's constructor fills the shared settings and
 * arms them last; must_fail looks at the armed flag first, on each allocation. There is one set of
 * settings for the whole program, so two guards must not overlap in time.
 */
#include "injected_allocation_failure.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> armed{false};
std::size_t armed_min_size = 0;
std::size_t armed_max_size = 0;
injected_allocation_failure::where armed_threads = injected_allocation_failure::where::this_thread;
std::thread::id arming_thread;
std::chrono::milliseconds armed_stall{0};
std::atomic<std::size_t> failure_count{0};

bool must_fail(std::size_t size)
{
    // The acquire pairs with the release store in the constructor: a thread that sees the flag set
    // also sees the sizes, the thread choice and the stall written before it.
    if (!armed.load(std::memory_order_acquire) || size < armed_min_size || size > armed_max_size)
        return false;
    const bool on_arming_thread = std::this_thread::get_id() == arming_thread;
    const bool fail = armed_threads == injected_allocation_failure::where::this_thread ? on_arming_thread
                                                                                       : !on_arming_thread;
    // Counts each match, including one that is stalled and then succeeds.
    if (fail)
        failure_count.fetch_add(1);
    return fail;
}

void* allocate(std::size_t size) noexcept
{
    if (must_fail(size)) {
        // With a stall, several threads may match at once; the exchange lets just one of them
        // sleep, and all go on to malloc.
        if (armed_stall.count() == 0)
            return nullptr;
        // Stalls once: later allocations go through.
        if (armed.exchange(false))
            std::this_thread::sleep_for(armed_stall);
    }
    // malloc(0) may return null, which operator new would take for a failure.
    return std::malloc(size == 0 ? 1 : size);
}

} // namespace

injected_allocation_failure::injected_allocation_failure(std::size_t min_size, std::size_t max_size,
                                                         where threads, std::chrono::milliseconds stall)
{
    armed_stall = stall;
    armed_min_size = min_size;
    armed_max_size = max_size;
    armed_threads = threads;
    arming_thread = std::this_thread::get_id();
    // The count starts afresh with each guard and stays readable after the guard is gone.
    failure_count.store(0);
    armed.store(true, std::memory_order_release);
}

injected_allocation_failure::~injected_allocation_failure()
{
    armed.store(false, std::memory_order_release);
}

std::size_t injected_allocation_failure::failures()
{
    return failure_count.load();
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
    // Memory from allocate comes from malloc, so each replaced delete must hand it to free.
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

// Allocation failures come back as null instead of stopping the program when
// the tests run under a sanitizer.
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1";
}

extern "C" const char* __tsan_default_options()
{
    return "allocator_may_return_null=1";
}
