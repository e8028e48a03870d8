/*
 * Runs a script on a worker thread, stops it on request, and offers the functions that the script
 * calls. A run needs worker_startup_procedure() first, then launch_worker(), and
 * worker_done_procedure() at its end, which releases whoever waits in stop(). A stop can block its
 * caller or run on a separate stopper thread; done_mutex guards the end of a run, stopper_mutex
 * the state of a background stop. Once retired is set, launch_worker() starts no more threads, and
 * once workspace_left is set, functions that need the workspace raise a script error instead. The
 * script-facing functions mostly pass their arguments on to gui, files, console or the global
 * keys.
 */
#include "features/scripting/base.h"

#include "features/scripting/global_keys.h"
#include "features/trs/manager.h"
#include "global/textformat/engineering_notation.h"
#include "vel_cpp/utils/vel_semaphore.h"

#include <QDataStream>
#include <QDebug>
#include <QFile>
#include <QScriptContext>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace script {

namespace {

// Shared by all script objects of the process, and atomic so that scripts created on different
// threads still get different ids.
std::atomic<script::id> next_id{0};

} // namespace

// Members are built in the order the class declares them, not in the order of this list. That
// matters here because gui is handed engine, source and console, and the status callback captures
// this.
base::base(script::kind k, const QString& file_name, console::append_callback cb_append,
           const QString& device, trs::manager* transitions, vel::semaphore* notifier)
    : QObject(nullptr), my_status([this](script::status s) { emit status_changed(s); }), kind(k),
      source(library_source(file_name)), console(k, std::move(cb_append)), device_name(device),
      trs(transitions), progress_notifier(notifier), engine(this, console), id(next_id++),
      gui(engine, k, source, console), descriptor(file_name)
{}

base::~base()
{
    // The stopper thread calls stop() on this object, so it has to be gone before anything else is
    // taken down.
    end_background_stop();
    stop();
    // The thread may still be joinable after its run was reported as done, and destroying a
    // joinable std::thread ends the process.
    if (worker.joinable()) {
        engine.abort();
        worker.join();
    }
    // Wakes whoever waits on the notifier one last time. After leave_workspace() the notifier is
    // no longer touched.
    if (progress_notifier != nullptr && !workspace_left)
        progress_notifier->notify();
}

script::id base::get_id() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return id;
}

bool base::has_id(script::id other) const
{
    std::lock_guard<std::mutex> lock(mutex);
    return id == other;
}

QString base::get_script_instance_name() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return instance_name;
}

// ---- worker lifecycle ------------------------------------------------------

void base::worker_startup_procedure()
{
    my_status.set(script::status::idle);
    {
        // From here until worker_done_procedure() a wait for the worker blocks. The flag changes
        // under the mutex so that a waiter cannot miss the change between its test and its sleep.
        std::lock_guard<std::mutex> lock(done_mutex);
        done = false;
    }
    // An abort left over from the previous run would otherwise end the new one as soon as it
    // begins.
    abort = false;
    engine.forget_pending_abort();
    // Joining here is what lets launch_worker() assign a new thread: assigning to a std::thread
    // that is still joinable ends the process.
    if (worker.joinable())
        worker.join();
    // Files left from calls made outside a run are not this run's.
    files.close_all();
}

void base::worker_done_procedure()
{
    // Whatever fails here, the end of the run must be announced.
    try {
        // The status callback emits a signal, so code connected to it may run, and throw, right
        // here.
        my_status.set(script::status::idle);
    } catch (...) {
        qWarning() << "Status change at the end of a script run failed";
    }
    // The run's files go with it, so that a decoder restarted on every new
    // data does not keep one more open each time.
    files.close_all();
    {
        // Comes after the files are closed, so a caller released by this end finds none of the
        // run's files open. done_count rises together with done, for waiters that wake only after
        // the next run has set done back to false.
        std::lock_guard<std::mutex> lock(done_mutex);
        done = true;
        ++done_count;
    }
    abort = false;
    done_changed.notify_all();
}

