/*
 * Wraps buffer parsing into tasks that report back through a done flag and a semaphore. Both kinds
 * of task share one routine, which fixes the order: parse, set the flag, notify.
 */
#include "hw/zelvaro_capture/parse_task.h"

#include "vel_cpp/utils/vel_semaphore.h"

#include <utility>

namespace hw {

namespace {

void parse_then_signal(const std::function<void()>& parse, std::atomic<bool>& done, vel::semaphore& parsed)
{
    // The destructor notifies after the flag is stored, and also when parse() throws and the store
    // is skipped.
    struct notify_on_exit
    {
        vel::semaphore& parsed;
        ~notify_on_exit() { parsed.notify(); }
    } notify{parsed};
    parse();
    done.store(true, std::memory_order_seq_cst);
}

} // namespace

std::function<void()> make_parse_task(std::function<void()> parse_current_buffer, std::atomic<bool>& done,
                                      vel::semaphore& parsed)
{
    return
        [parse = std::move(parse_current_buffer), &done, &parsed] { parse_then_signal(parse, done, parsed); };
}

std::function<void()> make_group_parse_task(const std::vector<std::function<void()>>& parse_current_buffers,
                                            std::size_t group, std::vector<std::atomic<bool>>& done_flags,
                                            vel::semaphore& parsed)
{
    // Both lists are held by reference and indexed when the task runs, so they must outlive it.
    return [&parse_current_buffers, group, &done_flags, &parsed] {
        const std::function<void()>& parse = parse_current_buffers.at(group);
        std::atomic<bool>& done = done_flags.at(group);
        parse_then_signal(parse, done, parsed);
    };
}

} // namespace hw
