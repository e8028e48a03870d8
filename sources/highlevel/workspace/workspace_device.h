#pragma once

// The device side of one workspace: binds the workspace to a device serial
// number, owns everything a capture writes into (transitions, annotations,
// virtual analog channels, decoded-data stores, script manager, overlay
// editor), holds the family's capture pipeline, core and configurations
// (workspace_family), reports device errors to the user and runs the
// workspace's device threads.

#include "features/annotations/manager.h"
#include "features/extended_channels/vac_manager.h"
#include "features/oci/oci_core.h"
#include "features/scripting/core/script_id.h"
#include "features/scripting/gui_item.h"
#include "features/trs/manager.h"
#include "features/views_storage/decitems/global_store.h"
#include "features/views_storage/hex_datastorage.h"
#include "features/views_storage/packetdata/packet_storage.h"
#include "features/views_storage/raw_datastorage.h"
#include "global/workspace_settings/trigger_set.h"
#include "highlevel/workspace/console_coalescer.h"
#include "highlevel/workspace/device_family.h"
#include "highlevel/workspace/device_job.h"
#include "highlevel/workspace/overlay_manager.h"
#include "highlevel/workspace/paced_notice.h"
#include "highlevel/workspace/script_manager.h"
#include "hw/device_entry.h"
#include "hw/device_identification.h"
#include "hw/status.h"
#include "hw/trigger_mode.h"
#include "vel_cpp/utils/vel_semaphore.h"
#include "vel_cpp/utils/vel_stop_signal.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class Workspace;
class vnt_core;

namespace hw {
class exception;
class status;
} // namespace hw
namespace d2xx {
class exception;
}
namespace vt7g {
struct config;
}
namespace rm3 {
struct config;
}
namespace pa2 {
struct config;
}
namespace rm5 {
struct config_t;
}
namespace pe6 {
struct config_t;
}
namespace kt {
struct config;
}
namespace d3xx {
class exception;
}
namespace script {
class console;
}
namespace workspace_sequence {
struct steps;
}
namespace workspace_firmware {
struct check;
}

class Workspace_device : public QObject
{
    Q_OBJECT

public:
    // Device state code kept by the status thread.
    enum dev_state : std::int32_t {
        offline = 0,
        ready = 1,
        preparing = 2,
        generating = 3,
        busy = 4,
        aborting = 5,
        updating = 6,
    };

    // hw::exception HW_invalid_serial_number, before anything is built, for a
    // serial number whose tables give no family, no model or no channel;
    // HW_not_supported for a family that cannot be bound.
    Workspace_device(std::string serial_number, Workspace& workspace);
    // Aborts and joins a running job, then stops the three watchers.
    ~Workspace_device() override;
    // What the destructor does, callable first: the workspace stops every
    // thread of its device before the parts those threads signal go.
    // Calling it again does nothing. It waits for the threads however long:
    // a closing workspace calls it on a thread of its own.
    void shut_down();
    Workspace_device(const Workspace_device&) = delete;
    Workspace_device& operator=(const Workspace_device&) = delete;

    // Logic channels of a serial number by its part number; 0 for none.
    static std::int64_t channels_from_serial(const std::string& serial);
    // Display name of a model; empty for a code without one.
    static QString model_name(hw::model_t model);

    // Bound device.
    hw::device_t get_type() const;
    hw::model_t get_model() const { return _model; }
    std::int64_t get_channels_count() const;
    QString get_model_name() const { return model_name(_model); }
    std::string get_serial_number() const;
    bool is_demo() const;
    QString get_device_info_text() const;
    double get_sampling_period() const;
    qint64 get_samples_count() const;
    bool get_external_clock_mode() const;
    std::uint8_t get_progress() const;
    std::int32_t get_dev_state() const { return _dev_state; }
    bool is_busy() const { return _dev_state != ready; }
    bool is_hw_ready() const;
    bool is_hw_waiting_trigger() const;
    bool is_hw_triggered() const;
    bool is_hw_downloading() const;
    bool is_hw_other_state() const;

