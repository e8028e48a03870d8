#pragma once

// The decoders, signal builders, pattern-generator builder and trigger
// scripts of one workspace: creates the runners with the workspace's stores,
// removes a decoder with everything it produced, keeps which trigger script
// is selected in each trigger slot, turns the runners' progress reports into
// one signal and reads and writes its section of the workspace file.

#include "features/scripting/console.h"
#include "features/scripting/core/script_id.h"
#include "features/scripting/status.h"
#include "global/workspace_settings/trigger_set.h"
#include "vel_cpp/utils/vel_semaphore.h"
#include "vel_cpp/utils/vel_stop_signal.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

class HexDatastorage;
class PacketStorage;
class QDataStream;
class RawDatastorage;
class Workspace;
class vnt_core;

namespace decitems {
class global_store;
}
namespace oci {
class core;
}
namespace script {
class base;
class builder;
class decoder;
class oci_builder;
class trigger;
} // namespace script
namespace trs {
class manager;
}
namespace vac {
class manager;
}

class Script_manager : public QObject
{
    Q_OBJECT

public:
    using console_fn = std::function<void(QString, QString, qint64, QtMsgType)>;

    struct stores
    {
        HexDatastorage& hex;
        PacketStorage& packet;
        RawDatastorage& raw;
        decitems::global_store& decoder_items;
        vac::manager& analog_channels;
    };

    static constexpr script::id no_selection = ~script::id{0};
    // Entries of one script list of a workspace file, and trigger entries of
    // one slot: far more than any real workspace holds. Every script is an
    // engine with its threads, so a longer list is refused before any of its
    // scripts is made.
    static constexpr qint64 max_scripts_per_list = 64;
    static constexpr qint32 section_version = 1;
    static constexpr qint64 section_start_key = 0x53637201;
    static constexpr qint64 section_end_key = 0x53637210;

    // Every reference belongs to the device part and outlives the manager.
    // Either trigger configuration may be null; a family with one trigger
    // gives the same configuration for both slots.
    Script_manager(Workspace& workspace, trs::manager& transitions, vel::semaphore& new_data,
                   const stores& storages, const std::array<vnt_core*, 2>& triggers,
                   TriggerSet& trigger_set_a, TriggerSet& trigger_set_b, const QString& model_name,
                   const console_fn& console);
    ~Script_manager() override;
    Script_manager(const Script_manager&) = delete;
    Script_manager& operator=(const Script_manager&) = delete;

    // The colours of every channel, handed to each decoder made from now on
    // and to those already made (GUI thread).
    void set_channel_colors(const std::vector<QColor>& colors);
    std::vector<QColor> get_channel_colors() const;
    QString get_model_name() const { return model_name_; }

    // The path is relative to the script library folder.
    std::shared_ptr<script::decoder> add_decoder(const QString& path);
    // Removes the decoder with what it made; a run of it still going is
    // stopped in the background (the call does not wait for it), and what it
    // wrote meanwhile goes too once it has ended.
    void remove_decoder(quint64 decoder_id);
    void remove_decoder_at(int index);
    void remove_trigger_with_decoder_id(quint64 decoder_id);
    void clear_decoded_items(quint64 decoder_id);

    // Signal builders: appended and removed without a signal; a removed one
    // still running is stopped in the background.
    std::shared_ptr<script::builder> add_builder(const QString& path);
    void remove_builder(quint64 builder_id);
    void remove_builder_at(int index);
    const std::vector<std::shared_ptr<script::builder>>& get_builders() const { return builders_; }
    int builders_count() const { return static_cast<int>(builders_.size()); }
    std::shared_ptr<script::builder> get_builder(int index) const;
    std::shared_ptr<script::builder> get_builder_by_id(script::id id) const;

    // The one pattern-generator builder, over a new pattern-generator core of
    // the device; one must not be held already. The core of a removed
    // builder stays until the next addition, and lives as long as any holder
    // keeps its builder.
    std::shared_ptr<script::oci_builder> add_oci_builder(const QString& path);
    void remove_oci_builder(quint64 builder_id);
    void remove_oci_builder_at(int index);
    const std::vector<std::shared_ptr<script::oci_builder>>& get_oci_builders() const
    {
        return oci_builders_;
    }
    int oci_builders_count() const { return static_cast<int>(oci_builders_.size()); }
    std::shared_ptr<script::oci_builder> get_oci_builder(int index) const;
    std::shared_ptr<script::oci_builder> get_oci_builder_by_id(script::id id) const;
    // Whether the bound device model plays patterns (VT7L and VT7H).
    bool has_pattern_generator() const;

    void select_trigger(quint64 decoder_id, int slot);
    // Builds again each selected protocol trigger of the decoder, after its
    // settings changed (GUI thread). A build still going is stopped first,
    // waiting at most script::base::front_end_wait: one held in a call that
    // no stop reaches is left to stop in the background, the new build
    // follows its end, and the trigger's console says so. False then. Once
    // a build has ended, actualise_trigger_gui tells whether the slot is
    // armed (script::trigger::get_build_error).
    bool refresh_trigger_for_decoder(quint64 decoder_id);
    // The same for every selected protocol trigger, after what the device's
    // trigger sees of the capture channels changed (a VT7G's probe set, a
    // KT's channel pairs).
    bool refresh_triggers();
    bool all_decoders_busy() const;

    const std::vector<std::shared_ptr<script::decoder>>& get_decoders() const { return decoders_; }
    int decoders_count() const { return static_cast<int>(decoders_.size()); }
    std::shared_ptr<script::decoder> get_decoder(int index) const;
    std::shared_ptr<script::decoder> get_decoder_by_id(script::id id) const;

