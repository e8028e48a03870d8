#pragma once

#include "features/annotations/markers.h"
#include "features/annotations/tb_manager.h"

#include <QDataStream>

#include <cstddef>
#include <functional>

namespace trs {
class manager;
}
namespace vac {
class manager;
}

namespace annotations {

// What a load left out of the stream it read, each a count of records.
struct load_report
{
    std::size_t markers_in_stream = 0;
    // The ordinary markers past max_ordinary_markers, and any past max_markers.
    std::size_t markers_left_out = 0;
    std::size_t timeblocks_in_stream = 0;
    // The time blocks past max_timeblocks.
    std::size_t timeblocks_left_out = 0;
    // Time blocks bound to a marker left out.
    std::size_t timeblocks_on_left_out_markers = 0;
    // Time blocks bound to an id that several stored markers share.
    std::size_t timeblocks_on_shared_marker_ids = 0;
    // Measure records refused in the time blocks that were taken.
    std::size_t unknown_measures = 0;
    std::size_t repeated_measures = 0;
    std::size_t measures_past_limit = 0;
};

// The annotations of a workspace: its markers and its time blocks, which
// follow their markers (a moved marker restarts its blocks, a removed one
// removes them), and their stream in the workspace file.
class manager
{
public:
    struct cb_struct
    {
        std::function<void()> notify = [] {};
    };

    // What a workspace holds. The view places markers by hand (at most 99)
    // and time blocks two markers each; every time block with measures
    // keeps a worker thread, so the caps keep the threads a file can ask for
    // well within what a process gets. The two markers over twice the time
    // blocks are the trigger and the log marker, which a capture and the
    // log view place whatever the user did: a file never brings more
    // ordinary markers than max_ordinary_markers, nor a user adds them.
    static constexpr std::size_t max_timeblocks = 20000;
    static constexpr std::size_t max_markers = 2 * max_timeblocks + 2;
    static constexpr std::size_t max_ordinary_markers = max_markers - 2;

    manager(trs::manager& transitions, vac::manager& analog_channels);
    manager(const manager&) = delete;
    manager& operator=(const manager&) = delete;

    markers& get_markers() { return markers_; }
    tb_manager& get_timeblocks() { return timeblocks_; }

    // Whether the user may add a time block that brings `new_markers`
    // ordinary markers of its own, within the caps above: what a save
    // writes must open whole again.
    bool has_room_for_timeblock(std::size_t new_markers) const;

    // Markers, trigger and log marker ids, then the time blocks (their
    // identities only: values are computed again after loading).
    void save(QDataStream& stream) const;
    // Reads the whole block before replacing anything: a broken block throws
    // std::runtime_error ("unknown stream", "invalid stream") and changes
    // nothing, the stream standing where the break was. Otherwise the stream
    // stands after the block and what was refused is reported:
    // - the ordinary markers past max_ordinary_markers, any marker past
    //   max_markers, and the time blocks past max_timeblocks;
    // - a marker whose stored id is not positive or repeats an earlier one's
    //   gets a fresh id (none that a record or a binding names); a time block
    //   or the trigger or log marker id follows a marker so renumbered when
    //   its stored id names that marker alone. A time block bound to an id
    //   several markers share, or to a marker left out, is refused; the
    //   trigger or log marker id then goes to the first marker of that id and
    //   type, or to none;
    // - the measure records tb_manager::read refuses.
    load_report load(QDataStream& stream);

    // Owner's callback, called whenever a time block's display changes. Set
    // before the annotations are shared between threads.
    cb_struct cb;

private:
    trs::manager* transitions_;
    // Declared before the time blocks, so that the blocks (whose workers read
    // markers) are destroyed first.
    markers markers_;
    tb_manager timeblocks_;
};

QDataStream& operator<<(QDataStream& stream, const manager& annotations);
QDataStream& operator>>(QDataStream& stream, manager& annotations);

} // namespace annotations
