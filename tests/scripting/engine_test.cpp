/*
 * Runs short programs through script::engine and checks the returned value, last_run_ok and the
 * lines that reach the console. The engine loads a program, calls one of its functions with the
 * API object as this, and ends the run on an error, a time limit or a stop from another thread.
 * Within a test, the fixture's engine, API object and console are shared by the runs, so script
 * globals, call counts and logged lines carry over unless they are reset. Tests with two threads
 * wait for a sign from the run, such as api.calls or is_running, before they act.
 */
#include "features/scripting/engine.h"
#include "script_test_support.h"
#include "test_api.h"

#include "common/wait_until.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using script_test::console_log;

namespace {

// The flag makes this endless, not the zero; limit_ms passes false along with its count. A run
// with this limit has to end by itself or be stopped.
const vel::timeout no_limit{0, true};

vel::timeout limit_ms(std::uint32_t ms)
{
    return vel::timeout{ms, false};
}

// For runs that must end by themselves.
const vel::timeout ample = limit_ms(test_wait::generous_ms);

class EngineTest : public script_test::library_folder_fixture
{
protected:
    // The order of these members matters: the console takes a callback from log, and the engine
    // takes both the address of api and the console. Members are destroyed in reverse order, so
    // the engine goes while the others still exist.
    console_log log;
    script::console console{script::kind::decoder, log.callback()};
    test_api api;
    script::engine engine{&api, console};
};

TEST_F(EngineTest, CallsFunctionWithApiAsThisAndReturnsItsValue)
{
    // The name twice is looked up on this, so 42 from the argument 21 shows both that the API
    // object is the receiver and that the argument arrived.
    const QScriptValue result =
        engine.run(false, QStringLiteral("function f(x) { return this.twice(x) + 0; }"), QStringLiteral("f"),
                   ample, {QScriptValue(21)});
    EXPECT_EQ(result.toInt32(), 42);
    EXPECT_TRUE(engine.last_run_ok());
    EXPECT_FALSE(engine.is_running());
    EXPECT_TRUE(log.all().empty());
}

TEST_F(EngineTest, PublishesApiUnderBothNamesWithPacketTables)
{
    // Six values are joined into one string, so a single comparison covers them: the identity of
    // the two names, two colours, two widths and a slot call, where twice(4) gives the 8.
    const QString program = QStringLiteral(
        "function f() { return [Zelvaro === zelvaro, Zelvaro.PacketColors.Wrap.Title,"
        " zelvaro.PacketColors.Error.Content, Zelvaro.PacketMaxWidth.Title, Zelvaro.PacketMaxWidth.Content,"
        " Zelvaro.twice(4)].join(','); }");
    EXPECT_EQ(engine.run(false, program, QStringLiteral("f"), ample).toString(),
              QStringLiteral("true,#FF8C00,#FF8080,15,30,8"));
}

TEST_F(EngineTest, ExchangesNumberArraysWithSlots)
{
    // Calling join on the result works only if the slot's return value comes back as a script
    // array, so the conversion is checked in both directions.
    const QString program = QStringLiteral("function f() { return Zelvaro.reversed([1, 2, 3]).join(' '); }");
    EXPECT_EQ(engine.run(false, program, QStringLiteral("f"), ample).toString(), QStringLiteral("3 2 1"));
}

TEST_F(EngineTest, GlobalsSurviveBetweenRunsWithoutReload)
{
    // This run leaves n at 1. The next one passes true, which skips loading, so its empty program
    // does no harm: f is still defined and raises n to 2.
    engine.run(false, QStringLiteral("var n = 0; function f() { return ++n; }"), QStringLiteral("f"), ample);
    EXPECT_EQ(engine.run(true, QString(), QStringLiteral("f"), ample).toInt32(), 2);
    // Loading again runs the top level again.
    EXPECT_EQ(engine
                  .run(false, QStringLiteral("var n = 10; function f() { return ++n; }"), QStringLiteral("f"),
                       ample)
                  .toInt32(),
              11);
}

// A program, the function to call in it, and the console lines expected in order. The line number
// is a message of its own, so most failures give two entries.
struct failing_run
{
    const char* program;
    const char* function;
    QStringList expected_lines;
};

TEST_F(EngineTest, FailedLoadsAndCallsReachTheConsoleAndFailTheRun)
{
    // The rows fail at different stages: parsing, an unfinished program, a name that is no
    // function, an unknown name, and an exception inside the call. The function name is evaluated
    // as an expression, which is why an unknown one gives a ReferenceError while a number gives
    // the "Can't find function" line.
    const failing_run cases[] = {
        {"var called = 1;\nfunction f() { return 1; }\nvar x = );",
         "f",
         {QStringLiteral("Script error: SyntaxError: Parse error"), QStringLiteral("At line: 3")}},
        {"function f() { return 1;", "f", {QStringLiteral("Can't evaluate program")}},
        {"var f = 5;", "f", {QStringLiteral("Can't find function (or is not a function): f")}},
        {"function g() {}",
         "nowhere",
         {QStringLiteral("Script error: ReferenceError: Can't find variable: nowhere"),
          QStringLiteral("At line: 1")}},
        {"function f() {\n  throw new Error('broken');\n}",
         "f",
         {QStringLiteral("Script error: Error: broken"), QStringLiteral("At line: 2")}},
    };
    for (const failing_run& c : cases) {
        // The console is shared by the rows; without this, lines of earlier rows would be compared
        // too.
        log.clear();
        const QScriptValue result =
            engine.run(false, QString::fromLatin1(c.program), QString::fromLatin1(c.function), ample);
        EXPECT_FALSE(engine.last_run_ok()) << c.program;
        EXPECT_EQ(log.messages(), c.expected_lines) << c.program;
        for (const auto& line : log.all()) {
            EXPECT_EQ(line.level, script::console::level_error);
            EXPECT_EQ(line.sample, -1);
        }
        // Only the row with the parse error fixes what run returns, an invalid value. For the
        // other rows the flag and the console lines are what counts.
        if (QString::fromLatin1(c.program).startsWith(QStringLiteral("var called"))) {
            EXPECT_FALSE(result.isValid());
        }
    }
}

TEST_F(EngineTest, EndlessLoopEndsWithTimeoutError)
{
    engine.run(false, QStringLiteral("function f() {\n  while (true) {}\n}"), QStringLiteral("f"),
               limit_ms(100));
    EXPECT_FALSE(engine.last_run_ok());
    // An assertion that ends the test, since at() below must not be called with an index past the
    // end.
    ASSERT_EQ(log.messages().size(), 2);
    EXPECT_EQ(log.messages().at(0), QStringLiteral("Script error: Error: Timeout"));
    // Only the start is compared, so the test does not depend on the line at which the limit
    // interrupts the loop.
    EXPECT_TRUE(log.messages().at(1).startsWith(QStringLiteral("At line: ")));
}

TEST_F(EngineTest, ScriptCannotSwallowItsTimeout)
{
    // The inner loop runs inside a try, within an outer loop. A timeout raised as an ordinary
    // exception would be caught, counted, and followed by the next endless loop.
    const QString program =
        QStringLiteral("var caught = 0;\n"
                       "function f() { while (true) { try { while (true) {} } catch (e) { caught++; } } }");
    // A script that swallowed the timeout would never end.
    engine.run(false, program, QStringLiteral("f"), limit_ms(100));
    EXPECT_FALSE(engine.last_run_ok());
    EXPECT_EQ(log.messages().value(0), QStringLiteral("Script error: Error: Timeout"));
    // The engine stays usable and the error was never seen by the script.
    EXPECT_EQ(engine.run(true, QString(), QStringLiteral("(function() { return caught; })"), ample).toInt32(),
              0);
    EXPECT_TRUE(engine.last_run_ok());
}

TEST_F(EngineTest, TimeoutDuringLoadOfTheProgramEndsTheRun)
{
    // The loop is at the top level, so f is never reached: the limit has to cover loading the
    // program as well as the call.
    engine.run(false, QStringLiteral("while (true) {}\nfunction f() { return 1; }"), QStringLiteral("f"),
               limit_ms(100));
    EXPECT_FALSE(engine.last_run_ok());
    EXPECT_EQ(log.messages().value(0), QStringLiteral("Script error: Error: Timeout"));
}

TEST_F(EngineTest, AbortFromAnotherThreadStopsEndlessScript)
{
    std::atomic<bool> abort_returned{false};
    std::thread stopper([&] {
        // The script is in its loop.
        EXPECT_TRUE(test_wait::until([&] { return api.calls > 0; }));
        // Called only once the script has reached its slot call, so this stop meets a run that is
        // truly under way, not one that is still starting.
        engine.abort();
        // abort() waits until the run has ended.
        EXPECT_FALSE(engine.is_running());
        // Set after abort() has come back, so a true value after the join shows that the stopping
        // thread was released as well.
        abort_returned = true;
    });
    // twice(1) raises api.calls just before the loop, which is the sign the other thread waits
    // for. There is no time limit, so nothing but the abort can end this run.
    engine.run(false, QStringLiteral("function f() { Zelvaro.twice(1); for (;;) {} }"), QStringLiteral("f"),
               no_limit);
    stopper.join();
    EXPECT_TRUE(abort_returned);
    EXPECT_FALSE(engine.last_run_ok());
    // Asked for, so not a script error: one info line, no line number.
    const std::vector<script_test::console_line> lines = log.all();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].message, QStringLiteral("Script stopped"));
    EXPECT_EQ(lines[0].level, script::console::level_info);
    // The next run is not taken for a stopped one.
    engine.run(true, QString(), QStringLiteral("(function() { throw new Error('own'); })"), ample);
    // Index 0 still holds "Script stopped" from the first run, so the new error is at index 1.
    // value() gives an empty string if the line is missing, and the comparison then fails without
    // an index error.
    EXPECT_EQ(log.messages().value(1), QStringLiteral("Script error: Error: own"));
}

