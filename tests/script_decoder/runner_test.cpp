#include "decoder_fixture.h"

#include "common/log_capture.h"
#include "common/script_gate.h"

#include <QScopeGuard>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace {

using decoder_test::wait_until;

// Each call of the script is logged as "call false" or "call true".
const QByteArray logging_script = R"(
function on_decode_signals(resume) {
    Zelvaro.console_info_msg('call ' + resume);
    if (!resume) {
        Zelvaro.dec_item_new(0, 0, 1);
        Zelvaro.dec_item_end();
    }
}
)";

const QByteArray spinning_script = R"(
function on_decode_signals(resume) {
    Zelvaro.console_info_msg('spinning');
    for (;;) {}
}
)";

// Writes 300 hex bytes, says so, then keeps running: without looking at
// anything while it spins, or asking now and then whether to stop.
const QByteArray writing_then_spinning_script = R"(
function on_decode_signals(resume) {
    for (var i = 0; i < 300; i++)
        Zelvaro.hex_view_add_byte(0, i, i, i);
    Zelvaro.console_info_msg('written');
    for (;;) {}
}
)";

const QByteArray writing_then_polling_script = R"(
function on_decode_signals(resume) {
    for (var i = 0; i < 300; i++)
        Zelvaro.hex_view_add_byte(0, i, i, i);
    while (!Zelvaro.abort_is_requested()) {}
}
)";

class RunnerTest : public decoder_test::decoder_fixture
{
protected:
    void SetUp() override
    {
        decoder_fixture::SetUp();
        write_script(QStringLiteral("log.js"), logging_script);
        write_script(QStringLiteral("spin.js"), spinning_script);
        write_script(QStringLiteral("write_spin.js"), writing_then_spinning_script);
        write_script(QStringLiteral("write_poll.js"), writing_then_polling_script);
    }

    static QString status_line(script::status s)
    {
        return QStringLiteral("status ") + QString::number(static_cast<int>(s));
    }

    // Makes the decoder; its status changes go into the console log, in
    // order with the script's lines (both come from the worker thread).
    // A console of the test's own takes the script's lines instead.
    void make(const QString& file_name, script::console::append_callback console = {})
    {
        dec = console ? make_decoder(file_name, vacs, std::move(console)) : make_decoder(file_name);
        QObject::connect(dec.get(), &script::base::status_changed,
                         [append = log.callback()](script::status s) { append(status_line(s), {}, -1, 0); });
    }

    // Appends one more pulse to channel 0, after everything before, in one
    // batch: the watcher reports it at once, never half of it.
    void add_data()
    {
        trs::store* store = transitions.get_channel_store(0).transitions;
        const auto at = static_cast<std::uint64_t>(store->get_last_sample() + 10);
        const trs::transition pulse[] = {{at, 1}, {at + 5, 0}};
        store->add_batch(pulse, 2);
    }

