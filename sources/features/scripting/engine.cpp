#include "features/scripting/engine.h"

#include <QDebug>
#include <QFile>
#include <QScopeGuard>
#include <QScriptContext>
#include <QThread>
#include <QVector>

#include <chrono>
#include <memory>

Q_DECLARE_METATYPE(QVector<double>)

namespace script {

namespace {

constexpr auto wrap_options = QScriptEngine::ExcludeDeleteLater;

struct packet_color
{
    const char* name;
    const char* title;
    const char* content;
};

constexpr packet_color packet_colors[] = {
    {"Wrap", "#FF8C00", "#FFA500"},  {"Head", "#FF66CC", "#FF99CC"}, {"Preamble", "#fffd01", "#fcfc5d"},
    {"Data", "#33FFFF", "#99FFFF"},  {"Misc", "#CC6600", "#FF8000"}, {"Check", "#33FF66", "#66FF99"},
    {"Error", "#FF0000", "#FF8080"},
};

QString refusal_text(const QString& name)
{
    return QStringLiteral("Script file name leaves the script library folder: ") + name;
}

// The error text of a run ended by a stop request.
constexpr char aborted_text[] = "Aborted";

// Set on a run's own thread for the run's duration.
thread_local engine* running_here = nullptr;

} // namespace

engine* engine::calling()
{
    return running_here;
}

engine::engine(QObject* api, const script::console& con) : api_object(api), console(con)
{
    // Lets a queued stop request reach the run's thread while script code runs.
    js.setProcessEventsInterval(20);
    this_object = new_api_object();
    register_sequence<QVector<int>>(&js);
    register_sequence<QVector<double>>(&js);
    js.globalObject().setProperty(QStringLiteral("zelvaro"), this_object, QScriptValue::KeepExistingFlags);
    js.globalObject().setProperty(QStringLiteral("Zelvaro"), this_object, QScriptValue::KeepExistingFlags);
}

engine::~engine()
{
    abort();
}

QScriptValue engine::new_api_object()
{
    // Scripts must not be able to delete the instance they run in.
    return js.newQObject(api_object, QScriptEngine::QtOwnership, wrap_options);
}

void engine::place_error(const QScriptValue& error, int line)
{
    placed_error = error;
    placed_line = line;
}

void engine::set_api_property(const QString& name, const QScriptValue& value)
{
    js.globalObject()
        .property(QStringLiteral("Zelvaro"))
        .setProperty(name, value, QScriptValue::KeepExistingFlags);
}

void engine::install_packet_tables()
{
    QScriptValue table = new_api_object();
    for (const packet_color& color : packet_colors) {
        QScriptValue entry = new_api_object();
        entry.setProperty(QStringLiteral("Title"), QString::fromLatin1(color.title));
        entry.setProperty(QStringLiteral("Content"), QString::fromLatin1(color.content));
        table.setProperty(QString::fromLatin1(color.name), entry, QScriptValue::KeepExistingFlags);
    }
    set_api_property(QStringLiteral("PacketColors"), table);

    QScriptValue widths = new_api_object();
    widths.setProperty(QStringLiteral("Title"), 15);
    widths.setProperty(QStringLiteral("Content"), 30);
    set_api_property(QStringLiteral("PacketMaxWidth"), widths);
}

QScriptValue engine::evaluate(const QString& text)
{
    return js.evaluate(text, QString(), 1);
}

bool engine::check_exception()
{
    if (!js.hasUncaughtException())
        return true;
    if (stop_error.isValid() && js.uncaughtException().strictlyEquals(stop_error)) {
        // Asked for: nothing went wrong in the script.
        stop_error = QScriptValue();
        placed_error = QScriptValue();
        console.info(QStringLiteral("Script stopped"), -1);
        return false;
    }
    console.error(QStringLiteral("Script error: ") + js.uncaughtException().toString(), -1);
    int line = js.uncaughtExceptionLineNumber();
    if (placed_error.isValid() && js.uncaughtException().strictlyEquals(placed_error))
        line = placed_line;
    placed_error = QScriptValue();
    console.error(QStringLiteral("At line: ") + QString::number(line), -1);
    return false;
}

bool engine::load_text(const QString& program)
{
    install_packet_tables();
    if (QScriptEngine::checkSyntax(program).state() == QScriptSyntaxCheckResult::Intermediate) {
        console.error(QStringLiteral("Can't evaluate program"), -1);
        return false;
    }
    evaluate(program);
    return check_exception();
}

bool engine::load(const QString& program)
{
    return load_text(program);
}

bool engine::load(const script::source& src)
{
    if (src.refused) {
        install_packet_tables();
        console.error(refusal_text(src.name), -1);
        return false;
    }
    return load_text(read_program_text(src));
}

void engine::throw_error(const QString& text)
{
    QThread::msleep(error_pause_ms);
    js.currentContext()->throwError(text);
}

void engine::end_call_as_stopped()
{
    if (!js.isEvaluating())
        return;
    stop_error = js.currentContext()->throwError(QLatin1String(aborted_text));
    // An aborted evaluation cannot be caught by the script.
    js.abortEvaluation(stop_error);
}

QScriptValue engine::call_function(const QScriptValue& function, const QScriptValueList& args)
{
    // Calling through evaluate keeps the call abortable: the interpreter only
    // honours an abort while it evaluates.
    QScriptValue list = js.newArray(static_cast<uint>(args.size()));
    for (int i = 0; i < args.size(); ++i)
        list.setProperty(static_cast<quint32>(i), args[i]);
    QScriptContext* context = js.pushContext();
    // Popped however the call ends (setting up the scope may run out of memory).
    const auto pop = qScopeGuard([this] { js.popContext(); });
    QScriptValue scope = context->activationObject();
    scope.setProperty(QStringLiteral("__zelvaro_function"), function);
    scope.setProperty(QStringLiteral("__zelvaro_this"), this_object);
    scope.setProperty(QStringLiteral("__zelvaro_args"), list);
    return evaluate(QStringLiteral("__zelvaro_function.apply(__zelvaro_this, __zelvaro_args)"));
}

void engine::execute(bool skip_load, const QString& program, const QString& function,
                     const QScriptValueList& args, QScriptValue& result)
{
    call(skip_load, program, function, args, result);
    if (!api_extension)
        return;
    // What the call left for the API to finish goes now, whatever became of the call.
    try {
        api_extension->run_ended();
    } catch (const std::exception& e) {
        report_failure(e.what());
    } catch (...) {
        report_failure("unknown exception");
    }
}

void engine::call(bool skip_load, const QString& program, const QString& function, const QScriptValueList& args,
                  QScriptValue& result)
{
    js.clearExceptions();
    stop_error = QScriptValue();
    if (!skip_load && !load_text(program)) {
        // A program that does not load is a failed run.
        last_ok = false;
        return;
    }
    const QScriptValue value = evaluate(function);
    last_ok = check_exception();
    if (!last_ok)
        return;
    if (value.isFunction()) {
        result = call_function(value, args);
        last_ok = check_exception();
    } else {
        console.error(QStringLiteral("Can't find function (or is not a function): ") + function, -1);
        last_ok = false;
    }
}

QScriptValue engine::run(bool skip_load, const QString& program, const QString& function, vel::timeout limit,
                         const QScriptValueList& args)
{
    QScriptValue result;
    last_ok = true;
    supervise(limit, [&] { execute(skip_load, program, function, args, result); });
    return result;
}

QScriptValue engine::run(bool skip_load, const script::source& src, const QString& function,
                         vel::timeout limit, const QScriptValueList& args)
{
    if (src.refused) {
        console.error(refusal_text(src.name), -1);
        last_ok = false;
        return QScriptValue();
    }
    return run(skip_load, read_program_text(src), function, limit, args);
}

bool engine::has_function(const script::source& src, const QString& function, vel::timeout limit)
{
    bool found = false;
    supervise(limit, [&] {
        js.clearExceptions();
        load(src);
        if (stop_requested)
            return;
        found = evaluate(function).isFunction();
        js.clearExceptions();
    });
    return found;
}

std::uint64_t engine::runs_ended()
{
    std::lock_guard<std::mutex> lock(run_mutex);
    return run_generation;
}

void engine::supervise(vel::timeout limit, const std::function<void()>& task)
{
    // A run started from inside a call of another engine (an imported page,
    // from an API slot): that call waits here, in a native call its own stop
    // cannot reach, so its stop ends this run as well.
    engine* const outer = running_here != this ? running_here : nullptr;
    if (outer != nullptr && outer->stop_requested) {
        // Asked to stop before this run began: nothing of it runs.
        last_ok = false;
        outer->raise_interrupt();
        return;
    }
    {
        std::unique_lock<std::mutex> lock(run_mutex);
        // The interpreter serves one thread at a time: a call from another
        // thread (a page drawn while the decoder restarts for new data) waits
        // for the run in progress to end. A call from the run's own thread
        // cannot wait for itself.
        if (running_here != this)
            run_changed.wait(lock, [this] { return !run_active; });
        if (abort_pending) {
            // Stopped before it began: nothing of the script runs.
            abort_pending = false;
            last_ok = false;
            return;
        }
        // Cleared before the run counts as running, so an abort that comes
        // right after the start is never lost.
        abort_requested = false;
        stop_requested = false;
        stop_queued = false;
        stop_text.clear();
        running = true;
        run_active = true;
    }

    std::unique_ptr<QThread> thread;
    try {
        thread.reset(QThread::create([this, &task] { run_on_thread(task); }));
        thread->start();
    } catch (...) {
        // QThread::create allocates; nothing of the run has begun then.
        thread.reset();
    }
    // A thread the system refused is neither running nor finished.
    if (!thread || (!thread->isRunning() && !thread->isFinished())) {
        thread.reset();
        report_failure("the script thread could not be started");
        {
            std::lock_guard<std::mutex> lock(run_mutex);
            running = false;
            run_active = false;
            ++run_generation;
        }
        run_changed.notify_all();
        return;
    }

    const auto ended_within = [this](std::uint32_t ms) {
        std::unique_lock<std::mutex> lock(run_mutex);
        return run_changed.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !running.load(); });
    };

    try {
        std::uint32_t remaining_ms = limit.milliseconds;
        std::uint32_t aborted_for_ms = 0;
        QString reason;
        bool outer_stopped = false;
        while (reason.isEmpty() && !ended_within(poll_period_ms)) {
            if (outer != nullptr && outer->stop_requested) {
                outer_stopped = true;
                reason = QLatin1String(aborted_text);
                break;
            }
            if (!limit.infinite) {
                if (remaining_ms < poll_period_ms) {
                    remaining_ms = 0;
                } else {
                    remaining_ms -= poll_period_ms;
                }
                if (remaining_ms == 0)
                    reason = QStringLiteral("Timeout");
            }
            if (reason.isEmpty() && abort_requested) {
                aborted_for_ms += poll_period_ms;
                if (aborted_for_ms > abort_grace_ms)
                    reason = QLatin1String(aborted_text);
            }
        }
        // The outer call has had its pause already.
        if (!reason.isEmpty() && (outer_stopped || !ended_within(error_pause_ms))) {
            // Repeated until the script has ended: a request that reaches the
            // thread between two evaluations is dropped there.
            do {
                interrupt(reason);
            } while (!ended_within(poll_period_ms));
        }
    } catch (...) {
        // The supervision failed (out of memory): the thread must still be
        // joined before it goes, so the run waits for the script instead.
        report_failure("the script call could not be supervised");
    }

    thread->wait();
    thread.reset();
    {
        std::lock_guard<std::mutex> lock(run_mutex);
        running = false;
        run_active = false;
        ++run_generation;
    }
    run_changed.notify_all();
    // Back in the outer call, which evaluates on this thread: a stop that
    // came while it waited here ends it now, not once its script runs on.
    if (outer != nullptr && outer->stop_requested)
        outer->raise_interrupt();
}

