#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

// Edit history shared by the channel slots of one signal editor. Every edit
// records two steps, the state before it and the state after it; each step
// carries the callback that puts its state back. Callbacks run outside the
// history's mutex, because the slots record steps while holding their own
// mutex and the callbacks take that mutex.
class undo_redo
{
public:
    static constexpr std::uint32_t op_before = 0;
    static constexpr std::uint32_t op_after = 1;

    struct step
    {
        std::function<void()> restore;
        std::uint32_t op = op_before;
    };

    explicit undo_redo(std::uint64_t max_steps = 200) : max_steps_(max_steps) {}
    undo_redo(const undo_redo&) = delete;
    undo_redo& operator=(const undo_redo&) = delete;

    void set_max_steps(std::uint64_t max_steps);
    std::uint64_t get_max_steps() const;

    // Appends a step. Steps that were undone are dropped first; steps must
    // alternate between op_before and op_after.
    void record(step current);

    bool can_undo() const;
    bool can_redo() const;
    // Back to the nearest earlier "before" step and restores it; needs can_undo().
    void undo();
    // On to the next "after" step and restores it; needs can_redo().
    void redo();

    // Forgets every step: a new history begins.
    void clear();

    std::size_t steps_count() const;
    std::size_t index() const;

private:
    mutable std::mutex mutex_;
    std::uint64_t max_steps_;
    std::uint32_t previous_op_ = op_after;
    std::size_t index_ = 0;
    std::deque<step> steps_;
};