// A run started from an API slot (an imported page) keeps its caller
// waiting in a native call, where the caller's own stop cannot reach: the
// caller's time limit or its owner's stop ends the run it waits for, however
// long that one may go on, and then the caller, which goes no further.
TEST_F(EngineTest, AStopOfTheCallingRunEndsTheRunItWaitsFor)
{
    // One way of ending the outer run: by its own limit, or, with owner_stops set, by a request
    // from the test thread. caller_end is the line the outer run logs for it.
    struct row
    {
        const char* name;
        vel::timeout caller_limit;
        bool owner_stops;
        QString caller_end;
    };
    const row rows[] = {
        {"the caller's time limit", limit_ms(200), false, QStringLiteral("Script error: Error: Timeout")},
        {"the owner's stop", no_limit, true, QStringLiteral("Script stopped")},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        log.clear();
        // Both engines work on the same API object and count there, so the counter has to start at
        // 0 in each round.
        api.calls = 0;
        // This engine shares the console too, so the lines of both runs land in one log in the
        // order in which the runs end.
        script::engine inner{&api, console};
        // The inner run has no limit of its own. It ends only if the stop of the outer run is
        // passed on to it.
        api.nested_call = [&inner] {
            inner.run(false, QStringLiteral("function g() { Zelvaro.twice(1); for (;;) {} }"),
                      QStringLiteral("g"), no_limit);
        };
        std::atomic<bool> ended{false};
        // The outer run blocks its thread inside call_nested, so it gets a thread of its own and
        // the test thread stays free to watch and to send the stop.
        std::thread caller([&] {
            engine.run(false, QStringLiteral("function f() { Zelvaro.call_nested(); Zelvaro.twice(2); }"),
                       QStringLiteral("f"), r.caller_limit);
            ended = true;
        });
        // A count above 0 can only come from twice(1) in the inner script here, as the outer
        // twice(2) follows the nested call. So the inner run is active when the stop is sent.
        EXPECT_TRUE(test_wait::until([&] { return api.calls > 0; }));
        if (r.owner_stops)
            engine.request_stop(false);
        const bool caller_ended = test_wait::until([&] { return ended.load(); });
        EXPECT_TRUE(caller_ended) << "the caller still waits for the run it started";
        // If the stop did not get through, the inner run is ended by hand; otherwise the join
        // below would wait for good instead of letting the test report its failure.
        if (!caller_ended)
            inner.abort();
        caller.join();
        // The function holds a reference to inner, which is destroyed at the end of this round.
        api.nested_call = nullptr;
        EXPECT_FALSE(inner.last_run_ok());
        EXPECT_FALSE(engine.last_run_ok());
        const QStringList lines = log.messages();
        // The inner run ends first, and as a stopped one even when it was the outer run's time
        // limit that ran out. The outer run's own ending therefore comes second.
        EXPECT_EQ(lines.value(0), QStringLiteral("Script stopped"));
        EXPECT_EQ(lines.value(1), r.caller_end);
        EXPECT_EQ(api.calls, 1) << "the caller went on after the run it waited for";
    }
}

