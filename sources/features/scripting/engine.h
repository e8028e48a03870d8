#pragma once

#include "features/scripting/console.h"
#include "features/scripting/core/native_call.h"
#include "features/scripting/source.h"
#include "vel_cpp/utils/vel_timeout.h"

#include <QObject>
#include <QScriptEngine>
#include <QScriptValue>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>

namespace script {

// The JavaScript interpreter of one script instance. Script code runs on a
// thread of its own, one call at a time, while the calling thread supervises
// it: a time limit or an abort request ends the call with a "Timeout" or
// "Aborted" error that the script cannot catch. A timeout is reported as a
// script error; a stop its owner asked for only as the info line
// "Script stopped" (the run still counts as not ok).
class engine
{
public:
    engine(QObject* api_object, const script::console& console);
    ~engine();
    engine(const engine&) = delete;
    engine& operator=(const engine&) = delete;

    // Calls the named function (after loading the program unless skip_load)
    // and blocks until it has ended. Returns its value, or an invalid value
    // when it was not called. Run from an API slot of another engine's call,
    // it also ends when that call is asked to stop (its limit or its owner),
    // and that call ends as soon as the run has.
    QScriptValue run(bool skip_load, const QString& program, const QString& function, vel::timeout limit,
                     const QScriptValueList& args = {});
    QScriptValue run(bool skip_load, const script::source& src, const QString& function, vel::timeout limit,
                     const QScriptValueList& args = {});

    // From another thread: stops a running call and waits until its run has ended.
    void abort();
    // The same; when no run is active yet, the next run ends as soon as it
    // begins, without calling anything, unless the request is forgotten
    // first. For owners whose worker may be about to start a run.
    void abort_run_or_next();
    void forget_pending_abort();
    // True while a request of abort_run_or_next waits for the run it ends.
    bool abort_is_pending();
    void wait_or_abort(vel::timeout limit);

    // abort() and abort_run_or_next() in two halves, so that an owner can ask
    // several engines to stop before it waits for any: their grace times
    // then pass together. The request does not block; the wait returns once
    // the run that was active at the request has ended (at once when none was).
    struct stop_ticket
    {
        bool was_running = false;
        std::uint64_t generation = 0;
    };
    stop_ticket request_stop(bool pending_when_idle);
    void wait_stopped(const stop_ticket& ticket);

    bool is_running() const { return running.load(); }
    bool last_run_ok() const { return last_ok.load(); }
    // Runs ended so far: tells a watcher that a run came and went between
    // two of its looks at is_running.
    std::uint64_t runs_ended();

    // Loads the source's program and tells whether the name is a function
    // afterwards. Supervised like any call, under the given limit.
    bool has_function(const script::source& src, const QString& function,
                      vel::timeout limit = vel::timeout{10000, false});

    // Evaluate on the calling thread without supervision: only for code that
    // already runs inside a call of this engine (API slots).
    bool load(const QString& program);
    bool load(const script::source& src);

    // For API slots, on the script thread: fails the current call with an
    // "Error" carrying the text (after a 100 ms pause).
    void throw_error(const QString& text);
    // For API code on the script thread, once its owner has asked it to
    // stop: ends the current call with the uncatchable "Aborted" error of a
    // stop request, reported as a stop rather than as a failure.
    void end_call_as_stopped();

    // A C++ exception must never pass from a native call (API slot, native
    // function, value conversion) into the interpreter: its compiled frames
    // cannot be unwound and the process would end. The native call fails the
    // calling script instead: it ends with the uncatchable error
    // "Internal error: " + what, and its run counts as failed. Without a
    // calling script on this thread, the text goes to the fallback console.
    // (See also fail_call_in, for code that has the call's context.)
    static void fail_native_call(const char* what, const script::console& fallback) noexcept;

    // A failure around a call rather than inside it (the owner's worker, a
    // nested run's thread): the console line "Script error: Internal error: "
    // + what, and last_run_ok false.
    void report_failure(const char* what) noexcept;

    // The engine whose call runs on the calling thread, or nullptr. An API
    // slot raises its errors there: that is a nested engine's while a
    // launched, pre-decoding or imported script calls it.
    static engine* calling();

    void set_api_property(const QString& name, const QScriptValue& value);
    // An error raised by a native function behind a script-side wrapper,
    // which the interpreter counts at the wrapper's line: reported at the
    // calling script's line instead when it ends the run uncaught.
    void place_error(const QScriptValue& error, int line);
    QScriptValue new_api_object();
    QScriptEngine& qt_engine() { return js; }
    QObject* api() const { return api_object; }
    const script::console& get_console() const { return console; }

    // What API code keeps for this interpreter (interned property names,
    // bindings of native functions): owned by the engine and destroyed
    // before the interpreter, whose values it may hold.
    class extension
    {
    public:
        virtual ~extension() = default;
        // Once at the end of each run of a function, on the run's thread,
        // however the function ended.
        virtual void run_ended() {}
    };
    void set_extension(std::unique_ptr<extension> data) { api_extension = std::move(data); }

    static constexpr std::uint32_t poll_period_ms = 50;
    static constexpr std::uint32_t abort_grace_ms = 150;
    static constexpr std::uint32_t error_pause_ms = 100;

private:
    void abort(bool pending_when_idle);
    void run_on_thread(const std::function<void()>& task);
    void supervise(vel::timeout limit, const std::function<void()>& task);
    void execute(bool skip_load, const QString& program, const QString& function,
                 const QScriptValueList& args, QScriptValue& result);
    // execute without the extension's end of run.
    void call(bool skip_load, const QString& program, const QString& function, const QScriptValueList& args,
              QScriptValue& result);
    void interrupt(const QString& text);
    void raise_interrupt();
    bool stop_pending() const;
    QScriptValue evaluate(const QString& text);
    QScriptValue call_function(const QScriptValue& function, const QScriptValueList& args);
    bool load_text(const QString& program);
    void install_packet_tables();
    bool check_exception();

    QObject* api_object;
    const script::console& console;
    QScriptEngine js;
    QScriptValue this_object;
    // See place_error.
    QScriptValue placed_error;
    int placed_line = 0;
    // The error that ended the call because a stop was asked for.
    QScriptValue stop_error;
    // Declared after js: goes before it.
    std::unique_ptr<extension> api_extension;

    std::atomic<bool> running{false};
    std::atomic<bool> last_ok{true};
    std::atomic<bool> abort_requested{false};

    // The run in progress: finished wakes abort() and wait_or_abort().
    std::mutex run_mutex;
    std::condition_variable run_changed;
    bool run_active = false;
    std::uint64_t run_generation = 0;
    // A stop that came before the run it was meant for.
    bool abort_pending = false;
    // Lives on the run's thread; the stop request is queued to it so that the
    // error is raised by that thread, between two steps of the script.
    QObject* run_context = nullptr;
    QString stop_text;
    std::atomic<bool> stop_requested{false};
    std::atomic<bool> stop_queued{false};
};

// Runs the body of a native call made by scripts (see
// engine::fail_native_call): an exception fails the calling script and the
// call answers a default value.
template <typename Body>
auto native_call(const script::console& fallback, Body&& body) -> decltype(body())
{
    using result = decltype(body());
    try {
        return body();
    } catch (const std::exception& e) {
        engine::fail_native_call(e.what(), fallback);
    } catch (...) {
        engine::fail_native_call("unknown exception", fallback);
    }
    if constexpr (!std::is_void_v<result>)
        return result{};
}

} // namespace script