    std::vector<std::shared_ptr<script::trigger>> get_triggers(int slot) const;
    std::shared_ptr<script::trigger> get_trigger(int index, int slot) const;
    std::shared_ptr<script::trigger> get_trigger_by_id(script::id id, int slot) const;
    std::shared_ptr<script::trigger> get_selected_trigger(int slot) const;

    // Every script of the workspace, removed ones still stopping included.
    std::vector<std::shared_ptr<script::base>> all_scripts() const;
    // Every script made here that still exists: all_scripts and the removed
    // ones that other holders (a wizard's page, a dialog) still keep.
    std::vector<std::shared_ptr<script::base>> made_scripts() const;
    // For the workspace's teardown, with made_scripts taken by the caller
    // (which lets them go on the GUI thread): the scripts are asked to stop
    // all at once, then each leaves the workspace (script::base::
    // leave_workspace), and no script's line reaches the script log any
    // more. A script that a holder keeps is then inert. Waits however long
    // the runs take to stop: not for the GUI thread of a running window.
    // The manager's destructor does the same for what is left.
    void release_scripts(const std::vector<std::shared_ptr<script::base>>& scripts);
    // Removed scripts still stopping.
    int retiring_count() const { return static_cast<int>(retiring_.size()); }

    // While the returned lock is held the notifier neither takes a progress
    // report nor signals; reports made meanwhile give one script_list_changed
    // once it is released. Rounds count the notifier's finished waits.
    std::unique_lock<std::mutex> hold_notifier() { return std::unique_lock<std::mutex>(notifier_gate_); }
    std::uint64_t notifier_rounds() const { return notifier_rounds_.load(); }

    QDataStream& export_class(QDataStream& stream) const;
    // Reads into a freshly built manager. An entry that cannot be taken (a
    // script outside the script library folder or missing from it, a
    // pattern-generator script the device cannot hold) is skipped with its
    // record and the rest is read; skipped_on_import names each. A list
    // longer than max_scripts_per_list, or a stream that breaks off, throws
    // std::runtime_error; the scripts read whole before stay.
    QDataStream& import_class(QDataStream& stream);
    // One text per entry the last import_class skipped, for the user.
    QStringList skipped_on_import() const { return import_skipped_; }

signals:
    // Always on the GUI thread, the notifier's too.
    void script_list_changed();
    void actualise_trigger_gui();
    void oci_list_changed();
    // A decoder's or builder's new status, on the GUI thread: a script
    // announces it on its own worker, and a connection removed while such an
    // emission is under way is not reliably let go. Windows come and go
    // (rebindings, theme changes), so they listen here rather than to the
    // script.
    void script_status_changed(quint64 script_id, script::status status);

private:
    void th_notify();
    // Why a stored entry of list 0 (decoders), 1 (signal builders) or 2
    // (pattern-generator builders) cannot be taken; empty when it can.
    QString import_refusal(int list, const QString& path) const;
    // Adds the entry's script and reads its record; a record the stream
    // breaks off in takes the script away again and throws.
    void import_entry(int list, const QString& path, QDataStream& stream);
    // A removed script is retired (it never runs again) and stopped in the
    // background, and let go on the GUI thread once that stop has ended (its
    // last holder then only joins ended threads). A decoder's items and
    // analog channels go again then.
    void retire(std::shared_ptr<script::base> script);
    void reap_retired();
    // Builds again the selected protocol triggers that `which` takes.
    bool rebuild_selected_triggers(const std::function<bool(const script::trigger&)>& which);
    // Passes the script's status changes on as script_status_changed.
    void relay_status(script::base& script);
    TriggerSet& trigger_set(int slot) { return slot == 0 ? trigger_set_a_ : trigger_set_b_; }
    script::console::append_callback runner_console();
    // Notes a script made here, for made_scripts.
    void keep_made(const std::shared_ptr<script::base>& script);

    // The runners' way to the script log: cut by release_scripts, after
    // which a runner that a holder keeps writes only to the application
    // log, at debug level. Writers share the lock; the cut waits for the
    // lines on their way.
    struct console_link
    {
        std::shared_mutex mutex;
        const console_fn* target = nullptr;
    };

    Workspace& workspace_;
    trs::manager& transitions_;
    vel::semaphore& new_data_;
    stores storages_;
    std::array<vnt_core*, 2> triggers_;
    TriggerSet& trigger_set_a_;
    TriggerSet& trigger_set_b_;
    const QString model_name_;
    const console_fn& console_;
    const std::shared_ptr<console_link> console_link_;
    // Released by the runners whenever their progress changes.
    vel::semaphore notification_{1, 0};
    mutable std::mutex colors_mutex_;
    std::vector<QColor> channel_colors_;
    // Edited on the GUI thread only, under lists_mutex_, so that a writer on
    // a worker can copy them under it (export_class).
    mutable std::mutex lists_mutex_;
    std::vector<std::shared_ptr<script::decoder>> decoders_;
    std::vector<std::shared_ptr<script::builder>> builders_;
    std::vector<std::shared_ptr<script::oci_builder>> oci_builders_;
    std::shared_ptr<oci::core> oci_core_;
    std::array<std::vector<std::shared_ptr<script::trigger>>, 2> triggers_by_slot_;
    std::array<script::id, 2> selected_{{no_selection, no_selection}};
    QStringList import_skipped_;
    std::vector<std::shared_ptr<script::base>> retiring_;
    // Every script made here, under lists_mutex_.
    std::vector<std::weak_ptr<script::base>> made_;
    std::mutex notifier_gate_;
    std::atomic<std::uint64_t> notifier_rounds_{0};
    vel::stop_signal notifier_stop_;
    std::thread notifier_;
};

QDataStream& operator<<(QDataStream& stream, const Script_manager& manager);
QDataStream& operator>>(QDataStream& stream, Script_manager& manager);
