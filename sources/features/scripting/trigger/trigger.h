#pragma once

#include "features/scripting/base.h"

#include <QScriptValue>
#include <QString>

#include <cstdint>
#include <functional>
#include <mutex>

class vnt_core;

namespace script {

// Runs the trigger part of a protocol script: "on_build_trigger" turns the
// decoder's and its own configuration into the steps of one device trigger
// slot. The owner empties the slot's step list before each start.
class trigger : public base
{
    Q_OBJECT

public:
    // The slot's step channel of a capture channel (0 or more), -1 for one
    // the trigger does not see: a VT7G's trigger sees only its master
    // group's channels, a KT's not the second channel of a joined pair.
    // Asked at every use; without it step channel n is capture channel n.
    using channel_fn = std::function<int(int)>;

    trigger(vnt_core& trigger_core, script::gui& decoder_gui, script::id decoder_id, const QString& file_name,
            console::append_callback cb_append, const QString& device_name, trs::manager* transitions,
            vel::semaphore* progress_notifier, channel_fn step_channel_of = {});
    ~trigger() override;

    // Stops a run in progress, then builds the steps once on a worker thread;
    // `prepare` runs right before the build begins (the owner empties the
    // slot's step list there, so that a stopped run appends nothing after
    // it). While a background stop is on its way the build follows that
    // stop's end, on the stopping thread, and the call returns at once.
    void start(std::function<void()> prepare = {});
    // A build has started and not ended yet.
    bool is_building() const { return !done; }

    script::id get_decoder_id() const;
    bool has_decoder_id(script::id other) const;
    // Why the last run did not build a usable trigger (a step refused, no
    // step, a failed script); empty when it did. Read after the run ended.
    QString get_build_error() const;

    static constexpr std::uint32_t build_limit_ms = 100;

public slots:
    void varnet_append(const QString& step_description, float t_min, float t_max);
    void varnet_print_steps();
    QScriptValue decoder_gui_get_value(const QString& item_id);
    QScriptValue varnet_gui_get_value(const QString& item_id);
    // The channels of one step: a step text has at most this many characters.
    int varnet_get_channels_count();
    // The step channel of a capture channel, -1 when the trigger does not
    // see that channel.
    int varnet_get_trigger_channel(int channel);

private:
    void worker_body();
    void build_steps();
    // Keeps the first reason of a run.
    void note_build_error(const QString& reason);

    mutable std::mutex trigger_mutex;
    vnt_core& trigger_core;
    script::gui& decoder_gui;
    script::id decoder_id;
    const channel_fn step_channel_of;
    // Guarded by trigger_mutex.
    QString build_error;
};

} // namespace script