// Answers whether a thread was started. When it was not, the run is closed through
// worker_done_procedure(), because the startup has already set done to false and a waiter would
// otherwise never be released.
bool base::launch_worker(std::function<void()> body)
{
    if (retired) {
        // A script taken out of its workspace runs no more.
        worker_done_procedure();
        return false;
    }
    try {
        worker = std::thread(std::move(body));
        return true;
    } catch (const std::exception& e) {
        // std::thread throws std::system_error when the system has no thread to give; the script's
        // user gets to see its text.
        engine.report_failure(e.what());
    }
    worker_done_procedure();
    return false;
}

// Only shows the status and raises the flag that a script can poll with abort_is_requested(). It
// neither interrupts the engine nor waits, so it returns quickly.
void base::request_abort()
{
    my_status.set(script::status::stopping);
    abort = true;
}

void base::stop()
{
    // One stop at a time: the forget_pending_abort() that closes one stop could otherwise cancel
    // the abort that another has just left for a run about to begin.
    std::lock_guard<std::mutex> serial(stop_mutex);
    request_abort();
    // A worker may be just about to begin its run, which this abort would
    // miss: that run then ends as soon as it begins.
    if (done)
        engine.abort();
    else
        engine.abort_run_or_next();
    wait_worker_done();
    // Meant for the worker's run only, not for a later call of the engine.
    engine.forget_pending_abort();
}

// At most one background stop is under way. A call made meanwhile only repeats the abort request,
// and its `ended` is dropped without being called.
void base::stop_in_background(std::function<void()> ended)
{
    // Shown as stopping at once, while the stop is on its way. Not under the
    // lock: the status signal may reach code that asks this object again.
    request_abort();
    std::thread finished;
    {
        std::lock_guard<std::mutex> lock(stopper_mutex);
        if (stopper_busy)
            return;
        // Claims the stop before the lock is released, so a second caller returns above instead of
        // making a second thread.
        stopper_busy = true;
        // The old thread is taken out here and joined without the lock, since the start or `ended`
        // it may still be running can need stopper_mutex.
        finished.swap(stopper);
    }
    // A previous stop's thread has at most its start and its `ended` left.
    if (finished.joinable())
        finished.join();
    // Held while the thread is made: the new thread needs this lock before it can clear
    // stopper_busy, so by then stopper already refers to it.
    std::lock_guard<std::mutex> lock(stopper_mutex);
    try {
        stopper = std::thread([this, ended = std::move(ended)] {
            std::function<void()> start;
            std::function<void()> retirement_done;
            for (;;) {
                // A start that read the flag before the retirement may have
                // begun a run after this stop: a stop made once the flag is
                // seen stops that run too, and no start follows it.
                const bool retired_before = retired.load();
                run_reporting_failure([this] { stop(); });
                std::lock_guard<std::mutex> done_lock(stopper_mutex);
                // Leads to one extra pass at most. If retire() comes during the first stop,
                // retired_before is false and the loop repeats; the second pass reads true and
                // goes on.
                if (retired && !retired_before)
                    continue;
                // Takes the waiting start out under the lock, to be called once the lock is
                // released. A retirement discards it.
                start.swap(start_after_stop);
                if (retired) {
                    start = nullptr;
                    retirement_stopped = true;
                    retirement_done.swap(after_retirement);
                }
                // Cleared before the callbacks run, so stop_within() waits for the stop alone and
                // not for a start or `ended`.
                stopper_busy = false;
                break;
            }
            stopper_ended.notify_all();
            // A stop asked while this start runs waits for this thread's
            // end before it begins, so it stops the run this start makes.
            if (start)
                run_reporting_failure(start);
            if (ended)
                ended();
            if (retirement_done)
                retirement_done();
        });
    } catch (const std::exception& e) {
        // No thread to be had: the run is left to end on its abort request.
        stopper_busy = false;
        engine.report_failure(e.what());
    }
}

// Answers false when the limit passes first; the stop then carries on in the background.
bool base::stop_within(std::chrono::milliseconds limit)
{
    // One deadline covers both waits: of a limit of 500 ms, a stop that takes 300 ms leaves 200 ms
    // for the wait on done.
    const auto until = std::chrono::steady_clock::now() + limit;
    stop_in_background();
    {
        std::unique_lock<std::mutex> lock(stopper_mutex);
        if (!stopper_ended.wait_until(lock, until, [this] { return !stopper_busy; }))
            return false;
    }
    // Without a thread for the stop, the run ends on its abort request.
    std::unique_lock<std::mutex> lock(done_mutex);
    return done_changed.wait_until(lock, until, [this] { return done.load(); });
}

