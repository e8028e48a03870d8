#pragma once

// The device families a workspace can bind, as one table: each family gives
// a factory that builds its capture pipeline, its core and its two
// configuration records, and answers the device part's questions through the
// small interface below. A family without an entry cannot be bound yet.

#include "hw/device_identification.h"
#include "hw/trigger_mode.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class vnt_core;
class Workspace_device;

namespace hw {
class status;
}
namespace trs {
class manager;
}
namespace vel {
class semaphore;
}

namespace workspace_family {

// What a family's part receives from the device part; every reference
// outlives the part.
struct context
{
    std::uint8_t channels;
    hw::model_t model;
    trs::manager& transitions;
    const std::function<void(qint64)>& add_trig_fn;
    const std::function<void(std::string)>& log_fn;
    vel::semaphore& status_event;
    std::atomic<hw::trigger_mode_t>& trigger_mode;
};

// The period (-1.0 on the external clock) and length of a demo capture,
// and the channels the device plays rather than captures (bit i for channel
// i): a demo run keeps the signals built for those.
struct demo_capture
{
    double period;
    qint64 samples;
    std::uint64_t played_channels = 0;
    // Of a device that only plays: it loops until stopped.
    bool plays_in_loop = false;
};

// One family's pipeline, core and configurations, owned by the device part.
class part
{
public:
    virtual ~part() = default;

    virtual hw::status& status() = 0;
    virtual std::uint8_t progress() const = 0;
    // Slot 0 is A, 1 is B; a family with one trigger list gives it for both.
    virtual vnt_core& trigger(int slot) = 0;
    // Whether trigger settings B belong to the family (two trigger slots).
    virtual bool has_trigger_set_b() const = 0;
    // Seconds per sample of the current configuration.
    virtual double sampling_period() const = 0;
    virtual qint64 samples_count() const { return 0; }
    // The capture configuration samples on the external (state) clock.
    virtual bool external_clock_mode() const { return false; }
    // Device lines of the information text beyond model and serial number.
    virtual QStringList info_lines() const { return {}; }
    // The job run once when a workspace is made for a listed real device;
    // empty when the family has none.
    virtual std::function<void(Workspace_device&)> creation_job() { return {}; }
    // Copies the current configuration into the capture configuration, as a
    // capture start does, and gives the demo capture of it.
    virtual demo_capture take_demo_capture() = 0;
    // The current configuration samples on the external clock.
    virtual bool current_external_clock() const { return false; }
    // The pattern-generator program stands paused.
    virtual bool pattern_paused() const { return false; }
    // A firmware update of the device runs on the core: the device must not
    // be opened, nor its update given up, until it has ended.
    virtual bool firmware_update_running() const { return false; }
    // Raises the exception the core's threads stored, if any.
    virtual void rethrow_stored_exception() {}
};

using factory = std::unique_ptr<part> (*)(const context&);

// The factory of a family; null for a family not bound yet (and for none).
factory find(hw::device_t type);
// Puts a factory in a family's row and returns the one it replaces (tests
// bind a stand-in family this way, and put the row back).
factory install(hw::device_t type, factory replacement);

} // namespace workspace_family
