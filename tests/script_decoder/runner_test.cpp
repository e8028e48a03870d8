#include "decoder_fixture.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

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

class RunnerTest : public decoder_test::decoder_fixture
{
protected:
    void SetUp() override
    {
        decoder_fixture::SetUp();
        write_script(QStringLiteral("log.js"), logging_script);
        write_script(QStringLiteral("spin.js"), spinning_script);
    }

    // Makes the decoder and follows its status changes.
    void make(const QString& file_name)
    {
        use_decoder(file_name);
        QObject::connect(dec.get(), &script::base::status_changed, [this](script::status s) {
            std::lock_guard<std::mutex> lock(status_mutex);
            statuses.push_back({s, log.now_ms()});
        });
    }

    // Appends one more pulse to channel 0, after everything before.
    void add_data()
    {
        trs::store* store = transitions.get_channel_store(0).transitions;
        const auto at = static_cast<std::uint64_t>(store->get_last_sample() + 10);
        store->add(at, 1);
        store->add(at + 5, 0);
        store->set_end(static_cast<std::int64_t>(at + 10), 0);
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

    // When the run ended (the last change back to idle after running), in ms.
    qint64 run_end_ms()
    {
        std::lock_guard<std::mutex> lock(status_mutex);
        bool ran = false;
        qint64 end = -1;
        for (const auto& [s, at] : statuses) {
            if (s == script::status::running)
                ran = true;
            else if (ran && s == script::status::idle)
                end = at;
        }
        return end;
    }

    bool run_ended() { return run_end_ms() >= 0 && dec->get_status() == script::status::idle; }

    std::mutex status_mutex;
    std::vector<std::pair<script::status, qint64>> statuses;
};

TEST_F(RunnerTest, NewDataStartsARunThatEndsAfterTwoQuietWaits)
{
    make(QStringLiteral("log.js"));
    add_data();
    ASSERT_TRUE(wait_until([this] { return run_ended(); }, 5000));
    EXPECT_EQ(calls(), QStringList({QStringLiteral("call false"), QStringLiteral("call true")}));
    const auto lines = log.all();
    const auto first = std::find_if(lines.begin(), lines.end(), [](const auto& line) {
        return line.message == QStringLiteral("call false");
    });
    ASSERT_NE(first, lines.end());
    const qint64 after_first_ms = run_end_ms() - first->at_ms;
    EXPECT_GE(after_first_ms, 950);
    EXPECT_LT(after_first_ms, 2500);
    EXPECT_EQ(stored_items().size(), 1U);

    // The next arrival starts a new run, which first clears the old results.
    log.clear();
    {
        std::lock_guard<std::mutex> lock(status_mutex);
        statuses.clear();
    }
    add_data();
    ASSERT_TRUE(wait_until([this] { return run_ended(); }, 5000));
    EXPECT_EQ(calls(), QStringList({QStringLiteral("call false"), QStringLiteral("call true")}));
    EXPECT_EQ(stored_items().size(), 1U);
}

TEST_F(RunnerTest, ArrivingDataKeepsTheRunGoing)
{
    make(QStringLiteral("log.js"));
    for (int i = 0; i < 6; ++i) {
        add_data();
        QThread::msleep(150);
    }
    ASSERT_TRUE(wait_until([this] { return run_ended(); }, 5000));
    const QStringList list = calls();
    ASSERT_GE(list.size(), 4);
    EXPECT_EQ(list.count(QStringLiteral("call false")), 1);
    EXPECT_EQ(list.first(), QStringLiteral("call false"));
}

TEST_F(RunnerTest, NewCaptureRestartsTheScriptFromItsStart)
{
    make(QStringLiteral("log.js"));
    add_data();
    ASSERT_TRUE(wait_until([this] { return calls().size() == 1; }, 3000));
    transitions.clear(trs::manager::all_channels);
    add_data();
    ASSERT_TRUE(wait_until([this] { return run_ended(); }, 5000));
    EXPECT_EQ(calls().count(QStringLiteral("call false")), 2);
    // The items of the first capture are gone; the new one holds its own.
    EXPECT_EQ(stored_items().size(), 1U);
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
    ASSERT_TRUE(progress.wait(vel::timeout{0, false})); // the construction's notice
    dec->start();
    ASSERT_TRUE(wait_until([this] { return log.contains(QStringLiteral("reported")); }));
    EXPECT_EQ(dec->get_progress(), 100);
    EXPECT_TRUE(progress.wait(vel::timeout{0, false}));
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
    EXPECT_EQ(log.messages().count(QStringLiteral("Script error: Error: Aborted")), 2);
    QObject::disconnect(first_connection);
    QObject::disconnect(second_connection);
}

} // namespace