// Turns false as soon as the run has been stopped, even if the callback given to that stop is
// still to be called.
bool base::is_stopping_in_background() const
{
    std::lock_guard<std::mutex> lock(stopper_mutex);
    return stopper_busy;
}

// Ends the script for good without blocking on the run. The callback is stored rather than passed
// to stop_in_background(), which would drop it if a stop were already under way; the stopper
// thread calls it after its last stop.
void base::retire(std::function<void()> ended)
{
    {
        // Under the lock: a stop already on its way sees the flag and the
        // callback together when it ends, and stops once more if need be.
        std::lock_guard<std::mutex> lock(stopper_mutex);
        retired = true;
        after_retirement = std::move(ended);
    }
    stop_in_background();
}

bool base::retirement_ended() const
{
    // Set just before the retirement's callback is called, so it can already be true while that
    // callback runs.
    std::lock_guard<std::mutex> lock(stopper_mutex);
    return retirement_stopped;
}

void base::leave_workspace()
{
    // A second caller waits here until the first has finished leaving, then finds workspace_left
    // set and returns.
    std::lock_guard<std::mutex> once(leave_mutex);
    if (workspace_left)
        return;
    {
        // Set before the stop, so that a start waiting for a background stop is refused rather
        // than run after it.
        std::lock_guard<std::mutex> lock(stopper_mutex);
        retired = true;
    }
    stop();
    // A background stop on its way ends too, with what it calls at its end
    // (a retirement's callback to the workspace's manager).
    end_background_stop();
    end_workspace_use();
}

void base::end_workspace_use()
{
    // Set last, once the run is stopped: until then a script still running can reach the workspace
    // without getting an error.
    workspace_left = true;
}

void base::end_background_stop()
{
    std::thread finishing;
    {
        // Only the swap is done under the lock. The stopper thread takes the same mutex to finish,
        // so joining it while holding the lock would block both.
        std::lock_guard<std::mutex> lock(stopper_mutex);
        finishing.swap(stopper);
    }
    if (finishing.joinable())
        finishing.join();
}

// Calls start at once on the caller's thread, or later on the stopper thread if a stop is under
// way. Only the latest waiting start is kept, and a retired script's start is dropped.
void base::start_after_background_stop(std::function<void()> start)
{
    {
        std::lock_guard<std::mutex> lock(stopper_mutex);
        if (retired)
            return;
        if (stopper_busy) {
            start_after_stop = std::move(start);
            return;
        }
    }
    // Called without the lock, since a start may reach code that takes stopper_mutex.
    start();
}

void base::wait_worker_done()
{
    std::unique_lock<std::mutex> lock(done_mutex);
    // Suppose 4 runs have ended when the wait begins. The current one ends, making it 5, and a new
    // start sets done to false before this thread wakes: 5 differs from 4, so the wait still
    // returns.
    const std::uint64_t seen = done_count;
    // The count catches an end that a new start followed at once.
    done_changed.wait(lock, [&] { return done.load() || done_count != seen; });
}

bool base::wait_worker_done_for(std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> lock(done_mutex);
    const std::uint64_t seen = done_count;
    // True at once when no run is under way, false when the limit passes before the run ends.
    return done_changed.wait_for(lock, limit, [&] { return done.load() || done_count != seen; });
}

// ---- errors raised into the running script ---------------------------------

bool base::in_workspace()
{
    if (!workspace_left)
        return true;
    // The error is already raised when this answers false, so callers just return without one of
    // their own.
    throw_script_error(workspace_gone_error());
    return false;
}

QString base::workspace_gone_error()
{
    return QStringLiteral("The workspace of this script has been closed: its data, views and device are "
                          "out of reach");
}

void base::check_channel(std::uint64_t channel)
{
    // The missing workspace has raised its own error; a second one about the channel would hide
    // the reason.
    if (!in_workspace())
        return;
    // Channels count from 0, so with 16 of them 15 passes and 16 is refused. Without a transition
    // store no channel is valid.
    if (trs == nullptr || channel >= trs->channels_count())
        raise_in_caller(QScriptContext::RangeError, QStringLiteral("Invalid channel number"));
}

