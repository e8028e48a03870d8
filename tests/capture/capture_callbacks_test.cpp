/*
 * Checks the small callables that tie a capture to its surroundings: the log function, the record
 * callbacks that feed a sink, the parse tasks run on a pool and the hook that drives industrial
 * ports. Each test gets its callable from a function in hw, runs it and looks at what arrives on
 * the other side, such as a Qt message, stored channel changes, a done flag with a semaphore, or a
 * list of port calls. The record test calls reset before the first record and consume_all before
 * it reads channels back.
 */
#include "hw/status.h"
#include "hw/zelvaro_capture/capture_log.h"
#include "hw/zelvaro_capture/industrial_port_hook.h"
#include "hw/zelvaro_capture/parse_task.h"
#include "hw/zelvaro_capture/record_callbacks.h"

#include "capture_test_util.h"
#include "vel_cpp/utils/thread_pool_light.h"

#include <QtGlobal>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using namespace capture_test;

// Holds owned copies, because the strings in a QMessageLogContext are bare pointers that need not
// outlive the handler call.
struct logged_message
{
    QtMsgType type;
    std::string file;
    int line;
    std::string function;
    std::string category;
    QString text;
};

// A Qt message handler is a plain function pointer and cannot capture, so it finds its target
// here. The handler does not check for null, so this must be set for as long as the handler is
// installed.
std::vector<logged_message>* captured_messages = nullptr;

void capture_message(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // Qt may leave the context's pointers null, and building a std::string from null is undefined,
    // so null becomes an empty string.
    captured_messages->push_back(logged_message{type, context.file ? context.file : "", context.line,
                                                context.function ? context.function : "",
                                                context.category ? context.category : "", text});
}

TEST(CaptureLogTest, EachTextIsOneDebugLineOfTheWorkspaceDevice)
{
    std::vector<logged_message> messages;
    captured_messages = &messages;
    const QtMessageHandler previous = qInstallMessageHandler(capture_message);
    const auto log_fn = hw::capture_log_fn();
    log_fn("nearest trigger marker calculated as: 100");
    // The percent signs and quotes must come through unchanged, which fails if the text is used as
    // a format string or gets quoted and escaped on the way.
    log_fn("50% \"done\" %s");
    // The old handler returns before the pointer is cleared and before ASSERT_EQ, which may leave
    // the test early.
    qInstallMessageHandler(previous);
    captured_messages = nullptr;

    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].type, QtDebugMsg);
    EXPECT_EQ(messages[0].file, "highlevel/workspace/workspace_device");
    EXPECT_EQ(messages[0].line, 213);
    EXPECT_EQ(messages[0].function, "Workspace_device::<lambda(std::__cxx11::string)>");
    EXPECT_EQ(messages[0].category, "default");
    EXPECT_EQ(messages[0].text, "nearest trigger marker calculated as: 100");
    EXPECT_EQ(messages[1].text, "50% \"done\" %s");
}

TEST(RecordCallbacksTest, RecordsReachTheirGroups)
{
    store_holder holder(36);
    callback_log log;
    hw::zelvaro_capture<vt7g_record> sink(36, holder.manager, 1000, log.add_trig_fn(), log.log_fn());
    sink.reset(0, 1e-6, 100);
    const auto to_group = hw::group_record_callback(sink);
    for (std::uint8_t g = 0; g < 2; ++g) {
        auto trigger = record<vt7g_record>(0, 0, true);
        to_group(trigger, g);
        // The groups rise at different times, 10 and 11, so records sent to the wrong group show
        // up below: group 0 lands on channel 18 and group 1 on channel 0.
        auto rising = record<vt7g_record>(1, 10 + g);
        to_group(rising, g);
    }
    sink.consume_all();
    EXPECT_EQ(read_channel(holder.manager, 18).changes,
              (std::vector<std::pair<std::int64_t, int>>{{0, 0}, {10, 1}}));
    EXPECT_EQ(read_channel(holder.manager, 0).changes,
              (std::vector<std::pair<std::int64_t, int>>{{0, 0}, {11, 1}}));

    store_holder one_group_holder(16);
    hw::zelvaro_capture<rm5_record> one_group(16, one_group_holder.manager, 1000, log.add_trig_fn(),
                                              log.log_fn());
    one_group.reset(0, 1e-6, 100);
    const auto to_sink = hw::record_callback(one_group);
    // 0b10 sets only bit 1, so channel 1 is high from time 0 and has a single change.
    auto trigger = record<rm5_record>(0b10, 0, true);
    to_sink(trigger);
    one_group.consume_all();
    EXPECT_EQ(read_channel(one_group_holder.manager, 1).changes,
              (std::vector<std::pair<std::int64_t, int>>{{0, 1}}));
}

