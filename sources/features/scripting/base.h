#pragma once

#include "features/scripting/console.h"
#include "features/scripting/core/script_id.h"
#include "features/scripting/descriptor.h"
#include "features/scripting/engine.h"
#include "features/scripting/file_handles.h"
#include "features/scripting/gui.h"
#include "features/scripting/kind.h"
#include "features/scripting/source.h"
#include "features/scripting/status.h"

#include <QObject>
#include <QScriptContext>
#include <QScriptValue>
#include <QString>
#include <QVector>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

class QDataStream;

namespace trs {
class manager;
}
namespace vel {
class semaphore;
}

namespace script {

// One script file bound to one workspace: its interpreter, configuration
// pages, descriptor, console and worker state. Its public slots are the
// script API common to every kind, published to the script as "Zelvaro".
class base : public QObject
{
    Q_OBJECT

public:
    base(script::kind k, const QString& file_name, console::append_callback cb_append,
         const QString& device_name, trs::manager* transitions, vel::semaphore* progress_notifier);
    ~base() override;

    script::id get_id() const;
    bool has_id(script::id other) const;
    QString get_script_instance_name() const;
    script::status get_status() const { return my_status.get(); }
    // For a configuration front end that stopped the script and leaves it
    // at rest: a stop alone leaves it marked as stopping.
    void set_status(script::status s) { my_status.set(s); }
    script::kind get_kind() const { return kind; }
    std::uint8_t get_progress() const { return progress.load(); }
    const script::source& get_source() const { return source; }
    const script::descriptor& get_descriptor() const { return descriptor; }
    script::engine& get_engine() { return engine; }
    script::gui& get_gui() { return gui; }
    const script::console& get_console() const { return console; }

    // Runners call these around their worker thread. The done procedure
    // also closes the files the run's scripts left open.
    void worker_startup_procedure();
    void worker_done_procedure();
    void request_abort();
    // Blocks until the worker and the running script function have ended.
    virtual void stop();
    // Asks the run to stop and returns at once: the stop is carried out on a
    // thread of this instance, which calls `ended` (from that thread) once
    // the run has ended. For the GUI thread, which never waits for a script.
    // A request made while such a stop is on its way joins that stop; its own
    // `ended` is not called then.
    void stop_in_background(std::function<void()> ended = {});
    // A stop asked with stop_in_background has not ended yet.
    bool is_stopping_in_background() const;
    // A run was started and its worker has not signalled its end yet.
    bool run_in_progress() const { return !done.load(); }
    // For a script taken out of its workspace: from now on no run starts
    // (a start asked meanwhile is dropped), and the run going on is stopped
    // in the background as stop_in_background does, also when a stop is
    // already on its way. `ended` is called from the stopping thread once a
    // stop made after the retirement has ended. Returns at once.
    void retire(std::function<void()> ended);
    bool is_retired() const { return retired.load(); }
    // Retired, and a stop made after that has ended: no run goes on and none
    // starts again, so the last holder joins only ended threads.
    bool retirement_ended() const;
    // For the workspace the script was made for, as it goes: the script is
    // retired, its run has ended when this returns and so have its threads
    // that watch the workspace. From then on nothing the script does (a stop
    // or start a holder asks, a page of its form drawn, its destruction)
    // reaches the workspace's stores or notifier: a holder that keeps it
    // holds an inert object. Waits however long the run takes to stop: not
    // for the GUI thread. Later calls return at once.
    void leave_workspace();
    bool has_left_workspace() const { return workspace_left.load(); }
    // For a configuration front end on the GUI thread, which draws its form
    // on the script's interpreter: asks a stop as stop_in_background does and
    // waits at most `limit` for it to end. False when the run goes on after
    // that (a native call that no stop reaches): the stop then ends in the
    // background, and the caller must tell the user and leave the
    // interpreter alone.
    bool stop_within(std::chrono::milliseconds limit);
    // Returns once the worker has signalled its end (its done procedure ran
    // since the call began, or none runs).
    void wait_worker_done();
    // The same, waiting at most `limit`; false when the worker had not
    // signalled its end by then.
    bool wait_worker_done_for(std::chrono::milliseconds limit);