void base::check(bool condition, const QString& message)
{
    if (!condition)
        throw_script_error(message);
}

void base::throw_script_error(const QString& text)
{
    raise_in_caller(QScriptContext::UnknownError, text);
}

// Raises the error in the interpreter whose call is being served, which need not be this object's
// own engine. throwError() only marks the script's context and does not unwind C++, so the code
// after a call to this still runs and has to return by itself.
void base::raise_in_caller(QScriptContext::Error error, const QString& text)
{
    if (script::engine* caller = script::engine::calling()) {
        caller->qt_engine().currentContext()->throwError(error, text);
        return;
    }
    // Reached from C++ rather than from a script: no interpreter to fail.
    console.error(text, -1);
}

// ---- workspace record ------------------------------------------------------

void base::write(QDataStream& stream) const
{
    // read() takes the fields in this same order. A new field goes at the end with a higher
    // record_version, so that older records stay readable.
    stream << record_version << gui << get_script_instance_name() << global_keys::snapshot();
}

void base::read(QDataStream& stream)
{
    qint32 version = 0;
    stream >> version;
    // A record from a newer program has a layout unknown here, so the stream is marked corrupt and
    // nothing of the script is changed.
    if (version < 0 || version > record_version) {
        stream.setStatus(QDataStream::ReadCorruptData);
        return;
    }
    stream >> gui;
    // Version 0 ends after the gui part, version 1 adds the name and version 2 the global keys.
    // Reading a field the record does not have would eat into whatever follows it in the stream.
    if (version >= 1) {
        QString name;
        stream >> name;
        if (stream.status() == QDataStream::Ok)
            set_script_instance_name(name);
    }
    if (version >= 2) {
        QMap<QString, QString> keys;
        stream >> keys;
        // A damaged record must not wipe the keys of the running scripts.
        if (stream.status() == QDataStream::Ok)
            global_keys::replace(keys);
    }
}

// ---- common script API -----------------------------------------------------
//
// Every slot body runs through api_call; slots that only read a number or a
// flag cannot throw and need none.

bool base::abort_is_requested()
{
    return abort.load();
}

void base::report_progress(int progress_0_to_100)
{
    api_call([&] {
        if (!in_workspace())
            return;
        // Values outside the range are clamped, so 150 counts as 100. The exchange gives back the
        // old value, so reporting 42 twice in a row wakes the notifier once.
        const auto value = static_cast<std::uint8_t>(std::clamp(progress_0_to_100, 0, 100));
        if (progress.exchange(value) != value && progress_notifier != nullptr)
            progress_notifier->notify();
    });
}

void base::console_info_msg(const QString& msg, qint64 sample)
{
    api_call([&] {
        if (in_workspace())
            console.info(msg, sample);
    });
}

void base::console_warning_msg(const QString& msg, qint64 sample)
{
    api_call([&] {
        if (in_workspace())
            console.warning(msg, sample);
    });
}

void base::console_error_msg(const QString& msg, qint64 sample)
{
    api_call([&] {
        if (in_workspace())
            console.error(msg, sample);
    });
}

QString base::get_api_version()
{
    return QStringLiteral("3.1.0");
}

QString base::get_device_name()
{
    return device_name;
}

int base::get_device_channels_count()
{
    return api_call([&] {
        const trs::manager* store = store_in_reach();
        return store == nullptr ? 0 : static_cast<int>(store->channels_count());
    });
}