TEST_F(EngineTest, AbortRightAfterTheStartIsNotLost)
{
    for (int round = 0; round < 3; ++round) {
        std::thread stopper([&] {
            // This waits for is_running and not for a slot call, so that the abort can arrive
            // before the script has executed anything.
            while (!engine.is_running())
                std::this_thread::yield();
            engine.abort();
        });
        // A lost abort would leave the endless run running for good.
        engine.run(false, QStringLiteral("function f() { for (;;) {} }"), QStringLiteral("f"), no_limit);
        stopper.join();
        EXPECT_FALSE(engine.last_run_ok()) << round;
    }
}

TEST_F(EngineTest, AbortAndWaitWhileIdleReturnAtOnce)
{
    // Both would wait for good if they waited for a run.
    engine.abort();
    engine.wait_or_abort(no_limit);
    EXPECT_FALSE(engine.is_running());
}

// A stop meant for a run that has not begun yet ends that run as it begins;
// the plain abort and a forgotten request leave the next run alone.
TEST_F(EngineTest, AbortBeforeTheRunBeginsEndsThatRunOnly)
{
    // The script logs "began" before it loops. The empty log below thus shows that f never
    // started, and that a run ended in this way adds no "Script stopped" line either.
    const QString endless = QStringLiteral("function f() { Zelvaro.console_info_msg('began'); for (;;) {} }");
    engine.abort_run_or_next();
    EXPECT_FALSE(engine.run(false, endless, QStringLiteral("f"), ample).isValid());
    EXPECT_FALSE(engine.last_run_ok());
    EXPECT_TRUE(log.all().empty());

    const QString answer = QStringLiteral("function f() { return 42; }");
    // The request was used up by the run before, so this one goes through normally.
    EXPECT_EQ(engine.run(false, answer, QStringLiteral("f"), ample).toInt32(), 42);
    engine.abort();
    EXPECT_EQ(engine.run(false, answer, QStringLiteral("f"), ample).toInt32(), 42);
    engine.abort_run_or_next();
    engine.forget_pending_abort();
    EXPECT_EQ(engine.run(false, answer, QStringLiteral("f"), ample).toInt32(), 42);
    EXPECT_TRUE(engine.last_run_ok());
    EXPECT_TRUE(log.all().empty());
}