class ParseTaskTest : public ::testing::Test
{
protected:
    vel::semaphore parsed{1, 0};
    // Declared after the semaphore and so destroyed before it, which keeps the semaphore alive for
    // tasks still running in the pool.
    BS::thread_pool_light pool{2};
};

TEST_F(ParseTaskTest, ParsesThenSetsItsFlagThenNotifies)
{
    std::atomic<bool> done{false};
    // Starts as true so that a parser that never runs fails the test too.
    bool flag_set_while_parsing = true;
    pool.submit(hw::make_parse_task([&] { flag_set_while_parsing = done.load(); }, done, parsed)).get();
    EXPECT_FALSE(flag_set_while_parsing);
    EXPECT_TRUE(done.load());
    EXPECT_TRUE(parsed.wait(vel::timeout{test_wait::generous_ms, false}));
}

TEST_F(ParseTaskTest, EachGroupHasItsOwnParserAndFlag)
{
    std::vector<int> parsed_by(3, 0);
    const std::vector<std::function<void()>> parsers = {[&] { ++parsed_by[0]; }, [&] { ++parsed_by[1]; },
                                                        [&] { ++parsed_by[2]; }};
    std::vector<std::atomic<bool>> done(3);
    pool.submit(hw::make_group_parse_task(parsers, 1, done, parsed)).get();
    EXPECT_EQ(parsed_by, (std::vector<int>{0, 1, 0}));
    EXPECT_FALSE(done[0].load());
    EXPECT_TRUE(done[1].load());
    EXPECT_FALSE(done[2].load());

    std::vector<std::atomic<bool>> too_few(2);
    // Group 2 has a parser but no flag among the two, and group 3 below has neither. The factory
    // call and get() both sit inside the macro, so the error may come from either.
    EXPECT_THROW(pool.submit(hw::make_group_parse_task(parsers, 2, too_few, parsed)).get(),
                 std::out_of_range);
    EXPECT_THROW(pool.submit(hw::make_group_parse_task(parsers, 3, done, parsed)).get(), std::out_of_range);
}

// A capture body waiting for its buffers must wake up when parsing fails,
// and find the error in the task's future rather than a done flag.
TEST_F(ParseTaskTest, AFailedParseStillWakesTheCaptureBody)
{
    std::atomic<bool> done{false};
    auto task =
        pool.submit(hw::make_parse_task([] { throw std::runtime_error("store full"); }, done, parsed));
    // Waiting before get() shows that the wake-up comes from the semaphore and not from collecting
    // the task's error.
    EXPECT_TRUE(parsed.wait(vel::timeout{test_wait::generous_ms, false}));
    EXPECT_FALSE(done.load());
    EXPECT_THROW(task.get(), std::runtime_error);
}

class IndustrialPortHookTest : public ::testing::Test
{
protected:
    // All ports write into one list, so the order of reinit and the pin calls can be compared as a
    // whole. The lambdas hold the fixture's address, and settings are copied out on each call.
    hw::industrial_ports ports()
    {
        return hw::industrial_ports{[this] { calls.push_back("reinit"); },
                                    [this](std::uint8_t pin, std::uint8_t level, bool write_now) {
                                        calls.push_back("pin " + std::to_string(pin) + "=" +
                                                        std::to_string(level) + (write_now ? " write" : ""));
                                    },
                                    [this] { return settings; }};
    }

    vel::semaphore event{100, 0};
    hw::status device_status{event};
    std::vector<std::string> calls;
    std::array<bool, 3> settings{true, false, true};
};

TEST_F(IndustrialPortHookTest, AnRm3iGetsItsPortsDrivenWithTheInverseSettings)
{
    const auto hook = hw::make_industrial_port_hook(hw::model_t::rm3i, device_status, ports());
    settings = {false, true, true}; // read when the hook runs
    hook();
    EXPECT_EQ(device_status.get().state, 2);
    EXPECT_EQ(device_status.get().text, "Configuring industrial ports");
    // Levels are the inverse of {false, true, true}, giving 1, 0, 0. Settings taken when the hook
    // was made, {true, false, true}, would give 0, 1, 0 instead. Only the last pin asks for the
    // write.
    EXPECT_EQ(calls, (std::vector<std::string>{"reinit", "pin 0=1", "pin 1=0", "pin 2=0 write"}));
}

TEST_F(IndustrialPortHookTest, OtherModelsAreLeftAlone)
{
    hw::make_industrial_port_hook(hw::model_t::rm3, device_status, ports())();
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(device_status.get().state, 1);
    // A zero timeout only polls, so this shows that the event was not signalled.
    EXPECT_FALSE(event.wait(vel::timeout{0, false}));
}

} // namespace