void engine::run_on_thread(const std::function<void()>& task)
{
    // Nothing may leave the thread: an exception of a native call (out of
    // memory, a failed system call, a bad index) fails the run instead.
    try {
        // Lives on the run's thread; the stop request is queued to it.
        QObject context;
        const auto unbind = qScopeGuard([this] {
            running_here = nullptr;
            std::lock_guard<std::mutex> lock(run_mutex);
            run_context = nullptr;
        });
        {
            std::lock_guard<std::mutex> lock(run_mutex);
            run_context = &context;
        }
        running_here = this;
        task();
    } catch (const std::exception& e) {
        report_failure(e.what());
    } catch (...) {
        report_failure("unknown exception");
    }
    {
        std::lock_guard<std::mutex> lock(run_mutex);
        running = false;
    }
    run_changed.notify_all();
}

void engine::report_failure(const char* what) noexcept
{
    last_ok = false;
    try {
        const QString text = internal_error_text(what);
        qWarning() << "Script call failed:" << text;
        console.error(QStringLiteral("Script error: ") + text, -1);
    } catch (...) {
        // Out of memory even for the message: the failed run must do.
    }
}

void engine::fail_native_call(const char* what, const script::console& fallback) noexcept
{
    if (engine* caller = calling()) {
        if (caller->js.isEvaluating()) {
            fail_call_in(caller->js.currentContext(), what);
            return;
        }
    }
    try {
        fallback.error(internal_error_text(what), -1);
    } catch (...) {
        // Nothing more can be done without memory.
    }
}