    // How long the GUI thread waits for a script to stop or to end a short
    // run (a trigger's steps) before it tells the user.
    static constexpr std::chrono::milliseconds front_end_wait{2000};

    // For API slots, on the script thread. The error goes to the engine that
    // made the call (a nested one while a launched script runs); called from
    // no script, the text goes to the console instead.
    void check_channel(std::uint64_t channel);
    void check(bool condition, const QString& message);
    void throw_script_error(const QString& text);

    // The instance's record in a workspace file.
    void write(QDataStream& stream) const;
    void read(QDataStream& stream);

    static constexpr std::int32_t record_version = 2;
    static constexpr std::uint32_t worker_poll_ms = 50;
    // More significant digits than a double holds only pad with zeros;
    // beyond this a script's number would size a huge text.
    static constexpr int max_notation_digits = 64;

signals:
    void status_changed(script::status s);

public slots:
    bool abort_is_requested();
    void report_progress(int progress_0_to_100);
    void console_info_msg(const QString& msg, qint64 sample = -1);
    void console_warning_msg(const QString& msg, qint64 sample = -1);
    void console_error_msg(const QString& msg, qint64 sample = -1);
    QString get_api_version();
    QString get_device_name();
    int get_device_channels_count();
    int get_capture_sample_rate();
    void set_script_instance_name(const QString& script_name);
    QString engineering_notation(double number, int digits);

    int file_system_open(const QString& file_id, const QString& mode);
    void file_system_close(int file_handle);
    QVector<int> file_system_read_binary(int file_handle);
    QString file_system_read_text(int file_handle, const QString& encoding);
    void file_system_write_binary(int file_handle, const QVector<int>& data);
    void file_system_write_text(int file_handle, const QString& text, const QString& encoding);

    QString load_scipt(const QString& file_to_include);
    void set_global_key(const QString& id, const QString& value);
    QString get_global_key(const QString& id);

    QScriptValue gui_get_value(const QString& id);
    void gui_import_from_decoder(const QString& script_file_name);
    void gui_import_from_trigger(const QString& script_file_name);
    void gui_import_from_builder(const QString& script_file_name);