TEST_F(EngineTest, WaitOrAbortLetsAShortRunFinish)
{
    QScriptValue result;
    std::thread runner([&] {
        // The 200 ms leave the main thread time to enter wait_or_abort while the run is active.
        // The returned 7 shows that the script got past its sleep and was not cut off.
        result = engine.run(false, QStringLiteral("function f() { Zelvaro.sleep_ms(200); return 7; }"),
                            QStringLiteral("f"), no_limit);
    });
    // On an idle engine wait_or_abort returns at once, so the test would prove nothing if it did
    // not wait for the start.
    while (!engine.is_running())
        std::this_thread::yield();
    engine.wait_or_abort(ample);
    // result is written by the runner thread, so it may be read only after the join.
    runner.join();
    EXPECT_EQ(result.toInt32(), 7);
    EXPECT_TRUE(engine.last_run_ok());
    EXPECT_TRUE(log.all().empty());
}

// One interpreter never runs on two threads at once: a page drawn while the
// decoder restarts for new data used to crash inside the interpreter.
TEST_F(EngineTest, CallsFromTwoThreadsRunOneAfterTheOther)
{
    const QString program = QStringLiteral("function f(x) { Zelvaro.occupy(20); return x; }");
    // Makes five runs with consecutive arguments, so first = 100 gives 100 to 104. Since f returns
    // its argument, a result handed to the wrong thread would show up in the lists.
    const auto calls = [&](int first, std::vector<int>& results) {
        for (int i = first; i < first + 5; ++i)
            results.push_back(engine.run(false, program, QStringLiteral("f"), ample, {QScriptValue(i)}).toInt32());
    };
    std::vector<int> theirs;
    std::vector<int> ours;
    std::thread other([&] { calls(100, theirs); });
    calls(0, ours);
    other.join();
    // A peak of 1 means that the two threads' calls were never inside the slot at the same moment.
    EXPECT_EQ(api.most_inside.load(), 1);
    EXPECT_EQ(ours, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(theirs, (std::vector<int>{100, 101, 102, 103, 104}));
    EXPECT_FALSE(engine.is_running());
}

TEST_F(EngineTest, ScriptCannotDeleteItsApiObject)
{
    // deleteLater is a slot of QObject, so without special care a script could call it on the API
    // object.
    engine.run(false, QStringLiteral("function f() { Zelvaro.deleteLater(); }"), QStringLiteral("f"), ample);
    // No event loop runs here, so a deletion that had been posted would stay pending unnoticed.
    // Delivering such events by hand makes it take effect before the checks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(engine.last_run_ok());
    EXPECT_TRUE(log.messages().value(0).startsWith(QStringLiteral("Script error: TypeError")));
    EXPECT_EQ(api.twice(1), 2);
}

TEST_F(EngineTest, RunsFunctionsOfLibraryFiles)
{
    write_script(QStringLiteral("gui.js"), "function on_draw_gui_decoder(page) { return page + 1; }\n");
    const script::source src = script::library_source(QStringLiteral("gui.js"));
    EXPECT_TRUE(engine.has_function(src, QStringLiteral("on_draw_gui_decoder")));
    EXPECT_FALSE(engine.has_function(src, QStringLiteral("on_eval_gui_decoder")));
    EXPECT_EQ(
        engine.run(false, src, QStringLiteral("on_draw_gui_decoder"), ample, {QScriptValue(2)}).toInt32(), 3);
    // Asking for a function that is not there is answered with false and logs nothing; it does not
    // count as a script error.
    EXPECT_TRUE(log.all().empty());
}

TEST_F(EngineTest, MissingFileFailsAsSyntaxError)
{
    // The name stays within the library, so the source is not refused. The failure appears when
    // has_function loads it, and the load error is logged.
    const script::source src = script::library_source(QStringLiteral("absent.js"));
    EXPECT_FALSE(engine.has_function(src, QStringLiteral("on_draw_gui_decoder")));
    ASSERT_EQ(log.messages().size(), 2);
    EXPECT_TRUE(log.messages().at(0).startsWith(QStringLiteral("Script error: SyntaxError")));
}

TEST_F(EngineTest, HasFunctionIsBoundedByItsLimit)
{
    // has_function runs the top level of the file to learn what it defines. The loop comes before
    // the function, so the limit has to end the load, and the answer is false although the text
    // contains the name.
    write_script(QStringLiteral("hang.js"), "while (true) {}\nfunction on_draw_gui_decoder() {}\n");
    EXPECT_FALSE(engine.has_function(script::library_source(QStringLiteral("hang.js")),
                                     QStringLiteral("on_draw_gui_decoder"), limit_ms(100)));
    EXPECT_EQ(log.messages().value(0), QStringLiteral("Script error: Error: Timeout"));
}

TEST_F(EngineTest, NamesOutsideTheLibraryAreRefused)
{
    write_script(QStringLiteral("inside.js"), "function f() { return 1; }\n");
    // The second name goes down one level and up two. The last is the full path of a file that
    // does exist in the library, and it is refused all the same: names have to be relative.
    const QStringList refused = {QStringLiteral("../inside.js"), QStringLiteral("sub/../../x.js"),
                                 folder + QStringLiteral("inside.js")};
    for (const QString& name : refused) {
        log.clear();
        const script::source src = script::library_source(name);
        EXPECT_TRUE(src.refused) << name.toStdString();
        EXPECT_FALSE(engine.run(false, src, QStringLiteral("f"), ample).isValid());
        EXPECT_FALSE(engine.last_run_ok());
        // A refusal gives a single line, without the line number that follows a script error.
        ASSERT_EQ(log.messages().size(), 1);
        EXPECT_TRUE(log.messages().at(0).contains(QStringLiteral("leaves the script library folder")));
    }
    // This name goes down and up again and ends inside the folder. What counts is where the path
    // leads, not whether it contains dots.
    EXPECT_FALSE(script::library_source(QStringLiteral("sub/../inside.js")).refused);
}

// A sparse array states a length it never filled: converting it for a slot
// would allocate for every element it claims.
TEST_F(EngineTest, OverlongArraysAreRefusedBeforeTheSlotRuns)
{
    // The script catches the error itself and returns it as text. This shows that the refusal is
    // an ordinary exception a script can handle, and it is why the log stays empty.
    const QString program = QStringLiteral(
        "function f(length) {\n"
        "  var a = [1, 2]; a.length = length;\n"
        "  try { return 'counted ' + Zelvaro.count(a); } catch (e) { return e.name + ': ' + e.message; }\n"
        "}");
    // 4000000000 is still a valid array length, as it fits in 32 bits, but it is above the bound
    // of 16777215 elements.
    EXPECT_EQ(engine.run(false, program, QStringLiteral("f"), limit_ms(5000), {QScriptValue(4000000000.0)})
                  .toString(),
              QStringLiteral("RangeError: Array too long: 4000000000 elements (at most 16777215)"));
    // The refusal comes before the slot is entered, so nothing has been counted.
    EXPECT_EQ(api.calls.load(), 0);
    // Two elements are filled and the length says 5. Below the bound, gaps are accepted and the
    // stated length is what the slot sees.
    EXPECT_EQ(engine.run(false, program, QStringLiteral("f"), limit_ms(5000), {QScriptValue(5)}).toString(),
              QStringLiteral("counted 5"));
    EXPECT_TRUE(log.all().empty());
}

} // namespace
