// The script-console lines of a workspace reach the GUI thread in batches:
// a burst posts one event, not one per line, and a burst larger than the
// buffer keeps its newest lines and says how many went.

#include "highlevel/workspace/console_coalescer.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"

#include "common/event_counter.h"
#include "common/wait_serving_events.h"
#include "features/scripting/decoder/decoder.h"
#include "highlevel/workspace/script_manager.h"
#include "scripting/script_test_support.h"

#include <QCoreApplication>
#include <QEvent>
#include <QStringList>
#include <QThread>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

struct delivered
{
    QStringList texts;
    std::vector<QtMsgType> types;
    console_coalescer::deliver_fn fn()
    {
        return [this](const console_coalescer::line& l) {
            texts << l.text;
            types.push_back(l.type);
        };
    }
};

void push_lines(console_coalescer& lines, int first, int count)
{
    for (int i = first; i < first + count; ++i)
        lines.push({QStringLiteral("line %1").arg(i), QStringLiteral("ctx"), i, QtDebugMsg});
}

QStringList numbered(int first, int count)
{
    QStringList list;
    for (int i = first; i < first + count; ++i)
        list << QStringLiteral("line %1").arg(i);
    return list;
}

// Two runs of a 20,000-line script, from two threads, while the GUI thread
// serves nothing: one queued event in all, and every line in its thread's
// order once it is served.
TEST(ConsoleCoalescer, BurstsFromSeveralThreadsPostOneEventPerHandOver)
{
    delivered out;
    console_coalescer lines(out.fn(), 10, 100000);
    event_counter calls(lines, QEvent::MetaCall);
    std::thread first([&] { push_lines(lines, 0, 20000); });
    std::thread second([&] { push_lines(lines, 20000, 20000); });
    first.join();
    second.join();
    ASSERT_TRUE(test_wait::until_serving_events([&] { return out.texts.size() == 40000; }));
    EXPECT_EQ(calls.count, 1);
    QStringList firsts;
    QStringList seconds;
    for (const QString& text : out.texts)
        (text.mid(5).toInt() < 20000 ? firsts : seconds) << text;
    EXPECT_EQ(firsts, numbered(0, 20000));
    EXPECT_EQ(seconds, numbered(20000, 20000));

    // The next line asks for the next hand-over.
    push_lines(lines, 40000, 1);
    ASSERT_TRUE(test_wait::until_serving_events([&] { return out.texts.size() == 40001; }));
    EXPECT_EQ(calls.count, 2);
}

TEST(ConsoleCoalescer, OverfullBurstKeepsTheNewestLinesAndSaysHowManyWent)
{
    delivered out;
    console_coalescer lines(out.fn(), 10, 100);
    push_lines(lines, 0, 250);
    ASSERT_TRUE(test_wait::until_serving_events([&] { return out.texts.size() == 101; }));
    EXPECT_EQ(out.texts.first(), console_coalescer::dropped_text(150));
    EXPECT_EQ(out.types.front(), QtWarningMsg);
    EXPECT_EQ(out.texts.mid(1), numbered(150, 100));

    // A burst within the bound loses nothing and says nothing.
    out.texts.clear();
    push_lines(lines, 250, 100);
    ASSERT_TRUE(test_wait::until_serving_events([&] { return out.texts.size() == 100; }));
    EXPECT_EQ(out.texts, numbered(250, 100));
}

// The workspace's scripts write through it: lines from a script's thread
// reach script_console_msg on the GUI thread, in order, with what they carry.
class WorkspaceConsole : public script_test::library_folder_fixture
{
};

TEST_F(WorkspaceConsole, ScriptLinesReachTheConsoleSignalOnTheGuiThread)
{
    write_script(QStringLiteral("talk.js"), "function on_decode_signals(resume) {\n"
                                            "    for (var i = 0; i < 3; i++)\n"
                                            "        Zelvaro.console_warning_msg('m' + i, i);\n"
                                            "}\n");
    Workspace workspace(QStringLiteral("6403124-DEMO"), nullptr);
    Workspace_device* device = workspace.get_device();
    QStringList texts;
    bool on_gui_thread = true;
    QObject::connect(device, &Workspace_device::script_console_msg,
                     [&](const QString& text, const QString& context, qint64 sample, QtMsgType type) {
                         texts << QStringLiteral("%1|%2|%3").arg(text).arg(sample).arg(type);
                         on_gui_thread = on_gui_thread && QThread::currentThread() == qApp->thread() &&
                                         context.endsWith(QStringLiteral("Decoder"));
                     });
    const auto decoder = device->get_script_manager().add_decoder(QStringLiteral("talk.js"));
    decoder->start();
    // The new workspace's first data notices may run the decoder again, and
    // the lines of several runs may come in one hand-over: what counts is
    // that a whole run arrived, in order.
    ASSERT_TRUE(test_wait::until_serving_events([&] { return texts.size() >= 3 && !decoder->is_running(); }));
    EXPECT_EQ(texts.mid(texts.size() - 3), (QStringList{"m0|0|1", "m1|1|1", "m2|2|1"}))
        << texts.join(' ').toStdString();
    EXPECT_TRUE(on_gui_thread);
}

} // namespace