void engine::interrupt(const QString& text)
{
    std::lock_guard<std::mutex> lock(run_mutex);
    stop_text = text;
    stop_requested = true;
    if (run_context != nullptr && !stop_queued.exchange(true))
        QMetaObject::invokeMethod(
            run_context, [this] { raise_interrupt(); }, Qt::QueuedConnection);
}

void engine::raise_interrupt()
{
    stop_queued = false;
    // Never raise into an idle interpreter: the next call would fail for it.
    if (!js.isEvaluating())
        return;
    QString text;
    {
        std::lock_guard<std::mutex> lock(run_mutex);
        text = stop_text;
    }
    if (text == QLatin1String(aborted_text)) {
        end_call_as_stopped();
        return;
    }
    // An aborted evaluation cannot be caught by the script.
    js.abortEvaluation(js.currentContext()->throwError(text));
}

void engine::abort()
{
    abort(false);
}

void engine::abort_run_or_next()
{
    abort(true);
}

void engine::forget_pending_abort()
{
    std::lock_guard<std::mutex> lock(run_mutex);
    abort_pending = false;
}

bool engine::abort_is_pending()
{
    std::lock_guard<std::mutex> lock(run_mutex);
    return abort_pending;
}

void engine::abort(bool pending_when_idle)
{
    wait_stopped(request_stop(pending_when_idle));
}

engine::stop_ticket engine::request_stop(bool pending_when_idle)
{
    std::lock_guard<std::mutex> lock(run_mutex);
    if (!run_active) {
        // A plain abort would be lost here when a run is about to begin.
        if (pending_when_idle)
            abort_pending = true;
        return stop_ticket{};
    }
    abort_requested = true;
    return stop_ticket{true, run_generation};
}

void engine::wait_stopped(const stop_ticket& ticket)
{
    if (!ticket.was_running)
        return;
    std::unique_lock<std::mutex> lock(run_mutex);
    run_changed.wait(lock, [&] { return run_generation != ticket.generation; });
}

void engine::wait_or_abort(vel::timeout limit)
{
    {
        std::unique_lock<std::mutex> lock(run_mutex);
        if (!run_active)
            return;
        const std::uint64_t generation = run_generation;
        const auto done = [&] { return run_generation != generation; };
        if (limit.infinite) {
            run_changed.wait(lock, done);
            return;
        }
        if (run_changed.wait_for(lock, std::chrono::milliseconds(limit.milliseconds), done))
            return;
    }
    abort();
}

} // namespace script