    // Owned parts.
    trs::manager& get_trs_manager() { return _trs_manager; }
    annotations::manager& get_annotations() { return _annotations; }
    // The least time between two annotationChanged for the time blocks'
    // figures (tests lengthen it to count what a change repaints by itself).
    void set_annotation_notice_interval(int interval_ms) { _annotation_notices.set_interval(interval_ms); }
    Script_manager& get_script_manager() { return *_script_manager; }
    vac::manager& get_vac_manager() { return *_vac_manager; }
    Overlay_manager& get_trs_editor() { return _trs_editor; }
    hw::status& get_hw_status() { return *_hw_status; }
    HexDatastorage& get_hex_storage() { return *_hex_storage; }
    PacketStorage& get_packet_storage() { return *_packet_storage; }
    RawDatastorage& get_raw_storage() { return *_raw_storage; }
    decitems::global_store& get_decitems_store() { return _decitems_store; }

    // Triggers: slot 0 is A, 1 is B.
    vnt_core& get_trigger(int slot);
    // The capture channel of trigger step channel 0: a VT7G's trigger sees
    // only its master group's channels, every other family's from channel 0.
    int trigger_first_channel() const;
    // The trigger step channel of a capture channel, by the current
    // configuration: counted from trigger_first_channel, and -1 for the
    // second channel of a KT pair joined for the next capture, whose signal
    // the pair's first channel carries. The step width is not checked.
    int trigger_channel(int channel) const;
    void set_trigger_set(const TriggerSet& set, int slot);
    TriggerSet get_trigger_set(int slot) const;
    void set_trigger_mode(bool normal_mode);
    bool get_trigger_mode() const { return _trigger_mode == hw::trigger_mode_t::normal; }
    bool is_first_stage() const { return _first_stage; }
    void set_first_stage(bool first);
    // Target of the capture pipeline's trigger callback (a capture thread).
    void add_trigger_marker(qint64 sample);
    // The last capture run, or the one under way, had the slot's trigger
    // armed at its start and met it. A protocol trigger that its script
    // could not build is not armed; a run stopped before its trigger fired
    // did not meet it.
    bool trigger_met(int slot) const;

    // Configurations of the bound family: the current one and the copy the
    // last capture took. Asking another family's stops the program.
    vt7g::config get_vt7g_config() const;
    void set_vt7g_config(const vt7g::config& config);
    vt7g::config get_vt7g_capture_config() const;
    rm3::config get_rm3x_config() const;
    void set_rm3x_config(const rm3::config& config);
    rm3::config get_rm3x_capture_config() const;
    pa2::config get_pa2_config() const;
    void set_pa2_config(const pa2::config& config);
    pa2::config get_pa2_capture_config() const;
    rm5::config_t get_rm5x_config() const;
    void set_rm5x_config(const rm5::config_t& config);
    rm5::config_t get_rm5x_capture_config() const;
    pe6::config_t get_pe6_config() const;
    void set_pe6_config(const pe6::config_t& config);
    pe6::config_t get_pe6_capture_config() const;
    kt::config get_kt_config() const;
    void set_kt_config(const kt::config& config);
    kt::config get_kt_capture_config() const;

    // VT7G only: the core's pattern-generator callbacks, for the
    // pattern-generator core of the script manager.
    oci::core::callbacks* vt7g_get_oci_interface();

    // Runs a device step; false, after telling the user, when it raised a
    // hardware, driver or other std::exception. Anything else passes through.
    bool trycatch(const QString& step, const std::function<void()>& action);
    void report_hw_error(const hw::exception& error);
    void report_d2xx_error(d2xx::exception error);
    void report_d3xx_error(d3xx::exception error);
    // Raises the exception the family core's thread stored (not for a demo).
    void rethrow_device_exception();
    // Wakes the device status thread.
    void notify_status();