int base::get_capture_sample_rate()
{
    const double period_s = api_call([&] {
        const trs::manager* store = store_in_reach();
        return store == nullptr ? 0.0 : store->get_sampling_period();
    });
    // No capture yet: no rate rather than an undefined conversion.
    if (!(period_s > 0.0))
        return 0;
    const double rate = 1.0 / period_s;
    // Converting a double too large for an int is undefined, so the rate is capped: a period of
    // 1e-10 s gives 1e10, far above 2147483647. Smaller rates lose their fraction, 2.5 becoming 2.
    if (rate >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<int>(rate);
}

void base::set_script_instance_name(const QString& script_name)
{
    api_call([&] {
        // The same lock as in get_script_instance_name(), so a reader on another thread does not
        // see a half-assigned name. read() restores the name through here too.
        std::lock_guard<std::mutex> lock(mutex);
        instance_name = script_name;
    });
}

QString base::engineering_notation(double number, int digits)
{
    return api_call([&] {
        // Too many digits are an error, too few only a warning: a call with 1 digit, or a negative
        // count, goes on with 3.
        if (digits > max_notation_digits) {
            throw_script_error(QStringLiteral("Engineering notation takes at most ") +
                               QString::number(max_notation_digits) + QStringLiteral(" digits (was ") +
                               QString::number(digits) + QStringLiteral(")."));
            return QString();
        }
        if (digits < 3) {
            console.warning(
                QStringLiteral("Engineering notation needs at least 3 digits. \"digits\" value will be "
                               "forced to 3 (was originally ") +
                    QString::number(digits) + QLatin1Char('.'),
                -1);
            digits = 3;
        }
        try {
            // The leading :: picks the free function; without it the name would mean this method.
            return QString::fromStdString(::engineering_notation(number, digits).text);
        } catch (const std::runtime_error& e) {
            throw_script_error(QString::fromStdString(e.what()));
            return QString();
        }
    });
}

bool base::known_file(int file_handle)
{
    if (files.known(file_handle))
        return true;
    // Raises the error for the file functions below, which then skip the file access and, where
    // they return something, give back an empty value.
    throw_script_error(QStringLiteral("Invalid file handle: ") + QString::number(file_handle));
    return false;
}

int base::file_system_open(const QString& file_id, const QString& mode)
{
    return api_call([&] {
        // Tested before the open, so a refused call uses up no handle. The script gets an error as
        // well as the -1.
        if (files.at_open_limit()) {
            throw_script_error(QStringLiteral("Too many open files: at most ") +
                               QString::number(file_handles::max_open_files) + QStringLiteral(" at once"));
            return -1;
        }
        return files.open(file_id, mode);
    });
}

void base::file_system_close(int file_handle)
{
    api_call([&] {
        if (known_file(file_handle))
            files.close(file_handle);
    });
}

QVector<int> base::file_system_read_binary(int file_handle)
{
    return api_call(
        [&] { return known_file(file_handle) ? files.read_binary(file_handle) : QVector<int>(); });
}

QString base::file_system_read_text(int file_handle, const QString& encoding)
{
    return api_call(
        [&] { return known_file(file_handle) ? files.read_text(file_handle, encoding) : QString(); });
}

void base::file_system_write_binary(int file_handle, const QVector<int>& data)
{
    api_call([&] {
        if (known_file(file_handle))
            files.write_binary(file_handle, data);
    });
}

void base::file_system_write_text(int file_handle, const QString& text, const QString& encoding)
{
    api_call([&] {
        if (known_file(file_handle))
            files.write_text(file_handle, text, encoding);
    });
}

QString base::load_scipt(const QString& file_to_include)
{
    return api_call([&] {
        const script::source included = library_source(file_to_include);
        // A name that leads out of the library folder is reported on the console only. No script
        // error is raised: the caller gets an empty text and runs on.
        if (included.refused) {
            console.error(
                QStringLiteral("Script file name leaves the script library folder: ") + file_to_include, -1);
            return QString();
        }
        return read_program_text(included);
    });
}

void base::set_global_key(const QString& key, const QString& value)
{
    api_call([&] { global_keys::set(key, value); });
}

QString base::get_global_key(const QString& key)
{
    return api_call([&] {
        QString value;
        // The result tells a missing key from a key whose value is empty; only the missing one is
        // an error.
        if (!global_keys::get(key, value))
            throw_script_error(QStringLiteral("Global key \"") + key + QStringLiteral("\" not found"));
        return value;
    });
}

QScriptValue base::gui_get_value(const QString& item_id)
{
    return api_call([&] {
        // A failed lookup shows by the id of the item it returns, which then differs from the one
        // asked for.
        if (gui.get_item(item_id).id != item_id)
            throw_script_error(QStringLiteral("GUI item cannot be found: ") + item_id);
        return gui.get_value(item_id);
    });
}

void base::gui_import_from_decoder(const QString& script_file_name)
{
    api_call([&] { gui.import_from_decoder(script_file_name); });
}

void base::gui_import_from_trigger(const QString& script_file_name)
{
    api_call([&] { gui.import_from_trigger(script_file_name); });
}

void base::gui_import_from_builder(const QString& script_file_name)
{
    api_call([&] { gui.import_from_builder(script_file_name); });
}

// ---- configuration page builders -------------------------------------------

void base::gui_add_ch_selector(const QString& item_id, const QString& caption,
                               const QString& new_channel_name, int default_value)
{
    api_call([&] { gui.add_ch_selector(item_id, caption, new_channel_name, default_value); });
}

void base::gui_add_engineering_form_input_box(const QString& item_id, const QString& caption,
                                              double min_value, double max_value, double default_value,
                                              const QString& unit)
{
    api_call([&] {
        gui.add_engineering_form_input_box(item_id, caption, min_value, max_value, default_value, unit);
    });
}

void base::gui_add_combo_box(const QString& item_id, const QString& caption)
{
    api_call([&] { gui.add_combo_box(item_id, caption); });
}

void base::gui_add_item_to_combo_box(const QString& item_txt, bool is_selected)
{
    // The call names no combo box, so gui has to place the entry by the calls made before it;
    // scripts add the box first.
    api_call([&] { gui.add_item_to_combo_box(item_txt, is_selected); });
}

void base::gui_add_baud_selector(const QString& item_id, const QString& caption, int default_value)
{
    api_call([&] { gui.add_baud_selector(item_id, caption, default_value); });
}

void base::gui_add_text_input(const QString& item_id, const QString& caption, const QString& default_value)
{
    api_call([&] { gui.add_text_input(item_id, caption, default_value); });
}

void base::gui_add_info_label(const QString& text)
{
    api_call([&] { gui.add_info_label(text); });
}

void base::gui_add_check_box(const QString& item_id, const QString& caption, bool is_checked)
{
    api_call([&] { gui.add_check_box(item_id, caption, is_checked); });
}

void base::gui_add_file_save(const QString& item_id, const QString& caption, const QString& extension)
{
    api_call([&] { gui.add_file_save(item_id, caption, extension); });
}

void base::gui_add_file_load(const QString& item_id, const QString& caption, const QString& extension)
{
    api_call([&] { gui.add_file_load(item_id, caption, extension); });
}

void base::gui_add_directory_path(const QString& item_id, const QString& caption)
{
    api_call([&] { gui.add_directory_path(item_id, caption); });
}

void base::gui_add_separator(const QString& title)
{
    api_call([&] { gui.add_separator(title); });
}

void base::gui_add_new_tab(const QString& caption, bool is_expanded)
{
    api_call([&] { gui.add_new_tab(caption, is_expanded); });
}

void base::gui_end_tab()
{
    // Like the other end calls, this names nothing to close, so its place in the sequence of calls
    // matters.
    api_call([&] { gui.end_tab(); });
}

void base::gui_add_new_selectable_containers_group(const QString& item_id, const QString& caption)
{
    api_call([&] { gui.add_new_selectable_containers_group(item_id, caption); });
}

void base::gui_end_selectable_containers_group()
{
    api_call([&] { gui.end_selectable_containers_group(); });
}

void base::gui_add_new_container(const QString& caption, bool is_selected)
{
    api_call([&] { gui.add_new_container(caption, is_selected); });
}

void base::gui_end_container()
{
    api_call([&] { gui.end_container(); });
}

void base::gui_add_hidden_field(const QString& item_id, const QString& value)
{
    api_call([&] { gui.add_hidden_field(item_id, value); });
}

void base::gui_add_hidden_field(const QString& item_id, int value)
{
    // The number reaches gui as an int and is not turned into text first, unlike in the overload
    // above.
    api_call([&] { gui.add_hidden_field(item_id, value); });
}

void base::gui_set_hidden_field(const QString& item_id, const QString& value)
{
    api_call([&] { gui.set_hidden_field(item_id, value); });
}

void base::gui_set_hidden_field(const QString& item_id, int value)
{
    api_call([&] { gui.set_hidden_field(item_id, value); });
}

} // namespace script
