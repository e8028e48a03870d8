/*
 * Keeps the edits as a deque of before and after steps, with index_ as the current position.
 * Recording cuts off undone steps, appends the new one and moves index_ to the end. Undo and redo
 * move index_ and copy the callback under the mutex, then run it once the lock is released.
 */
#include "vel_cpp/utils/undo_redo.h"

#include "vel_cpp/utils/vel_assert.h"

// A lower limit takes effect at the next record(), which does the trimming.
void undo_redo::set_max_steps(std::uint64_t max_steps)
{
    std::lock_guard<std::mutex> lock(mutex_);
    max_steps_ = max_steps;
}

std::uint64_t undo_redo::get_max_steps() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return max_steps_;
}

void undo_redo::record(step current)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!steps_.empty() && index_ + 1 < steps_.size()) {
        // Standing on an "after" step (after a redo) keeps that edit's pair;
        // standing on a "before" step (after an undo) drops the undone edit.
        const std::size_t keep = steps_[index_].op == op_after ? index_ + 1 : index_;
        // With before, after, before, after and one undo, index_ is 2 and keep is 2, so only the
        // first pair stays.
        steps_.erase(steps_.begin() + static_cast<std::ptrdiff_t>(keep), steps_.end());
    }
    const std::uint32_t previous_op = previous_op_;
    // previous_op_ starts as op_after, so a history has to begin with a before step. Undo and redo
    // do not change it.
    VEL_ASSERT(current.op != previous_op);
    previous_op_ = current.op;
    steps_.push_back(std::move(current));
    // The oldest steps go first. With a limit of 0 even the new step is dropped and index_ becomes
    // 0.
    while (steps_.size() > max_steps_ && !steps_.empty())
        steps_.pop_front();
    index_ = steps_.empty() ? 0 : steps_.size() - 1;
}

void undo_redo::clear()
{
    std::deque<step> dropped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        dropped.swap(steps_);
        index_ = 0;
        previous_op_ = op_after;
    }
    // The restore callbacks go outside the lock, as they run outside it.
}

bool undo_redo::can_undo() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::size_t i = 0; i < index_ && i < steps_.size(); ++i) {
        if (steps_[i].op == op_before)
            return true;
    }
    return false;
}

bool undo_redo::can_redo() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::size_t i = index_ + 1; i < steps_.size(); ++i) {
        if (steps_[i].op == op_after)
            return true;
    }
    return false;
}

void undo_redo::undo()
{
    std::function<void()> restore;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const std::size_t index = index_;
        VEL_ASSERT(index > 0);
        std::size_t i = index;
        // From index 3 in two full pairs this stops at 2; from 2 it passes the after step at 1 and
        // stops at 0.
        do {
            --i;
        } while (i > 0 && steps_[i].op != op_before);
        // Trimming can leave an after step at the front without its partner; reaching it changes
        // nothing.
        if (steps_[i].op != op_before)
            return;
        index_ = i;
        restore = steps_[i].restore;
    }
    if (restore)
        restore();
}

void undo_redo::redo()
{
    std::function<void()> restore;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const std::size_t index = index_;
        const std::deque<step>& steps = steps_;
        VEL_ASSERT(!steps.empty());
        // A redo while standing on the last step stops the program, hence the need to ask
        // can_redo() first.
        VEL_ASSERT(index < (steps.size() - 1));
        std::size_t i = index;
        do {
            ++i;
        } while (i + 1 < steps.size() && steps[i].op != op_after);
        if (steps[i].op != op_after)
            return;
        index_ = i;
        restore = steps[i].restore;
    }
    if (restore)
        restore();
}

std::size_t undo_redo::steps_count() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return steps_.size();
}

std::size_t undo_redo::index() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return index_;
}