    // Asks the user from any thread. A worker waits for the answer until it
    // comes or _abort_request is set (then "No"), so a GUI thread joining
    // that worker never waits for a box that cannot show.
    bool ask_yes_no(const QString& text);

    // Runs the start of a capture. A job still running is asked to stop
    // first and the start follows once it has ended (the GUI thread does not
    // wait for it); a demo start follows once the device state is back to
    // offline. Does nothing while the device's firmware is being written.
    void start_sequence();
    // Starts the abort of the running job (on a thread of its own); nothing
    // while one is asked, nor while a firmware update runs (it is never given
    // up halfway). Drops a start that waited for the previous job.
    void abort_sequence();
    bool is_abort_requested() const { return _abort_request; }
    // A start waits for the previous job's end (a demo start also for the
    // device state to be back to offline).
    bool is_start_pending() const { return _start_pending; }
    // A job (capture sequence, demo, creation-time job) or an abort runs.
    bool has_running_job() const;
    // A capture (a device's sequence, a demo body) or the abort after it
    // runs: it writes the transitions store.
    bool capture_running() const;
    // Starts a signal builder of the workspace with the current samples
    // count and sampling period (GUI thread). Refused while a capture runs,
    // which writes the same store: the script log says so, false then.
    bool start_signal_builder(script::builder& builder);
    // Nothing of the device part runs but its watchers: no job, no abort, no
    // firmware update and no script that runs or is stopping. Destroying it
    // then takes no longer than waking its threads.
    bool is_quiet();
    // The last run was stopped by the user: what the store holds is what was
    // kept, not the depth asked for. Cleared by the next start.
    bool last_run_stopped() const { return _last_run_stopped; }
    // How long the abort waits for the sequence to end before it reports
    // it, and for the capture to end before it reports it and gives up on
    // closing the device.
    static constexpr std::chrono::milliseconds capture_end_limit{10000};

    // Fills the transitions store with demo signals (random bursts and the
    // demo signals of the decoders taken at the start), replayed in time
    // order; the third argument is not used. An abort leaves what was
    // replayed, every channel extended to the samples count.
    void generate_demo_signals(double sampling_period, qint64 samples_count, double);

    // Firmware checks, run on the sequence thread when the workspace of a
    // listed device is made: the image of the resources replaces the
    // device's firmware when the device runs an older one.
    void rm5x_check_for_update();
    void pe6_check_for_update();
    // The check itself over a family's steps (see firmware_check.h).
    void run_firmware_check(const workspace_firmware::check& check);

    // The family part of the bound device (for the family-specific code).
    workspace_family::part& family() { return *_family; }

    // The device section of the workspace file (workspace_device_file.cpp).
    // The reader throws std::runtime_error for a section it cannot go on
    // with: an unknown version, another device than the serial number's, a
    // damaged record, a stream cut short; what was read before stays. A
    // configuration record beyond the device's limits, a script that
    // cannot be taken, the annotations past what a workspace holds and the
    // annotation records it cannot trust are left out and the rest is read.
    QDataStream& export_class(QDataStream& stream) const;
    QDataStream& import_class(QDataStream& stream);
    // What the last import_class left out, one text each for the user: the
    // records it refused and the scripts it skipped while it read the rest,
    // and, when it stopped part-way, the parts of the section from there on.
    QStringList import_losses() const { return _import_losses; }
    // The text that tells the user a configuration record of a file was not
    // taken because `field` lies outside what the device allows; the record
    // is the current one, or the copy of the last capture.
    static QString refused_settings_text(bool capture_record, const char* field);
    // The text that tells the user a list of a file (`what`: "Protocol
    // decoders") was not taken because it holds `count` entries, more than `cap`.
    static QString over_cap_text(const QString& what, std::size_t count, std::size_t cap);
    // One text for each kind of annotation record a load left out.
    static QStringList annotation_losses(const annotations::load_report& report);

