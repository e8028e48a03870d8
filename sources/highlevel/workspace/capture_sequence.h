#pragma once

// The steps of a family's capture sequence that the body shared by the
// RM3x, RM5x, PE6 and PA2 sequences runs: open, then cycles of start and the
// three capture flags, then close. Each family fills it in its own source
// file.

#include <functional>

namespace workspace_sequence {

// When a run captures again after a cycle.
enum class repeat_t {
    // Never (PA2).
    never,
    // "Normal mode" with a trigger, both read at the start; the core's run
    // is waited out after each cycle (RM3x).
    fixed_at_start,
    // "Normal mode" read after each cycle, with a trigger; 100 ms apart
    // (RM5x, PE6).
    read_each_cycle,
};

struct steps
{
    // Names the steps and log lines: "<family> open", "<family> start" ...
    const char* family;
    repeat_t repeat;
    // The first stage is set at the start (it is set at every end whatever
    // this says, unless the repeat is never).
    bool first_stage_at_start;
    // Takes the capture configuration from the current one (adjusted to the
    // triggers); true when a trigger is set, so that the run may repeat.
    std::function<bool()> take_config;
    // Opens the core (the stored device exception is raised after it).
    std::function<void()> open;
    // Starts one cycle's capture on the core's thread.
    std::function<void()> start_cycle;
    std::function<bool()> cfg_done;
    std::function<bool()> trig_flag;
    std::function<bool()> ready_flag;
    // The core's run is still going (waited out after a cycle when the
    // repeat is fixed at start).
    std::function<bool()> capture_running;
    // Logs and closes; aborted tells that the run was asked to stop.
    std::function<void(bool aborted)> close;
};

} // namespace workspace_sequence
