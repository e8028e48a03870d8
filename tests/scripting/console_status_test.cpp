/*
 * Checks the two channels by which a script reports to its owner: console lines, passed to a
 * callback with a prefix, sample number and level, and status changes, passed to a callback by
 * status_man. The console tests compare the lines that arrive. The status tests collect the
 * reported values in a vector and compare the sequence, including changes made from another thread
 * or from within the callback itself.
 */
#include "features/scripting/console.h"
#include "features/scripting/status.h"
#include "script_test_support.h"

#include "common/wait_until.h"

#include <QRegularExpression>
#include <QTime>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>

namespace {

TEST(ScriptConsole, PassesLinesWithTimeAndKindPrefix)
{
    script_test::console_log log;
    const script::console console(script::kind::decoder, log.callback());
    // Taken before the first line is written, so the time in that line's prefix can be compared
    // with it.
    const QTime before = QTime::currentTime();
    console.warning(QStringLiteral("  spaced message "), 120);
    console.info(QStringLiteral("info"), -1);
    console.error(QStringLiteral("error"), 7);

    const auto lines = log.all();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].message, QStringLiteral("  spaced message "));
    EXPECT_EQ(lines[0].sample, 120);
    EXPECT_EQ(lines[0].level, 1);
    EXPECT_EQ(lines[1].level, 0);
    EXPECT_EQ(lines[2].level, 2);
    EXPECT_EQ(lines[2].sample, 7);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d:Decoder$"))
                    .match(lines[0].prefix)
                    .hasMatch())
        << lines[0].prefix.toStdString();
    // The time takes up the first 12 characters of the prefix, as in 12:34:56.789, followed by a
    // colon and the kind's name.
    const QTime stamped = QTime::fromString(lines[0].prefix.left(12), QStringLiteral("hh:mm:ss.zzz"));
    EXPECT_LE(std::abs(before.msecsTo(stamped)), 1000);
}

TEST(ScriptConsole, KindNames)
{
    // 7 is not one of the named kinds: its name is empty and the prefix then ends in the bare
    // colon.
    const std::pair<int, const char*> names[] = {{0, "Undefined"}, {1, "Builder"}, {2, "PatternGen"},
                                                 {3, "Decoder"},   {4, "Trigger"}, {7, ""}};
    for (const auto& [code, name] : names) {
        script_test::console_log log;
        script::console(static_cast<script::kind>(code), log.callback()).info(QStringLiteral("x"));
        EXPECT_TRUE(log.all().at(0).prefix.endsWith(QLatin1Char(':') + QLatin1String(name))) << code;
        EXPECT_EQ(script::kind_name(static_cast<script::kind>(code)), QLatin1String(name));
    }
}

TEST(ScriptConsoleDeathTest, WritingWithoutCallbackStops)
{
    // A console may be built without a callback; the assertion stops the process at the first line
    // written. EXPECT_DEATH runs the write in a child process and looks for the assertion's text
    // in its error output.
    const script::console console(script::kind::decoder, nullptr);
    EXPECT_DEATH(console.info(QStringLiteral("x")), "cb_append != nullptr");
}

TEST(ScriptStatus, NotifiesOnlyChanges)
{
    std::vector<script::status> seen;
    script::status_man status([&](script::status s) { seen.push_back(s); });
    EXPECT_TRUE(status.is(script::status::idle));
    // The status starts as idle, so this sets what is already there and must not be reported, just
    // like the second running below.
    status.set(script::status::idle);
    status.set(script::status::running);
    status.set(script::status::running);
    status.set(script::status::stopping);
    EXPECT_EQ(seen, (std::vector<script::status>{script::status::running, script::status::stopping}));
    EXPECT_TRUE(status.is_not(script::status::idle));
    EXPECT_EQ(status.get(), script::status::stopping);
    // Qt has to know the type by name to carry it as an argument of queued signals.
    EXPECT_TRUE(QMetaType::type("script::status") != QMetaType::UnknownType);
}

// The callback runs with no lock held: while one thread's callback runs,
// another thread's change returns at once, and is told after that callback,
// in order. (Under the lock, the second change would wait for the callback,
// and the callback for it.)
TEST(ScriptStatus, ChangeWhileAnotherThreadIsToldReturnsAndIsToldNext)
{
    std::mutex seen_mutex;
    std::vector<script::status> seen;
    std::atomic<bool> other_returned{false};
    std::atomic<bool> other_gave_up{false};
    script::status_man status([&](script::status s) {
        {
            // Held for the push alone. The callback then waits for the main thread, which needs
            // this mutex to see that the callback has begun.
            std::lock_guard<std::mutex> lock(seen_mutex);
            seen.push_back(s);
        }
        // If set() below were to wait for this callback, other_returned would stay false, the wait
        // would run out, and other_gave_up would record it.
        if (s == script::status::running && !test_wait::until([&] { return other_returned.load(); }))
            other_gave_up = true;
    });
    auto starter = std::async(std::launch::async, [&] { status.set(script::status::running); });
    // Ensures that the starter is inside its callback before the second change is made; otherwise
    // the changes might simply follow one another.
    ASSERT_TRUE(test_wait::until([&] {
        std::lock_guard<std::mutex> lock(seen_mutex);
        return !seen.empty();
    }));
    status.set(script::status::stopping);
    other_returned = true;
    // The starter tells the second change after its first callback. Once it has finished, seen is
    // complete and can be read without the mutex.
    starter.get();
    EXPECT_FALSE(other_gave_up);
    EXPECT_EQ(seen, (std::vector<script::status>{script::status::running, script::status::stopping}));
    EXPECT_EQ(status.get(), script::status::stopping);
}

// The callback may change the status itself: the change is told after it.
TEST(ScriptStatus, CallbackSettingTheStatusIsToldAfterwards)
{
    std::vector<script::status> seen;
    // The callback is created before the status object exists, so it reaches the object through
    // this pointer, which must be set before the first change.
    script::status_man* holder = nullptr;
    script::status_man status([&](script::status s) {
        seen.push_back(s);
        if (s == script::status::stopping)
            holder->set(script::status::idle);
    });
    holder = &status;
    status.set(script::status::running);
    // Reports stopping, whose callback sets idle. That change is told once the callback has
    // returned, and it ends there because idle sets nothing further.
    status.set(script::status::stopping);
    EXPECT_EQ(seen, (std::vector<script::status>{script::status::running, script::status::stopping,
                                                 script::status::idle}));
    EXPECT_TRUE(status.is(script::status::idle));
}

} // namespace
