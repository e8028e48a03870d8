#pragma once

#include "features/scripting/console.h"
#include "features/scripting/source.h"
#include "vel_cpp/utils/vel_timeout.h"

#include <QObject>
#include <QScriptEngine>
#include <QScriptValue>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace script {

// The JavaScript interpreter of one script instance. Script code runs on a
// thread of its own, one call at a time, while the calling thread supervises
// it: a time limit or an abort request ends the call with a "Timeout" or
// "Aborted" error that the script cannot catch.
class engine
{
public:
    engine(QObject* api_object, const script::console& console);
    ~engine();
    engine(const engine&) = delete;
    engine& operator=(const engine&) = delete;

    // Calls the named function (after loading the program unless skip_load)
    // and blocks until it has ended. Returns its value, or an invalid value
    // when it was not called.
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

    bool is_running() const { return running.load(); }
    bool last_run_ok() const { return last_ok.load(); }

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

    // The engine whose call runs on the calling thread, or nullptr. An API
    // slot raises its errors there: that is a nested engine's while a
    // launched, pre-decoding or imported script calls it.
    static engine* calling();

    void set_api_property(const QString& name, const QScriptValue& value);
    QScriptValue new_api_object();
    QScriptEngine& qt_engine() { return js; }
    QObject* api() const { return api_object; }
    const script::console& get_console() const { return console; }

    static constexpr std::uint32_t poll_period_ms = 50;
    static constexpr std::uint32_t abort_grace_ms = 150;
    static constexpr std::uint32_t error_pause_ms = 100;

private:
    void abort(bool pending_when_idle);
    void supervise(const QString& label, vel::timeout limit, const std::function<void()>& task);
    void execute(bool skip_load, const QString& program, const QString& function,
                 const QScriptValueList& args, QScriptValue& result);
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

} // namespace script
