#pragma once

// The signal overlay editor of a workspace: one overlay editor per channel,
// the drawing tool and grid of the drawing, and the undo history shared by
// every channel. Leaving editing either writes the overlays into the
// transitions store (on the editors' own threads) or throws them away.

#include "features/trs/editor_slot.h"
#include "vel_cpp/utils/undo_redo.h"
#include "vel_cpp/utils/vel_semaphore.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace trs {
class manager;
}

class Overlay_manager
{
public:
    enum tool_t : std::int32_t {
        tool_none = 0,
        tool_edit = 1,
        tool_move = 2,
    };

    enum grid_mode_t : std::uint32_t {
        grid_auto = 0, // follows the zoom level
        grid_custom = 1,
        grid_none = 2,
    };

    // The drawing settings of the overlay.
    struct grid_settings
    {
        bool show_grid = true;
        bool snap_to_grid = false;
        std::uint64_t grid_size = 0; // of the custom grid
        std::uint32_t grid_mode = grid_auto;
    };

    using editor_ptr = std::shared_ptr<trs::editor::channel_slot>;

    static constexpr std::uint64_t history_steps = 100;

    // `applied` (may be null) is notified once the overlays of an apply are
    // all written, so that whoever reads the channels looks again.
    Overlay_manager(std::uint64_t channels_count, trs::manager& transitions,
                    vel::semaphore* applied = nullptr);
    // Waits for the overlays being written and the finisher, so that nothing
    // runs on a manager that is gone.
    ~Overlay_manager();
    Overlay_manager(const Overlay_manager&) = delete;
    Overlay_manager& operator=(const Overlay_manager&) = delete;

    std::uint64_t channels_count() const { return channels_count_; }
    trs::manager& transitions() { return transitions_; }

    tool_t get_tool() const { return tool_.load(); }
    void set_tool(tool_t tool) { tool_.store(tool); }

    bool is_enabled() const { return enabled_.load(); }
    void set_enabled(bool enabled) { enabled_.store(enabled); }

    grid_settings get_grid() const;
    void set_grid(const grid_settings& grid);

    // The editors, one per channel in channel order, as they are now. The
    // copy keeps them alive while it is held; it must not outlive the manager.
    std::vector<editor_ptr> get_editors() const;

    // Builds a fresh editor per channel, starts a new undo history and
    // enables editing. Refused (false, nothing changes) while the overlays of
    // an apply are still written: a new drawing would be made over channels
    // about to change.
    bool reset_editors();
    // Leaves editing: with discard the overlays are dropped, otherwise each
    // editor writes its overlay into its channel on its own thread. Either
    // way the editors leave the list at once, so that no stroke lands in an
    // overlay already being written; those being written are destroyed once
    // every one of them has finished.
    void stopEdition(bool discard);
    // True from an apply until its overlays are all written.
    bool is_applying() const { return applying_.load(); }

    bool can_undo() const;
    bool can_redo() const;
    // One step back or forward; false when not possible (or not enabled).
    bool undo();
    bool redo();

private:
    void join_finisher();

    std::atomic<tool_t> tool_{tool_none};
    const std::uint64_t channels_count_;
    trs::manager& transitions_;
    vel::semaphore* applied_;
    vel::semaphore finish_event_{1, 0};
    undo_redo history_{history_steps};
    std::atomic<bool> enabled_{false};
    mutable std::mutex grid_mutex_;
    grid_settings grid_;
    // Guards the vector; the GUI thread and the finisher both change it.
    mutable std::mutex editors_mutex_;
    std::vector<editor_ptr> editors_;
    std::atomic<bool> applying_{false};
    // Destroys the editors of an apply once their overlays are written;
    // joined (by then ended) before the next apply and by the destructor.
    std::thread finisher_;
};