    void gui_add_ch_selector(const QString& id, const QString& caption, const QString& new_channel_name,
                             int default_value = -1);
    void gui_add_engineering_form_input_box(const QString& id, const QString& caption, double min_value,
                                            double max_value, double default_value, const QString& unit);
    void gui_add_combo_box(const QString& id, const QString& caption);
    void gui_add_item_to_combo_box(const QString& item_txt, bool is_selected = false);
    void gui_add_baud_selector(const QString& id, const QString& caption, int default_value);
    void gui_add_text_input(const QString& id, const QString& caption, const QString& default_value);
    void gui_add_info_label(const QString& text);
    void gui_add_check_box(const QString& id, const QString& caption, bool is_checked);
    void gui_add_file_save(const QString& id, const QString& caption, const QString& extension);
    void gui_add_file_load(const QString& id, const QString& caption, const QString& extension);
    void gui_add_directory_path(const QString& id, const QString& caption);
    void gui_add_separator(const QString& title = QString());
    void gui_add_new_tab(const QString& caption, bool is_expanded);
    void gui_end_tab();
    void gui_add_new_selectable_containers_group(const QString& id, const QString& caption);
    void gui_end_selectable_containers_group();
    void gui_add_new_container(const QString& caption, bool is_selected);
    void gui_end_container();
    void gui_add_hidden_field(const QString& id, const QString& value);
    void gui_add_hidden_field(const QString& id, int value);
    void gui_set_hidden_field(const QString& id, const QString& value);
    void gui_set_hidden_field(const QString& id, int value);

private:
    void raise_in_caller(QScriptContext::Error error, const QString& text);
    // False, with a script error, for a handle this run never gave out.
    bool known_file(int file_handle);

protected:
    // The body of an API slot: what it throws fails the calling script
    // (native_call) instead of reaching the interpreter.
    template <typename Body>
    auto api_call(Body&& body) -> decltype(body())
    {
        return native_call(console, std::forward<Body>(body));
    }
    // Starts `worker` on the body; when the system refuses the thread the
    // run is reported as failed and ended at once. False then.
    bool launch_worker(std::function<void()> body);
    // For the destructors of runners: waits for a background stop on its
    // way, which uses the runner's members.
    void end_background_stop();
    // For API slots that reach something of the workspace (its stores and
    // views, the device and its trigger steps, the script log): true while
    // the script is in its workspace. Once it has left, false after raising
    // workspace_gone_error into the calling script: the slot then touches
    // nothing. Its runs have ended by then, so what calls the slot is a
    // holder's page drawn on the GUI thread, which is also the thread that
    // deletes the workspace: the answer holds for the whole slot.
    bool in_workspace();
    static QString workspace_gone_error();
    // The workspace's transitions store for an API slot: null once the
    // workspace was left (after in_workspace's error), or when the script
    // was made without one.
    trs::manager* store_in_reach() { return in_workspace() ? trs : nullptr; }
    // The runner's part of leave_workspace, once its run has ended: ends its
    // threads that watch the workspace, then marks the workspace left (all
    // this version does).
    virtual void end_workspace_use();
    // Runs `start` now, or, while a background stop is on its way, once
    // that stop has ended (on its thread): a start asked during a stop is
    // not lost, and the GUI thread does not wait for the stop.
    void start_after_background_stop(std::function<void()> start);
    // Runs steps of a worker: what they throw is reported as a failed run
    // (engine::report_failure) and the worker goes on to its end.
    template <typename Body>
    void run_reporting_failure(Body&& body) noexcept
    {
        try {
            body();
        } catch (const std::exception& e) {
            engine.report_failure(e.what());
        } catch (...) {
            engine.report_failure("unknown exception");
        }
    }

    script::status_man my_status;
    mutable std::mutex mutex;
    QString instance_name;
    const script::kind kind;
    const script::source source;
    const script::console console;
    const QString device_name;
    trs::manager* const trs;
    vel::semaphore* const progress_notifier;
    std::atomic<std::uint8_t> progress{0};
    script::engine engine;
    script::file_handles files;
    const script::id id;
    std::thread worker;
    std::atomic<bool> abort{false};
    std::atomic<bool> done{true};
    // Set once by retire(), before its stop: a start that reads it false
    // under the runner's start lock is stopped by that stop.
    std::atomic<bool> retired{false};
    // Set by end_workspace_use: trs and progress_notifier may be gone.
    std::atomic<bool> workspace_left{false};
    // Changes of `done` are made under done_mutex and announced on done_changed;
    // done_count counts the done procedures.
    std::mutex done_mutex;
    std::condition_variable done_changed;
    std::uint64_t done_count = 0;
    script::gui gui;
    const script::descriptor descriptor;

private:
    // One blocking stop at a time: a second one would forget the abort the
    // first one asked for before the worker took it.
    std::mutex stop_mutex;
    // One leave_workspace at a time.
    std::mutex leave_mutex;
    // The background stop: its thread, whether it is on its way, and a start
    // asked meanwhile.
    mutable std::mutex stopper_mutex;
    // Notified once stopper_busy went back to false.
    std::condition_variable stopper_ended;
    bool stopper_busy = false;
    std::function<void()> start_after_stop;
    // retire()'s `ended`, for the stop that ends after the retirement.
    std::function<void()> after_retirement;
    bool retirement_stopped = false;
    std::thread stopper;
};

} // namespace script
