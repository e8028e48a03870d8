#pragma once

#include "features/scripting/base.h"

#include <QScriptValue>
#include <QString>

#include <cstdint>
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
    trigger(vnt_core& trigger_core, script::gui& decoder_gui, script::id decoder_id, const QString& file_name,
            console::append_callback cb_append, const QString& device_name, trs::manager* transitions,
            vel::semaphore* progress_notifier);
    ~trigger() override;

    // Stops a run in progress, then builds the steps once on a worker thread.
    void start();

    script::id get_decoder_id() const;
    bool has_decoder_id(script::id other) const;

    static constexpr std::uint32_t build_limit_ms = 100;

public slots:
    void varnet_append(const QString& step_description, float t_min, float t_max);
    void varnet_print_steps();
    QScriptValue decoder_gui_get_value(const QString& item_id);
    QScriptValue varnet_gui_get_value(const QString& item_id);

private:
    void worker_body();
    void build_steps();

    mutable std::mutex trigger_mutex;
    vnt_core& trigger_core;
    script::gui& decoder_gui;
    script::id decoder_id;
};

} // namespace script
