#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <vector>

namespace vel {
class semaphore;
}

namespace hw {

// The buffer-parse tasks that the RM5 and VT7G capture bodies run on their
// pools. A task parses the current buffer (every record goes through the
// parser's record callback into the sink), sets its done flag and notifies
// the semaphore the capture body waits on.
//
// When parsing throws, the semaphore is still notified, so the body wakes
// up; the done flag stays clear and the error travels in the task's future.
// The flags and the semaphore must outlive the task.

// RM5: parse_current_buffer lets the parser parse the link's current buffer.
std::function<void()> make_parse_task(std::function<void()> parse_current_buffer, std::atomic<bool>& done,
                                      vel::semaphore& parsed);

// VT7G: the task of one group; parse_current_buffers[g] lets parser g parse
// the current buffer of link g. A group beyond either list makes the task
// throw std::out_of_range.
std::function<void()> make_group_parse_task(const std::vector<std::function<void()>>& parse_current_buffers,
                                            std::size_t group, std::vector<std::atomic<bool>>& done_flags,
                                            vel::semaphore& parsed);

} // namespace hw