    // The VT7G creation-time job, run on the sequence thread: writes the
    // carried firmware images when the device runs others, and waits for
    // the end of the update unless an abort is asked.
    void vt7g_check_for_update();

signals:
    void annotationChanged();
    void signalChanged(bool changed);
    void signalChanged();
    void status_changed();
    void script_console_msg(QString, QString, qint64, QtMsgType);
    void needUpdateStatusInfo();
    // A capture run starts (GUI thread): what the last one met holds no more.
    void runStarted();
    void showYesNoMessageBox(QString text);
    void showErrorMessageBox(QString text);

public slots:
    void onShowYesNoMessageDialog(QString text);
    void onShowErrorMessageDialog(QString text);

private:
    // Emits annotationChanged on this object's thread, so that no
    // receiver's connection is used across threads: at once for a change
    // made there (the user's), paced for the reports of other threads (a
    // time block's computation ends on a worker).
    void notify_annotations();

    struct binding
    {
        hw::device_t type;
        hw::model_t model;
        std::int64_t channels;
    };
    static binding bind_serial(const std::string& serial);
    // Runs a job on the sequence thread (none may be running).
    void run_on_sequence_thread(std::function<void()> job);
    // On the GUI thread once a job or an abort has ended: joins the ended
    // threads and runs a start that waited for them.
    void on_job_ended();
    // On the GUI thread at each status report: runs a demo start that came
    // before the status thread had seen the last run end.
    void on_status_changed();
    // Tells the GUI thread that a job has ended (from the job's thread).
    std::function<void()> job_end_notice();
    // The abort's wait for the capture sequence's end, reported in the log
    // when it goes on for longer than capture_end_limit.
    void wait_for_sequence_end();
    void th_device_status_monitoring();
    void th_timeblocks();
    void th_ocipaused(bool paused);
    void abort_body();
    // Asks the family core's run to stop (from the abort, and again from a
    // sequence that sees the abort once its run has started).
    void stop_core();
    // What a demo job needs of a decoder, taken on the GUI thread.
    struct demo_decoder
    {
        script::id id;
        QString path;
        std::vector<script::gui_item> values;
        bool builds_demo;
        bool decodes;
    };
    void start_demo();
    void demo_body(hw::device_t family);
    void kt_demo_sequence() { demo_body(hw::device_t::kt); }
    void rm3x_demo_sequence() { demo_body(hw::device_t::rm3x); }
    void vt7g_demo_sequence() { demo_body(hw::device_t::vt7g); }
    void pa2_demo_sequence() { demo_body(hw::device_t::pa); }
    void rm5x_demo_sequence() { demo_body(hw::device_t::rm5x); }
    void pe6_demo_sequence() { demo_body(hw::device_t::pe6); }
    // The family capture sequences, run on the sequence thread.
    void kt_start_sequence();
    enum class poll_result { done, aborted, failed };
    // Polls a completion flag of the core until it is seen set (then one
    // more pause), the abort is asked, or a stored device exception was
    // reported (first_stage_on_failure: _first_stage is set again then).
    poll_result poll_flag(const char* name, const std::atomic<bool>& flag, bool first_stage_on_failure);
    // Waits until the core's thread has let go of its run mutex or an abort is asked.
    void idle_wait(std::timed_mutex& run_mutex);
    // The abort's parts for a KT core: wake its running part, and close the
    // link once its run is over (false when the close failed, reported).
    void kt_abort_core();
    bool kt_abort_close();
    // The RM3x, RM5x, PE6 and PA2 capture sequences, each over the body
    // they share (capture_sequence.h).
    void rm3x_start_sequence();
    void rm5x_start_sequence();
    void pe6_start_sequence();
    void pa2_start_sequence();
    void run_capture_sequence(const workspace_sequence::steps& steps);
    // poll_flag over a flag the core gives through a call.
    poll_result poll_core_flag(const char* name, const std::function<bool()>& flag,
                               bool first_stage_on_failure);
    // The abort's parts for the RM3x, RM5x, PE6 and PA2 cores (nothing, and
    // true, for the other families).
    void family_abort_core();
    bool family_abort_close();
    // The abort's wait, before it closes the device, for the core's capture
    // to end; false, reported in the log, when it went on for longer than
    // capture_end_limit (the device is then not closed under it).
    bool wait_capture_idle(const std::function<bool()>& busy);
    // The RM5x and PE6 open argument: the serial number and the description
    // the devices monitor lists for it (the model name when not listed).
    hw::device_entry open_entry() const;
    // The VT7G capture and pattern-generator sequences, the choice between
    // them (on the GUI thread: it takes the pattern-generator builder) and
    // the abort's parts for a VT7G core.
    using sequence_job = void (Workspace_device::*)();
    sequence_job vt7g_choose_sequence();
    void vt7g_start_sequence();
    void vt7g_start_oci_builder();
    // Rule of a capture start: the post-trigger limit and sequence mode put
    // into a copy of the current record, which then replaces it; false
    // (reported) for a record without a master group entry.
    bool vt7g_limit_post_trigger(bool& may_repeat);
    // Copies the current record into the capture record with the generator
    // flag, then opens the core; false (reported) when the open failed.
    bool vt7g_open_for_run(std::uint8_t generator);
    void vt7g_abort_core();
    bool vt7g_abort_close();
    // Waits for the workers of the trigger scripts taken at the start, or
    // until a stop is asked.
    void wait_trigger_scripts();
    // Which trigger slots the run starting now has armed, once the builds of
    // its trigger scripts have ended (sequence thread).
    void arm_run_triggers();
    // Runs a capture on the sequence thread. The signal builders write the
    // store the capture writes: those running are stopped there first (the
    // GUI thread does not wait for them), and none starts until it ends.
    // The selected protocol triggers are taken for the run, and the run
    // arms its trigger slots once their builds have ended.
    void run_capture_job(std::function<void()> body);
    void stop_signal_builders();
    void generate_random_demo_transitions(trs::manager& store, qint64 samples);
    void build_decoders_demo_signals(trs::manager& store, qint64 samples, double period);
    // A decoder's demo builder and the channels it writes, its own until
    // they are taken into the scratch store.
    struct demo_build
    {
        explicit demo_build(std::uint64_t channels);
        vel::semaphore written_event{1, 0};
        trs::manager written;
        std::unique_ptr<script::builder> builder;
    };
    void take_demo_channels(trs::manager& store, const std::vector<std::unique_ptr<demo_build>>& builds,
                            const script::console& demo_log);
    // Replays the listed channels (bit i for channel i) of the scratch store.
    void replay_demo_signals(trs::manager& scratch, qint64 samples, std::uint64_t captured);
    // generate_demo_signals over the listed channels only: the others keep
    // what the store holds.
    void capture_demo_signals(double sampling_period, qint64 samples_count, std::uint64_t captured);
    // A demo generator run: until a stop, or for the pattern's length.
    void play_demo_pattern(const workspace_family::demo_capture& capture);
    void remove_demo_only_decoders();
    // Every channel of the workspace, bit i for channel i.
    std::uint64_t demo_channels_mask() const;
    void set_hw_state(hw::state_t state);
    // Asks to connect another listed device of the model; true when one was taken.
    bool offer_other_device();
    std::int32_t map_state(std::uint8_t hw_state, std::int32_t current) const;
    // The device section after the transitions: trigger settings,
    // annotations, scripts, trigger steps and the two configuration records.
    void export_settings(QDataStream& stream) const;
    // The two configuration records of the device section; returns the
    // sampling period of the capture record in force afterwards.
    double import_configurations(QDataStream& stream);