    // Adds data every few milliseconds until the condition holds. The
    // decoder's waiter thread may begin waiting after a first arrival was
    // reported and miss it; it hears a later one.
    bool keep_adding_data_until(const std::function<bool()>& condition)
    {
        std::atomic<bool> arriving{true};
        std::thread writer([&] {
            while (arriving) {
                add_data();
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        const bool held = wait_until(condition);
        arriving = false;
        writer.join();
        return held;
    }

    QStringList calls() const
    {
        QStringList list;
        for (const QString& message : log.messages()) {
            if (message.startsWith(QStringLiteral("call ")))
                list << message;
        }
        return list;
    }

    // The run that made the last call has ended: the worker went back to
    // idle after that call.
    bool run_over() const
    {
        const QStringList lines = log.messages();
        int last_call = -1;
        for (int i = 0; i < lines.size(); ++i) {
            if (lines.at(i).startsWith(QStringLiteral("call ")))
                last_call = i;
        }
        return last_call >= 0 && lines.indexOf(status_line(script::status::idle), last_call) > last_call &&
               dec->get_status() == script::status::idle;
    }
};

TEST_F(RunnerTest, NewDataStartsARunThatEndsAfterTwoQuietWaits)
{
    make(QStringLiteral("log.js"));
    ASSERT_TRUE(keep_adding_data_until([this] { return !calls().isEmpty(); }));
    ASSERT_TRUE(wait_until([this] { return run_over(); }));
    QStringList list = calls();
    EXPECT_EQ(list.count(QStringLiteral("call false")), 1);
    EXPECT_EQ(list.first(), QStringLiteral("call false"));
    EXPECT_EQ(list.count(QStringLiteral("call true")), list.size() - 1);
    EXPECT_EQ(stored_items().size(), 1U);
    EXPECT_EQ(dec->get_item_channels(), std::vector<std::uint8_t>{0});

    // The waiter is waiting now. One arrival: the first call, a quiet wait,
    // the resumed call, a second quiet wait and the end; the new run first
    // clears the old results, and the channels of its items are listed anew.
    log.clear();
    add_data();
    ASSERT_TRUE(wait_until([this] { return run_over(); }));
    EXPECT_EQ(calls(), QStringList({QStringLiteral("call false"), QStringLiteral("call true")}));
    EXPECT_EQ(stored_items().size(), 1U);
    EXPECT_EQ(dec->get_item_channels(), std::vector<std::uint8_t>{0});
}

// A decoder is called about every tenth of a second while data arrive: its
// calls, restarts and runs write nothing to the program's log.
TEST_F(RunnerTest, CallsAndRestartsWriteNothingToTheLog)
{
    make(QStringLiteral("log.js"));
    LogCapture captured;
    ASSERT_TRUE(keep_adding_data_until([this] { return calls().size() >= 4; }));
    ASSERT_TRUE(wait_until([this] { return run_over(); }));
    add_data();
    ASSERT_TRUE(
        wait_until([this] { return calls().count(QStringLiteral("call false")) == 2 && run_over(); }));
    EXPECT_EQ(captured.lines(), QStringList());
}

// A configuration window runs the script's pages on the decoder's engine:
// while it holds the decoder, arriving data waits; released, it is decoded.
TEST_F(RunnerTest, HeldDecoderLetsDataWaitUntilReleased)
{
    make(QStringLiteral("log.js"));
    dec->hold_restarts(true);
    const std::uint64_t before = transitions.get_generation();
    ASSERT_TRUE(keep_adding_data_until([&] { return transitions.get_generation() >= before + 10; }));
    EXPECT_TRUE(calls().isEmpty());
    EXPECT_EQ(dec->get_status(), script::status::idle);
    dec->hold_restarts(false);
    EXPECT_TRUE(wait_until([this] { return !calls().isEmpty(); }));
}

TEST_F(RunnerTest, ArrivingDataKeepsTheRunGoing)
{
    make(QStringLiteral("log.js"));
    // Data keeps coming, much more often than the run waits for it, until
    // the run has been resumed a few times.
    ASSERT_TRUE(keep_adding_data_until([this] { return calls().size() >= 4; }));
    ASSERT_TRUE(wait_until([this] { return run_over(); }));
    const QStringList list = calls();
    EXPECT_EQ(list.count(QStringLiteral("call false")), 1);
    EXPECT_EQ(list.first(), QStringLiteral("call false"));
}

TEST_F(RunnerTest, NewCaptureRestartsTheScriptFromItsStart)
{
    make(QStringLiteral("log.js"));
    ASSERT_TRUE(keep_adding_data_until([this] { return !calls().isEmpty(); }));
    transitions.clear(trs::manager::all_channels);
    add_data();
    ASSERT_TRUE(
        wait_until([this] { return calls().count(QStringLiteral("call false")) == 2 && run_over(); }));
    // The items of the first capture are gone; the new one holds its own.
    EXPECT_EQ(stored_items().size(), 1U);
}

// Data reported after a run's last call, while the run is ending, is data no
// call has read: the decoder starts again as soon as the run is over, even
// though the waiter heard of the data before that.
TEST_F(RunnerTest, DataReportedAsARunEndsStartsTheNextRun)
{
    make(QStringLiteral("log.js"));
    std::atomic<int> pending_heard{0};
    std::atomic<bool> first_end{true};
    // The decoder's threads use the counters above: it goes first.
    const auto end = qScopeGuard([this] { dec.reset(); });
    dec->set_run_observer([&](script::decoder::run_event event) {
        if (event == script::decoder::run_event::data_pending_during_run) {
            ++pending_heard;
            return;
        }
        if (!first_end.exchange(false))
            return;
        // The run has waited for data in vain for the second time and ends.
        const int heard = pending_heard.load();
        add_data();
        transitions.wait_until_watched();
        EXPECT_TRUE(wait_until([&] { return pending_heard.load() > heard; }));
    });
    dec->start();
    ASSERT_TRUE(wait_until([this] { return calls().size() >= 4 && run_over(); }));
    EXPECT_EQ(calls(), QStringList({QStringLiteral("call false"), QStringLiteral("call true"),
                                    QStringLiteral("call false"), QStringLiteral("call true")}));
}

// Data reported while a call runs is new to the run: it goes on with one more
// resumed call at once instead of ending after its second quiet wait.
TEST_F(RunnerTest, DataReportedDuringACallResumesTheRun)
{
    std::atomic<bool> added{false};
    make(QStringLiteral("log.js"),
         [this, &added, append = log.callback()](const QString& message, const QString& prefix,
                                                 std::int64_t sample, int level) {
             append(message, prefix, sample, level);
             // In the call that would be the run's last.
             if (message == QLatin1String("call true") && !added.exchange(true)) {
                 add_data();
                 transitions.wait_until_watched();
             }
         });
    const auto end = qScopeGuard([this] { dec.reset(); });
    dec->start();
    ASSERT_TRUE(wait_until([this] { return calls().size() >= 3 && run_over(); }));
    EXPECT_EQ(calls(), QStringList({QStringLiteral("call false"), QStringLiteral("call true"),
                                    QStringLiteral("call true")}));
}

TEST_F(RunnerTest, StopEndsARunningScript)
{
    make(QStringLiteral("spin.js"));
    dec->start();
    ASSERT_TRUE(wait_until([this] { return log.contains(QStringLiteral("spinning")); }));
    EXPECT_TRUE(dec->is_running());
    // A start during the run changes nothing.
    dec->start();
    EXPECT_EQ(log.messages().count(QStringLiteral("spinning")), 1);
    dec->stop();
    EXPECT_FALSE(dec->is_running());
    EXPECT_EQ(dec->get_status(), script::status::idle);
    EXPECT_TRUE(log.contains(QStringLiteral("stopping script")));
}

// What a script wrote reaches the stores when a stop ends its call, also the
// part of a batch that was not full yet; nothing is lost, in order.
TEST_F(RunnerTest, StopKeepsWhatTheScriptWrote)
{
    make(QStringLiteral("write_spin.js"));
    dec->start();
    ASSERT_TRUE(wait_until([this] { return log.contains(QStringLiteral("written")); }));
    dec->stop();
    const QVector<BaseDataItemPtr> bytes = hex.items();
    ASSERT_EQ(bytes.size(), 300);
    for (int i = 0; i < bytes.size(); ++i)
        EXPECT_EQ(bytes.at(i)->startSample(), i);
}

// A script that runs on after writing, asking now and then whether to stop
// as long loops do, has what it wrote in the stores while it runs.
TEST_F(RunnerTest, WrittenResultsShowWhileTheScriptRunsOn)
{
    make(QStringLiteral("write_poll.js"));
    dec->start();
    EXPECT_TRUE(wait_until([this] { return hex.count() == 300; }));
    EXPECT_TRUE(dec->is_running());
    dec->stop();
    EXPECT_EQ(hex.count(), 300);
}

TEST_F(RunnerTest, StopWithoutARunLeavesTheDecoderIdle)
{
    make(QStringLiteral("log.js"));
    dec->stop();
    EXPECT_EQ(dec->get_status(), script::status::idle);
    EXPECT_FALSE(dec->abort_is_requested());
}

TEST_F(RunnerTest, DestroyingARunningDecoderStopsIt)
{
    make(QStringLiteral("spin.js"));
    dec->start();
    ASSERT_TRUE(wait_until([this] { return dec->is_running(); }));
    dec.reset();
    EXPECT_TRUE(log.contains(QStringLiteral("spinning")));
}

TEST_F(RunnerTest, StartsFromSeveralThreadsMakeOneRunAtATime)
{
    make(QStringLiteral("log.js"));
    for (int round = 0; round < 5; ++round) {
        std::atomic<bool> go{false};
        std::vector<std::thread> starters;
        for (int i = 0; i < 3; ++i) {
            starters.emplace_back([&] {
                while (!go)
                    std::this_thread::yield();
                dec->start();
            });
        }
        go = true;
        for (std::thread& t : starters)
            t.join();
        dec->stop();
    }
    EXPECT_EQ(dec->get_status(), script::status::idle);
}

TEST_F(RunnerTest, StopRightAfterStartEndsTheRun)
{
    make(QStringLiteral("log.js"));
    for (int round = 0; round < 5; ++round) {
        dec->start();
        dec->stop();
        EXPECT_EQ(dec->get_status(), script::status::idle);
    }
}

TEST_F(RunnerTest, ProgressIsLimitedAndAnnounced)
{
    write_script(QStringLiteral("progress.js"), R"(
function on_decode_signals(resume) {
    Zelvaro.report_progress(150);
    Zelvaro.console_info_msg('reported');
})");
    make(QStringLiteral("progress.js"));
    const vel::timeout limit{test_wait::generous_ms, false};
    ASSERT_TRUE(progress.wait(limit)); // the construction's notice
    dec->start();
    ASSERT_TRUE(wait_until([this] { return log.contains(QStringLiteral("reported")); }));
    EXPECT_EQ(dec->get_progress(), 100);
    EXPECT_TRUE(progress.wait(limit));
}

// What fails in the worker around the script calls (here the owner's status
// callback) ends the run as failed: the console says why, the decoder is idle
// again, a stop returns, and the next run goes as usual.
TEST_F(RunnerTest, FailureInTheWorkerEndsTheRunAsFailed)
{
    make(QStringLiteral("log.js"));
    const auto failing = QObject::connect(dec.get(), &script::base::status_changed, [](script::status s) {
        if (s == script::status::running)
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    });
    dec->start();
    ASSERT_TRUE(wait_until([this] { return log.contains(QStringLiteral("Internal error")); }));
    ASSERT_TRUE(wait_until([this] { return dec->get_status() == script::status::idle; }));
    EXPECT_TRUE(
        log.contains(QStringLiteral("Script error: Internal error: Resource temporarily unavailable")));
    EXPECT_FALSE(dec->get_engine().last_run_ok());
    EXPECT_TRUE(calls().isEmpty());
    dec->stop();
    EXPECT_EQ(dec->get_status(), script::status::idle);

    QObject::disconnect(failing);
    log.clear();
    dec->start();
    ASSERT_TRUE(
        wait_until([this] { return calls().size() == 2 && dec->get_status() == script::status::idle; }));
    EXPECT_FALSE(log.contains(QStringLiteral("Script error")));
}

// Several decoders stopped together are all asked before any is waited for:
// the time their scripts get to end passes for all of them at once.
TEST_F(RunnerTest, StopAllAsksEveryDecoderBeforeWaitingForAny)
{
    make(QStringLiteral("spin.js"));
    std::unique_ptr<script::decoder> second = make_decoder(QStringLiteral("spin.js"));
    std::mutex events_mutex;
    QStringList events;
    const auto follow = [&](script::decoder* d, const QString& name) {
        return QObject::connect(d, &script::base::status_changed, [&, name](script::status s) {
            std::lock_guard<std::mutex> lock(events_mutex);
            events << name + QLatin1Char(' ') + QString::number(static_cast<int>(s));
        });
    };
    dec->start();
    second->start();
    ASSERT_TRUE(wait_until([&] { return dec->is_running() && second->is_running(); }));
    const auto first_connection = follow(dec.get(), QStringLiteral("first"));
    const auto second_connection = follow(second.get(), QStringLiteral("second"));

    script::decoder::stop_all({second.get(), dec.get(), nullptr, dec.get()});

    EXPECT_FALSE(dec->is_running());
    EXPECT_FALSE(second->is_running());
    EXPECT_EQ(dec->get_status(), script::status::idle);
    EXPECT_EQ(second->get_status(), script::status::idle);
    std::lock_guard<std::mutex> lock(events_mutex);
    ASSERT_EQ(events.size(), 4) << events.join(QStringLiteral(", ")).toStdString();
    // stopping (2) for both, then idle (0) for both.
    const QStringList asked = events.mid(0, 2);
    const QStringList ended = events.mid(2, 2);
    EXPECT_TRUE(asked.contains(QStringLiteral("first 2")) && asked.contains(QStringLiteral("second 2")))
        << events.join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(ended.contains(QStringLiteral("first 0")) && ended.contains(QStringLiteral("second 0")))
        << events.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(log.messages().count(QStringLiteral("Script stopped")), 2);
    EXPECT_FALSE(log.contains(QStringLiteral("Script error")));
    QObject::disconnect(first_connection);
    QObject::disconnect(second_connection);
}

// The GUI thread's stop: it asks and returns while the script still runs
// (here held inside a native call, where no stop reaches it); the run ends on
// its own, and a start asked meanwhile follows once it has.
TEST_F(RunnerTest, StopInBackgroundReturnsWhileTheRunGoesOnAndEndsOnItsOwn)
{
    script_gate gate;
    ASSERT_TRUE(gate.valid());
    write_script(QStringLiteral("gated.js"), (QStringLiteral("function on_decode_signals(resume) {"
                                                             "  Zelvaro.console_info_msg('call ' + resume);"
                                                             "  if (!resume) {") +
                                              gate.script_statements() + QStringLiteral("}}"))
                                                 .toUtf8());
    make(QStringLiteral("gated.js"));
    dec->start();
    ASSERT_TRUE(wait_until([&] { return gate.reached(); }));
    std::atomic<int> ended{0};
    gate.arm_watchdog();
    dec->stop_in_background([&] { ++ended; });
    gate.disarm();
    EXPECT_FALSE(gate.forced()) << "the stop waited for the script";
    EXPECT_TRUE(dec->is_stopping_in_background());
    EXPECT_EQ(dec->get_status(), script::status::stopping);
    EXPECT_EQ(ended, 0);
    // A second request joins the stop on its way; a start waits for its end.
    dec->stop_in_background([&] { ended += 10; });
    dec->start();

    ASSERT_TRUE(gate.open());
    ASSERT_TRUE(wait_until([&] { return ended.load() == 1; }));
    EXPECT_FALSE(dec->is_stopping_in_background());
    // The start asked during the stop ran once the stop was over; its run
    // comes to the gate again.
    ASSERT_TRUE(wait_until([&] { return calls().count(QStringLiteral("call false")) == 2; }));
    ASSERT_TRUE(gate.open());
    ASSERT_TRUE(wait_until([&] { return run_over(); }));
    EXPECT_EQ(ended, 1);
}

} // namespace
