#include "workspace_fixture.h"

#include "hw/driver_exceptions.h"
#include "hw/exception.h"

#include <QSignalSpy>

#include <functional>
#include <optional>
#include <stdexcept>

using namespace workspace_test;

namespace {

class HardwareErrors : public ::testing::Test
{
protected:
    void SetUp() override
    {
        workspace = std::make_unique<Workspace>(kt4_serial, nullptr);
        device = workspace->get_device();
    }

    // Members are destroyed in reverse order, so the workspace goes first, while the counter its
    // signal raises, the boxes and the family still exist.
    stand_in_family kt{hw::device_t::kt, make_one_slot};
    box_answers boxes;
    std::atomic<int> woken{0};
    std::unique_ptr<Workspace> workspace;
    Workspace_device* device = nullptr;
};

struct error_case
{
    const char* label;
    std::function<void()> action;
    std::optional<QString> box; // none: no box
};

void throw_nothing_std()
{
    // Not derived from std::exception, so a handler for that class cannot match it.
    struct not_std
    {
    };
    throw not_std{};
}

TEST_F(HardwareErrors, EachFailureShowsItsTextResetsTheStateAndWakesTheStatusThread)
{
    // A row without a box must still reset the state and wake the thread. The last row calls an
    // empty std::function, which throws std::bad_function_call, a std::exception like the row
    // before it.
    const error_case cases[] = {
        {"hw 42", [] { throw hw::exception(42); },
         QStringLiteral("hw Error : \nHardware Error (Code error: 42, UNKONW)")},
        {"hw 5", [] { throw hw::exception(5); },
         QStringLiteral("hw Error : \nHardware Error (Code error: 5, HW_invalid_configration)")},
        {"hw 17", [] { throw hw::exception(17); },
         QStringLiteral("hw Error : \nHardware Error (Code error: 17, HW_forged)")},
        {"hw 7", [] { throw hw::exception(7); }, QStringLiteral("Device is busy.\nHardware error code 7")},
        {"hw 8", [] { throw hw::exception(8); }, std::nullopt},
        {"d2xx 4", [] { throw d2xx::exception(4); },
         QStringLiteral("D2XX Error : \nFTDI Error (Code error: 4, FT_IO_ERROR)")},
        {"d2xx 25", [] { throw d2xx::exception(25); },
         QStringLiteral("D2XX Error : \nFTDI Error (Code error: 25, UNKONW)")},
        {"d3xx 1", [] { throw d3xx::exception(1); },
         QStringLiteral("USB3 error.\nMake sure you are unsing USB3 capable port.")},
        {"d3xx 19", [] { throw d3xx::exception(19); },
         QStringLiteral("D3XX Error : \nFTDI-D3XX Error (Code error: 19, D3XX_TIMEOUT)")},
        {"runtime_error", [] { throw std::runtime_error("plain"); }, std::nullopt},
        {"empty action", std::function<void()>(), std::nullopt},
    };
    // Counted on the emitting thread, for the whole test.
    QObject::connect(
        device, &Workspace_device::status_changed, device, [this] { ++woken; }, Qt::DirectConnection);
    for (const error_case& c : cases) {
        // From state 1 the reset changes nothing: only the explicit wake-up
        // can bring the status thread's report.
        device->get_hw_status().set(hw::state_t::idle);
        const int woken_before = woken;
        const std::size_t boxes_before = boxes.texts().size();

        // Starts as true, so the false expected below has to come from trycatch.
        bool result = true;
        std::thread step([&] { result = device->trycatch(QStringLiteral("step"), c.action); });
        // This thread serves no events while it joins, so trycatch must leave its box to be shown
        // later; if it waited for the box, the join would never end.
        step.join();

        EXPECT_FALSE(result) << c.label;
        EXPECT_EQ(device->get_hw_status().get().state, 1) << c.label;
        EXPECT_TRUE(test_wait::until([&] { return woken > woken_before; })) << c.label;
        if (c.box) {
            ASSERT_TRUE(test_wait::until_serving_events([&] { return boxes.texts().size() > boxes_before; }))
                << c.label;
            EXPECT_EQ(boxes.texts().back(), *c.box) << c.label;
        }
        // Serves what is still queued, so that a second box, or one for a row that expects none,
        // is counted below.
        QCoreApplication::processEvents();
        EXPECT_EQ(boxes.texts().size(), boxes_before + (c.box ? 1 : 0)) << c.label;
    }
    EXPECT_TRUE(boxes.all_on_gui_thread());
}

TEST_F(HardwareErrors, FailureLeavesAWorkingStateBackAtReady)
{
    // State 5, as the next test reads it back; the failure must bring it to 1 and clear the text.
    device->get_hw_status().set(hw::state_t::triggered);
    EXPECT_FALSE(device->trycatch(QStringLiteral("step"), [] { throw hw::exception(12); }));
    EXPECT_EQ(device->get_hw_status().get().state, 1);
    EXPECT_EQ(device->get_hw_status().get().text, "");
}

TEST_F(HardwareErrors, SuccessfulStepTouchesNothing)
{
    device->get_hw_status().set(hw::state_t::triggered);
    bool ran = false;
    EXPECT_TRUE(device->trycatch(QStringLiteral("step"), [&] { ran = true; }));
    EXPECT_TRUE(ran);
    EXPECT_EQ(device->get_hw_status().get().state, 5);
}

TEST_F(HardwareErrors, ExceptionOutsideStdExceptionPassesThrough)
{
    device->get_hw_status().set(hw::state_t::triggered);
    EXPECT_ANY_THROW(device->trycatch(QStringLiteral("step"), throw_nothing_std));
    // The reset belongs to the handling of std::exception, so here the state stays at 5 and the
    // caller has to deal with the exception.
    EXPECT_EQ(device->get_hw_status().get().state, 5);
    QCoreApplication::processEvents();
    EXPECT_TRUE(boxes.texts().empty());
}

// The same set-up under a suite name of its own.
class YesNo : public HardwareErrors
{
};

TEST_F(YesNo, WorkerQuestionRunsTheBoxOnTheGuiThreadAndGetsTheAnswer)
{
    for (const bool answer : {true, false}) {
        boxes.answer = answer;
        std::atomic<bool> done{false};
        // Starts as the opposite of the answer, so a question that returns nothing useful cannot
        // pass.
        bool got = !answer;
        std::thread worker([&] {
            got = device->ask_yes_no(QStringLiteral("Switch?"));
            done = true;
        });
        // The events have to be served before the join: the worker waits for a box that only this
        // thread can show.
        EXPECT_TRUE(test_wait::until_serving_events([&] { return done.load(); }));
        worker.join();
        EXPECT_EQ(got, answer);
    }
    EXPECT_EQ(boxes.texts(), std::vector<QString>(2, QStringLiteral("Switch?")));
    EXPECT_TRUE(boxes.all_on_gui_thread());
}

TEST_F(YesNo, GuiThreadQuestionRunsAtOnce)
{
    boxes.answer = true;
    // No events are served here, so a question queued to this same thread and waited for would
    // never return.
    EXPECT_TRUE(device->ask_yes_no(QStringLiteral("Now?")));
    boxes.answer = false;
    EXPECT_FALSE(device->ask_yes_no(QStringLiteral("Now?")));
    EXPECT_EQ(boxes.texts().size(), 2u);
}

// A worker waiting for its answer while the GUI thread joins it (a new start)
// gets "No" from the abort request instead of waiting for ever; its box,
// whose asker is gone, is never shown.
TEST_F(YesNo, JoiningTheAskingWorkerEndsItsWaitAsNo)
{
    // The box would say "Yes", so a "No" can only come from the abort.
    boxes.answer = true;
    std::atomic<bool> asking{false};
    std::atomic<int> answer{-1};
    std::thread worker([&] {
        // Set just before the question, so the abort may arrive before the wait or during it; the
        // answer must be "No" both ways.
        asking = true;
        answer = device->ask_yes_no(QStringLiteral("Connect?")) ? 1 : 0;
    });
    ASSERT_TRUE(test_wait::until([&] { return asking.load(); }));
    device->abort_sequence(); // as a start or the destructor would, without serving events
    worker.join();
    EXPECT_EQ(answer, 0);
    // Gives a box still queued for the ended question its chance to appear.
    QCoreApplication::processEvents();
    EXPECT_TRUE(boxes.texts().empty());
}

// A job asking the user while the GUI thread joins it (a new start, the
// destructor) gets "No" from the abort request instead of waiting for a box
// the blocked GUI thread cannot show.
TEST(YesNoFromAJob, JoiningTheJobEndsItsQuestionAsNo)
{
    stand_in_family kt{hw::device_t::kt, make_asking};
    box_answers boxes;
    boxes.answer = true;
    listed_device listed(kt4_serial.toStdString());
    ASSERT_TRUE(listed.listed);
    for (const bool by_start : {true, false}) {
        // The counters are static and go on across workspaces, so each pass compares them with
        // their values at its start.
        const int started = stand_in_part::jobs_started;
        const int ended = stand_in_part::jobs_ended;
        stand_in_part::last_answer = -1;
        auto workspace = std::make_unique<Workspace>(kt4_serial, nullptr);
        // Waits without serving events, so the job's question stays unanswered until the start or
        // the destructor below.
        ASSERT_TRUE(test_wait::until([&] { return stand_in_part::jobs_started > started; }));
        if (by_start) {
            // The start asks the job to end and goes on; this thread's
            // events (the question's among them) are served meanwhile.
            workspace->start();
            ASSERT_TRUE(test_wait::until_serving_events([&] { return stand_in_part::jobs_ended > ended; }));
        } else {
            // The destructor runs on this thread and blocks it, so it returns only if the job's
            // question ends without a box.
            workspace.reset();
        }
        EXPECT_EQ(stand_in_part::jobs_ended, ended + 1);
        EXPECT_EQ(stand_in_part::last_answer, 0);
        QCoreApplication::processEvents();
        EXPECT_TRUE(boxes.texts().empty()) << "a box shown for a question nobody waits for";
    }
}

} // namespace