    mutable QMutex _mutex;
    Workspace* _workspace;
    std::string _serial_number;
    binding _binding;
    HexDatastorage* _hex_storage;
    PacketStorage* _packet_storage;
    RawDatastorage* _raw_storage;
    decitems::global_store _decitems_store;
    std::function<void(qint64)> add_trig_fn;
    std::function<void(std::string)> log_fn;
    vel::semaphore _status_event{1, 0};
    vel::semaphore _trs_event{1, 0};
    std::atomic<std::int32_t> _dev_state{offline};
    std::atomic<bool> _abort_request{false};
    const hw::device_t _type;
    const hw::model_t _model;
    std::atomic<hw::trigger_mode_t> _trigger_mode{hw::trigger_mode_t::single};
    std::atomic<bool> _first_stage{true};
    const std::int64_t _channels_count;
    trs::manager _trs_manager;
    vac::manager* _vac_manager;
    std::atomic<bool> _yesno_answer{false};
    // Set while a question waits for its box; a box whose asker gave up is
    // not shown.
    std::atomic<bool> _yesno_pending{false};
    vel::semaphore _yesno_event{1, 0};
    TriggerSet _trigger_set_a;
    TriggerSet _trigger_set_b;
    // annotationChanged for the time blocks' figures, which their workers
    // report at any rate: a few a second, so that the views' repaints leave
    // the cores to the computations. Declared before the annotations, whose
    // last computations report to it.
    paced_notice _annotation_notices;
    annotations::manager _annotations;
    // The scripts' console lines reach script_console_msg on the GUI thread
    // in batches, at most one per 50 ms, however fast the scripts write.
    console_coalescer _console_lines;
    Script_manager::console_fn _console_msg_fn;
    Overlay_manager _trs_editor;
    std::unique_ptr<workspace_family::part> _family;
    hw::status* _hw_status = nullptr;
    std::array<vnt_core*, 2> _triggers{};
    std::unique_ptr<Script_manager> _script_manager;
    QStringList _import_losses;
    // The capture sequence, demo body or creation-time job, and the abort.
    // Held, not detached: the destructor joins them before anything they
    // use goes; the GUI thread joins them only once they have ended.
    device_job _sequence_job;
    device_job _abort_job;
    // GUI thread only.
    bool _start_pending = false;
    std::atomic<bool> _last_run_stopped{false};
    std::atomic<bool> _timeblocks_run{false};
    std::unique_ptr<std::thread> _timeblocks_thread;
    std::atomic<bool> _status_run{false};
    std::unique_ptr<std::thread> _status_thread;
    std::atomic<bool> _ocipaused_run{false};
    std::unique_ptr<std::thread> _ocipaused_thread;
    // Wakes the watchers out of their pauses when the part shuts down.
    vel::stop_signal _watchers_stop;
    // Set on the GUI thread before a demo job starts; the job reads only this.
    std::vector<demo_decoder> _demo_decoders;
    // The selected protocol trigger script of each slot, taken on the GUI
    // thread when a capture starts; the sequence waits for their workers.
    std::array<std::shared_ptr<script::trigger>, 2> _sequence_trigger_scripts;
    // What the last run made of its trigger: the slots armed at its start,
    // and whether the trigger fired. Cleared when a run starts.
    std::array<std::atomic<bool>, 2> _run_trigger_armed{};
    std::atomic<bool> _run_trigger_met{false};
    // The pattern-generator builder a VT7G pattern-generator run starts,
    // taken on the GUI thread with the trigger scripts.
    std::shared_ptr<script::oci_builder> _sequence_oci_builder;
    // The signal builders, taken on the GUI thread when a capture starts;
    // its job takes them out and stops those that run.
    std::vector<std::shared_ptr<script::builder>> _sequence_builders;
    // The sequence thread's last job is a capture (GUI thread only).
    bool _capture_job = false;
};

QDataStream& operator<<(QDataStream& stream, const Workspace_device& device);
QDataStream& operator>>(QDataStream& stream, Workspace_device& device);
