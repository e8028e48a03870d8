#include "highlevel/workspace/overlay_manager.h"

#include "features/trs/manager.h"

#include <algorithm>
#include <utility>

Overlay_manager::Overlay_manager(std::uint64_t channels_count, trs::manager& transitions)
    : channels_count_(channels_count), transitions_(transitions)
{}

Overlay_manager::~Overlay_manager()
{
    join_finisher();
    // The editors go with the members; each joins its own writing thread.
}

Overlay_manager::grid_settings Overlay_manager::get_grid() const
{
    std::lock_guard<std::mutex> lock(grid_mutex_);
    return grid_;
}

void Overlay_manager::set_grid(const grid_settings& grid)
{
    std::lock_guard<std::mutex> lock(grid_mutex_);
    grid_ = grid;
}

std::vector<Overlay_manager::editor_ptr> Overlay_manager::get_editors() const
{
    std::lock_guard<std::mutex> lock(editors_mutex_);
    return editors_;
}

void Overlay_manager::reset_editors()
{
    // A finisher still running would destroy the new editors.
    join_finisher();
    std::vector<editor_ptr> fresh;
    fresh.reserve(static_cast<std::size_t>(channels_count_));
    for (std::uint64_t channel = 0; channel < channels_count_; ++channel)
        fresh.push_back(transitions_.make_editor_slot(channel, &history_, &finish_event_));

    std::vector<editor_ptr> old;
    {
        std::lock_guard<std::mutex> lock(editors_mutex_);
        old.swap(editors_);
        editors_ = std::move(fresh);
    }
    // A new edition starts a new history: the old steps would restore the
    // overlays of the editors just dropped.
    history_.clear();
    enabled_.store(true);
}

void Overlay_manager::stopEdition(bool discard)
{
    enabled_.store(false);
    join_finisher();

    if (discard) {
        std::vector<editor_ptr> gone;
        {
            std::lock_guard<std::mutex> lock(editors_mutex_);
            gone.swap(editors_);
        }
        for (const editor_ptr& editor : gone)
            editor->clear();
        return;
    }

    {
        std::lock_guard<std::mutex> lock(editors_mutex_);
        for (const editor_ptr& editor : editors_) {
            editor->start_apply();
            finish_event_.notify();
        }
    }

    finisher_ = std::thread([this] {
        while (any_editor_busy())
            finish_event_.wait(vel::timeout{0, true});
        std::vector<editor_ptr> gone;
        {
            std::lock_guard<std::mutex> lock(editors_mutex_);
            gone.swap(editors_);
        }
        // Destroyed here, outside the lock; each joins its finished thread.
    });
}

bool Overlay_manager::can_undo() const
{
    return enabled_.load() && history_.can_undo();
}

bool Overlay_manager::can_redo() const
{
    return enabled_.load() && history_.can_redo();
}

bool Overlay_manager::undo()
{
    if (!can_undo())
        return false;
    history_.undo();
    return true;
}

bool Overlay_manager::redo()
{
    if (!can_redo())
        return false;
    history_.redo();
    return true;
}

void Overlay_manager::join_finisher()
{
    if (finisher_.joinable())
        finisher_.join();
}

bool Overlay_manager::any_editor_busy() const
{
    std::lock_guard<std::mutex> lock(editors_mutex_);
    return std::any_of(editors_.begin(), editors_.end(),
                       [](const editor_ptr& editor) { return editor->is_busy(); });
}
