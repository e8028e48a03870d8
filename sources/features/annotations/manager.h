#pragma once

#include "features/annotations/markers.h"
#include "features/annotations/tb_manager.h"

#include <QDataStream>

#include <functional>

namespace trs {
class manager;
}
namespace vac {
class manager;
}

namespace annotations {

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

    manager(trs::manager& transitions, vac::manager& analog_channels);
    manager(const manager&) = delete;
    manager& operator=(const manager&) = delete;

    markers& get_markers() { return markers_; }
    tb_manager& get_timeblocks() { return timeblocks_; }

    // Markers, trigger and log marker ids, then the time blocks (their
    // identities only: values are computed again after loading).
    void save(QDataStream& stream) const;
    // Reads the whole block before replacing anything: a broken block throws
    // std::runtime_error ("unknown stream", "invalid stream") and changes nothing.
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
