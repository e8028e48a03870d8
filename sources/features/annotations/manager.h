#pragma once

#include "features/annotations/markers.h"
#include "features/annotations/tb_manager.h"

#include <QDataStream>

#include <cstddef>
#include <functional>
#include <stdexcept>

namespace trs {
class manager;
}
namespace vac {
class manager;
}

namespace annotations {

// A list read whole from a file that holds more than a workspace takes.
class over_cap : public std::runtime_error
{
public:
    enum class list { markers, timeblocks };
    over_cap(list which, std::size_t count, std::size_t cap);
    list which;
    std::size_t count;
    std::size_t cap;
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

    // What a workspace takes from a file. The view places markers by
    // hand (at most 99) and time blocks two markers each; every time block
    // with measures keeps a worker thread, so the caps keep the threads a
    // file can ask for well within what a process gets.
    static constexpr std::size_t max_timeblocks = 20000;
    static constexpr std::size_t max_markers = 2 * max_timeblocks + 2;

    manager(trs::manager& transitions, vac::manager& analog_channels);
    manager(const manager&) = delete;
    manager& operator=(const manager&) = delete;

    markers& get_markers() { return markers_; }
    tb_manager& get_timeblocks() { return timeblocks_; }

    // Markers, trigger and log marker ids, then the time blocks (their
    // identities only: values are computed again after loading).
    void save(QDataStream& stream) const;
    // Reads the whole block before replacing anything: a broken block throws
    // std::runtime_error ("unknown stream", "invalid stream") and changes
    // nothing. A block read whole with more markers than max_markers throws
    // over_cap and changes nothing; with more time blocks than
    // max_timeblocks it takes the markers, drops every time block and
    // throws over_cap. Either way the stream stands after the block.
    void load(QDataStream& stream);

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
