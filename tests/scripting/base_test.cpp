/*
 * Drives a script instance from both sides: script text run in its engine calls slots of the
 * Zelvaro object, and C++ calls read back the instance's state, its files and its records. The
 * fixture owns what the instance works with (console log, progress semaphore, transitions
 * manager), so a test can watch the effects there. A script error does not surface as a C++
 * exception; it shows as a console line and as last_run_ok() turning false. The worker tests
 * bracket a run with worker_startup_procedure() and worker_done_procedure(), because a stop()
 * waits for the latter and the handles of open files end with it. Global keys belong to the
 * process, not to an instance, so tests that depend on their content set it first.
 */
#include "features/scripting/global_keys.h"
#include "features/trs/manager.h"
#include "script_test_support.h"
#include "test_instance.h"
#include "vel_cpp/utils/vel_semaphore.h"

#include "common/wait_until.h"

#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace {

// Bounds script runs as well as semaphore waits, so a script that hangs or a post that never comes
// fails the test instead of blocking it.
const vel::timeout run_limit{test_wait::generous_ms, false};

// The member order matters: instance is declared last and therefore destroyed first, while the
// log, the semaphore and the manager it was given pointers or callbacks to still exist. Its
// destructor still posts progress, so that semaphore in particular has to outlive it.
class BaseTest : public script_test::library_folder_fixture
{
protected:
    void SetUp() override
    {
        library_folder_fixture::SetUp();
        // A period of 1e-8 s makes the capture sample rate 1 / 1e-8 = 100000000, the number
        // ReportsDeviceAndApiVersion expects.
        transitions.set_sampling_period(1e-8);
        instance = make_instance(QStringLiteral("decoder.js"));
    }

    // Gives the new instance the fixture's own log, manager and semaphore. A second instance made
    // here therefore writes to the same console log and posts the same progress semaphore as the
    // first.
    std::unique_ptr<test_instance> make_instance(const QString& file_name)
    {
        return std::make_unique<test_instance>(script::kind::decoder, file_name, log.callback(),
                                               QStringLiteral("VT7M"), &transitions, &progress);
    }

    // Runs script code as a function body in the instance's engine.
    QScriptValue call(const QString& body)
    {
        // The body stands on lines of its own inside f, so a return statement works in it and a
        // line comment at its end cannot swallow the closing brace. Calls do not start or end a
        // worker run: files opened in one call stay open for the next.
        return instance->get_engine().run(false,
                                          QStringLiteral("function f() {\n") + body + QStringLiteral("\n}"),
                                          QStringLiteral("f"), run_limit);
    }

    QString scratch(const QString& name) const { return data.filePath(name); }

    script_test::console_log log;
    // Starts at 0, so a wait succeeds only after the instance has posted.
    vel::semaphore progress{1, 0};
    vel::semaphore data_ready{1, 0};
    trs::manager transitions{4, &data_ready};
    std::unique_ptr<test_instance> instance;
};

// The second instance is made right after the fixture's own, with none in between, which is what
// makes the difference exactly 1.
TEST_F(BaseTest, InstancesGetConsecutiveIds)
{
    auto second = make_instance(QStringLiteral("other.js"));
    EXPECT_EQ(second->get_id(), instance->get_id() + 1);
    EXPECT_TRUE(second->has_id(instance->get_id() + 1));
    EXPECT_FALSE(second->has_id(instance->get_id()));
}

// join() turns the four values into one text, so one comparison checks them together. The device
// name is the one make_instance passes in.
TEST_F(BaseTest, ReportsDeviceAndApiVersion)
{
    EXPECT_EQ(call(QStringLiteral(
                       "return [Zelvaro.get_api_version(), Zelvaro.get_device_name(),"
                       " zelvaro.get_device_channels_count(), Zelvaro.get_capture_sample_rate()].join();"))
                  .toString(),
              QStringLiteral("3.1.0,VT7M,4,100000000"));
}

TEST_F(BaseTest, SampleRateTruncatesTheQuotient)
{
    // In binary floating point 1 / 4e-9 comes out slightly below 250000000, and truncation makes
    // it 249999999 where rounding would not. A period of 0 gives 0 rather than a division result,
    // and 1e-12 would give 1e12, which is capped at the largest int, 2147483647.
    const std::pair<double, int> cases[] = {
        {1e-8, 100000000}, {4e-9, 249999999}, {0.0, 0}, {1e-12, 2147483647}};
    for (const auto& [period_s, rate] : cases) {
        transitions.set_sampling_period(period_s);
        EXPECT_EQ(instance->get_capture_sample_rate(), rate) << period_s;
    }
}

// The order of the reports carries the test: 150 is stored as 100 and posts; 100 then equals the
// stored value and must not post; 40 differs and posts again, even though it is lower. Each
// successful wait takes the post away, so the next wait sees only what came later.
TEST_F(BaseTest, ProgressIsCappedAndPostedOnChangeOnly)
{
    call(QStringLiteral("Zelvaro.report_progress(150);"));
    EXPECT_EQ(instance->get_progress(), 100);
    EXPECT_TRUE(progress.wait(run_limit));
    call(QStringLiteral("Zelvaro.report_progress(100);"));
    // A zero timeout without the infinite flag just polls: the report has already returned, so a
    // post would be there by now.
    EXPECT_FALSE(progress.wait(vel::timeout{0, false}));
    call(QStringLiteral("Zelvaro.report_progress(40);"));
    EXPECT_EQ(instance->get_progress(), 40);
    EXPECT_TRUE(progress.wait(run_limit));
}

TEST_F(BaseTest, ConsoleSlotsWriteAtTheirLevels)
{
    // The info call passes no sample number, and the line then carries -1. The other two pass 12
    // and 3.
    call(QStringLiteral("Zelvaro.console_info_msg('i'); Zelvaro.console_warning_msg('w', 12);"
                        " Zelvaro.console_error_msg('e', 3);"));
    const auto lines = log.all();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].message, QStringLiteral("i"));
    EXPECT_EQ(lines[0].sample, -1);
    EXPECT_EQ(lines[0].level, 0);
    EXPECT_EQ(lines[1].sample, 12);
    EXPECT_EQ(lines[1].level, 1);
    EXPECT_EQ(lines[2].level, 2);
    EXPECT_TRUE(lines[2].prefix.endsWith(QStringLiteral(":Decoder")));
}

TEST_F(BaseTest, EngineeringNotationForcesThreeDigits)
{
    // Two digits are raised to three, so 1500 becomes 1.50 k and not 1.5 k, and the script gets
    // its result along with a warning.
    EXPECT_EQ(call(QStringLiteral("return Zelvaro.engineering_notation(1500, 2);")).toString(),
              QStringLiteral("1.50 k"));
    ASSERT_EQ(log.all().size(), 1u);
    EXPECT_EQ(log.all()[0].level, 1);
    EXPECT_EQ(log.all()[0].message,
              QStringLiteral("Engineering notation needs at least 3 digits. \"digits\" value "
                             "will be forced to 3 (was originally 2."));
    // Without this the warning of the first call would still be in the log, and the check for an
    // empty log below would fail.
    log.clear();
    EXPECT_EQ(call(QStringLiteral("return Zelvaro.engineering_notation(0.0047, 4);")).toString(),
              QStringLiteral("4.700 m"));
    EXPECT_TRUE(log.all().empty());
}

// The number of digits would size the text: refused beyond the bound.
TEST_F(BaseTest, EngineeringNotationRefusesHugeDigitCounts)
{
    // The refusal arrives as an exception the script can catch, so the run still counts as
    // successful at the end of the test.
    EXPECT_EQ(call(QStringLiteral("try { return Zelvaro.engineering_notation(0, 2e9); }"
                                  " catch (e) { return e.message; }"))
                  .toString(),
              QStringLiteral("Engineering notation takes at most 64 digits (was 2000000000)."));
    const QString widest = call(QStringLiteral("return Zelvaro.engineering_notation(1500, 64);")).toString();
    EXPECT_TRUE(widest.startsWith(QStringLiteral("1.500"))) << widest.toStdString();
    EXPECT_TRUE(widest.endsWith(QStringLiteral("0 k"))) << widest.toStdString();
    // 64 digits plus the decimal point, the space and the k make 67 characters.
    EXPECT_EQ(widest.size(), 64 + 3);
    EXPECT_TRUE(instance->get_engine().last_run_ok());
}

// Mode letters work in either case and combination: 'RW' opens the existing file for reading and
// leaves its content alone, while 'wa' opens a new one for writing. A transfer in the direction
// the file was not opened for does nothing and reports no error.
TEST_F(BaseTest, FileModesAndHandles)
{
    {
        // The inner block closes the file before the script opens it, so the two bytes are on disk
        // by then.
        QFile existing(scratch(QStringLiteral("in.bin")));
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write("\x41\xC8", 2);
    }
    const QString in = scratch(QStringLiteral("in.bin"));
    const QString out = scratch(QStringLiteral("out.bin"));
    // Bytes reach the script as signed numbers, so 0xC8 reads as -56. On writing, only the low
    // eight bits count: 456 is 0x1C8 and is stored as 0xC8, the same byte as -56.
    const QString result = call(QStringLiteral("var r = [];\n"
                                               "var a = Zelvaro.file_system_open('%1', 'RW'); r.push(a);\n"
                                               "r.push(Zelvaro.file_system_read_binary(a).join(' '));\n"
                                               "Zelvaro.file_system_write_binary(a, [1, 2]);\n"
                                               "var b = Zelvaro.file_system_open('%2', 'wa'); r.push(b);\n"
                                               "Zelvaro.file_system_write_binary(b, [65, -56, 456]);\n"
                                               "r.push(Zelvaro.file_system_read_binary(b).length);\n"
                                               "r.push(Zelvaro.file_system_open('%2', 'x'));\n"
                                               "Zelvaro.file_system_close(a);\n"
                                               "r.push(Zelvaro.file_system_read_binary(a).length);\n"
                                               "var c = Zelvaro.file_system_open('%1', 'r'); r.push(c);\n"
                                               "r.push(Zelvaro.file_system_read_binary(c).join(' '));\n"
                                               "Zelvaro.file_system_close(b); Zelvaro.file_system_close(b);\n"
                                               "return r.join(';');")
                                    .arg(in, out))
                               .toString();
    // In order: handle 0 for a; its two bytes; handle 1 for b; nothing read from the write-only b;
    // -1 for the unknown mode 'x'; nothing read from the closed a; handle 2 for c, since the
    // closed number 0 is not given out again; and the same two bytes, untouched by the write to a.
    EXPECT_EQ(result, QStringLiteral("0;65 -56;1;0;-1;0;2;65 -56"));
    EXPECT_TRUE(log.all().empty());
    QFile written(out);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("\x41\xC8\xC8", 3));
    QFile unchanged(in);
    ASSERT_TRUE(unchanged.open(QIODevice::ReadOnly));
    EXPECT_EQ(unchanged.readAll(), QByteArray("\x41\xC8", 2));
}

// A handle the run never gave out is the script's mistake: it is told so,
// and no other file is touched (65536 once stood for handle 0).
TEST_F(BaseTest, UnknownFileHandlesRaiseAndReachNoFile)
{
    // With one file open, 0 is the single handle given out, so 1 is the nearest number that must
    // be refused. 65536 and 131072 are multiples of 2^16 and would turn into 0 if a handle were
    // cut to 16 bits.
    const QString path = scratch(QStringLiteral("first.txt"));
    const QString result =
        call(QStringLiteral(
                 "var h = Zelvaro.file_system_open('%1', 'w');\n"
                 "var r = [h];\n"
                 "var uses = [\n"
                 "  function (x) { Zelvaro.file_system_write_text(x, 'X', 'UTF-8'); },\n"
                 "  function (x) { Zelvaro.file_system_write_binary(x, [88]); },\n"
                 "  function (x) { Zelvaro.file_system_read_text(x, 'UTF-8'); },\n"
                 "  function (x) { Zelvaro.file_system_read_binary(x); },\n"
                 "  function (x) { Zelvaro.file_system_close(x); }];\n"
                 "[-1, 1, 65536, 131072, 2147483647].forEach(function (bad) {\n"
                 "  uses.forEach(function (use) {\n"
                 "    try { use(bad); r.push('accepted ' + bad); } catch (e) { r.push(e.message); }\n"
                 "  });\n"
                 "});\n"
                 "return r.join(';');")
                 .arg(path))
            .toString();
    // The script's array starts with the handle it got, followed by five messages, one per file
    // slot, for each of the five bad numbers: 26 entries.
    QStringList expected{QStringLiteral("0")};
    for (const char* bad : {"-1", "1", "65536", "131072", "2147483647"}) {
        for (int use = 0; use < 5; ++use)
            expected << QStringLiteral("Invalid file handle: ") + QLatin1String(bad);
    }
    EXPECT_EQ(result.split(QLatin1Char(';')), expected);
    EXPECT_TRUE(instance->get_engine().last_run_ok());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The write slots were called with 'X' and with byte 88, so an empty file shows that neither
    // reached handle 0.
    EXPECT_TRUE(file.readAll().isEmpty());

    // A closed handle was given out: using it again does nothing, quietly.
    EXPECT_EQ(call(QStringLiteral("Zelvaro.file_system_close(0); Zelvaro.file_system_close(0);"
                                  " Zelvaro.file_system_write_text(0, 'late', 'UTF-8');"
                                  " return Zelvaro.file_system_read_binary(0).length;"))
                  .toInt32(),
              0);
    EXPECT_TRUE(instance->get_engine().last_run_ok());
}

// The descriptors of this process that refer to the file.
int descriptors_open_on(const QString& path)
{
    // The links under /proc/self/fd name resolved paths, so the path is resolved as well before
    // comparing. The file must exist: the canonical path of a missing file is empty and would
    // match nothing useful.
    const QString target = QFileInfo(path).canonicalFilePath();
    int count = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    // QDir::System is needed to list links whose target is no ordinary file, such as pipes and
    // sockets. They do not match the path, but leaving entries out of the listing would make the
    // count depend on Qt's filters.
    for (const QString& entry : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        if (QFile::symLinkTarget(fds.filePath(entry)) == target)
            ++count;
    }
    return count;
}

// A decoder starts a run on every arrival of data: the files its script
// left open go with the run, and the next run numbers its files from 0.
TEST_F(BaseTest, RunsCloseTheFilesTheirScriptsLeftOpen)
{
    const QString path = scratch(QStringLiteral("log.txt"));
    const QString open_and_leave = QStringLiteral("var h = Zelvaro.file_system_open('%1', 'a');"
                                                  " Zelvaro.file_system_write_text(h, 'run;', 'UTF-8');"
                                                  " return h;")
                                       .arg(path);
    // Two calls within one worker run number their files 0 and 1, so handles last across calls.
    // The return to 0 in the next round comes from the end of the worker run, not from the end of
    // a call.
    for (int run = 0; run < 3; ++run) {
        instance->worker_startup_procedure();
        EXPECT_EQ(call(open_and_leave).toInt32(), 0) << run;
        EXPECT_EQ(call(open_and_leave).toInt32(), 1) << run;
        EXPECT_EQ(descriptors_open_on(path), 2) << run;
        instance->worker_done_procedure();
        EXPECT_EQ(descriptors_open_on(path), 0) << run;
    }
    // Handle 0 was given out in the last run, but that run is over: the number is now unknown and
    // raises, unlike a handle closed within the current run, which is ignored quietly.
    EXPECT_EQ(
        call(QStringLiteral("try { Zelvaro.file_system_write_text(0, 'late', 'UTF-8'); return 'written'; }"
                            " catch (e) { return e.message; }"))
            .toString(),
        QStringLiteral("Invalid file handle: 0"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Three rounds of two calls append 'run;' six times, so what the scripts wrote did reach the
    // file although they never closed it.
    EXPECT_EQ(file.readAll(), QByteArray("run;run;run;run;run;run;"));
}

TEST_F(BaseTest, OpenFilesAreLimited)
{
    const QString path = scratch(QStringLiteral("many.txt"));
    // With a limit of 256 the handles run from 0 to 255 and the next open raises. Closing handle 0
    // makes room for one file, which gets the new number 256: the limit counts open files, while
    // numbers keep rising.
    const QString result =
        call(
            QStringLiteral("var last = -1;\n"
                           "for (var i = 0; i < %2; i++) last = Zelvaro.file_system_open('%1', 'a');\n"
                           "var refused = 'opened';\n"
                           "try { Zelvaro.file_system_open('%1', 'a'); } catch (e) { refused = e.message; }\n"
                           "Zelvaro.file_system_close(0);\n"
                           "return [last, refused, Zelvaro.file_system_open('%1', 'a')].join(';');")
                .arg(path)
                .arg(script::file_handles::max_open_files))
            .toString();
    EXPECT_EQ(result, QStringLiteral("255;Too many open files: at most 256 at once;256"));
    // Ends the run with 256 files still open, which must all be gone from the process afterwards.
    instance->worker_done_procedure();
    EXPECT_EQ(descriptors_open_on(path), 0);
}

// A text read hands out at most its bound; the next read goes on from there.
TEST_F(BaseTest, LongTextsAreReadInBoundedParts)
{
    const QString path = scratch(QStringLiteral("long.txt"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Fills the first part exactly with 'a', so the boundary is visible: the first read must
        // end in 'a' and the second must be 'bcdef', with nothing lost or repeated between them.
        // The third read finds the end of the file and returns an empty text.
        file.write(QByteArray(static_cast<int>(script::file_handles::max_text_read), 'a'));
        file.write("bcdef");
    }
    EXPECT_EQ(call(QStringLiteral("var h = Zelvaro.file_system_open('%1', 'r');\n"
                                  "var first = Zelvaro.file_system_read_text(h, 'UTF-8');\n"
                                  "var rest = Zelvaro.file_system_read_text(h, 'UTF-8');\n"
                                  "return [first.length, first.charAt(first.length - 1), rest,"
                                  " Zelvaro.file_system_read_text(h, 'UTF-8').length].join(';');")
                       .arg(path))
                  .toString(),
              QStringLiteral("%1;a;bcdef;0").arg(script::file_handles::max_text_read));
}

TEST_F(BaseTest, TextFilesUseTheNamedCodec)
{
    const QString path = scratch(QStringLiteral("text.txt"));
    call(QStringLiteral("var h = Zelvaro.file_system_open('%1', 'w');\n"
                        "Zelvaro.file_system_write_text(h, '\\u00e9t\\u00e9', 'ISO-8859-1');\n"
                        "Zelvaro.file_system_close(h);\n"
                        "h = Zelvaro.file_system_open('%1', 'a');\n"
                        "Zelvaro.file_system_write_text(h, '!', 'no-such-codec');")
             .arg(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("\xE9t\xE9!"));
    EXPECT_EQ(call(QStringLiteral("var h = Zelvaro.file_system_open('%1', 'r');"
                                  " return Zelvaro.file_system_read_text(h, 'ISO-8859-1');")
                       .arg(path))
                  .toString(),
              QString::fromUtf8("\xC3\xA9t\xC3\xA9!"));
}

TEST_F(BaseTest, GlobalKeysAreSharedBetweenInstances)
{
    // Has its own engine, so the value can reach it only through the global keys and not through a
    // script variable.
    auto other = make_instance(QStringLiteral("other.js"));
    call(QStringLiteral("Zelvaro.set_global_key('shared', 'one'); Zelvaro.set_global_key('shared', 'two');"));
    EXPECT_EQ(other->get_engine()
                  .run(false, QStringLiteral("function g() { return Zelvaro.get_global_key('shared'); }"),
                       QStringLiteral("g"), run_limit)
                  .toString(),
              QStringLiteral("two"));
    EXPECT_EQ(call(QStringLiteral("try { Zelvaro.get_global_key('nobody'); return 'no error'; }"
                                  " catch (e) { return e.message; }"))
                  .toString(),
              QStringLiteral("Global key \"nobody\" not found"));
    // The exception comes before the assignment completes, so v keeps the value it had.
    EXPECT_EQ(call(QStringLiteral("var v = 'x'; try { v = Zelvaro.get_global_key('nobody'); } catch (e) {}"
                                  " return v;"))
                  .toString(),
              QStringLiteral("x"));
}

// The threads write 4 * 500 distinct keys, so each one must read back exactly what it stored,
// whatever the others do at the same time. Joining them before the snapshot ensures that the last
// key, k3_499, is in it.
TEST_F(BaseTest, GlobalKeysTakeWritesFromManyThreads)
{
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([t] {
            for (int i = 0; i < 500; ++i) {
                const QString key = QStringLiteral("k%1_%2").arg(t).arg(i);
                script::global_keys::set(key, key);
                QString value;
                EXPECT_TRUE(script::global_keys::get(key, value));
                EXPECT_EQ(value, key);
            }
        });
    }
    for (std::thread& w : writers)
        w.join();
    EXPECT_EQ(script::global_keys::snapshot().value(QStringLiteral("k3_499")), QStringLiteral("k3_499"));
}

TEST_F(BaseTest, LoadScriptReadsLibraryFilesOnly)
{
    // eval defines helper in the calling script: load_scipt returns the text of the file and does
    // not run it.
    write_script(QStringLiteral("helper.js"), "function helper() { return 5; }\n");
    EXPECT_EQ(call(QStringLiteral("eval(Zelvaro.load_scipt('helper.js')); return helper();")).toInt32(), 5);
    // A missing file is reported in the returned text alone, with no console line, whereas a name
    // that leads out of the folder returns an empty text and writes to the console.
    EXPECT_EQ(call(QStringLiteral("return Zelvaro.load_scipt('none.js');")).toString(),
              QStringLiteral("none.js NOT FOUND!"));
    EXPECT_TRUE(log.all().empty());
    // The file really exists one level above the library folder, so the empty result comes from
    // the check of the name and not from a missing file.
    write_script(QStringLiteral("../secret.js"), "var secret = 1;\n");
    EXPECT_EQ(call(QStringLiteral("return Zelvaro.load_scipt('../secret.js');")).toString(), QString());
    ASSERT_EQ(log.all().size(), 1u);
    EXPECT_EQ(log.all()[0].message,
              QStringLiteral("Script file name leaves the script library folder: ../secret.js"));
}

// With the manager's 4 channels the valid numbers are 0 to 3, so 3 passes and 4 is the first to
// raise. The second call catches nothing, so its error ends the run and shows in the log and in
// last_run_ok().
TEST_F(BaseTest, ChannelAndConditionChecksRaiseScriptErrors)
{
    EXPECT_EQ(call(QStringLiteral("Zelvaro.probe_channel(3); try { Zelvaro.probe_channel(4); }"
                                  " catch (e) { return e.name + ': ' + e.message; }"))
                  .toString(),
              QStringLiteral("RangeError: Invalid channel number"));
    call(QStringLiteral("Zelvaro.probe_check(true); Zelvaro.probe_check(false);"));
    EXPECT_EQ(log.messages().value(0), QStringLiteral("Script error: Error: check failed"));
    EXPECT_FALSE(instance->get_engine().last_run_ok());
}

// An imported page runs on an engine of its own: the errors of the slots it
// calls are its own to catch, and the importing script goes on.
TEST_F(BaseTest, ChecksRaiseIntoTheEngineThatCalled)
{
    // The page catches its own errors and notes them with 'inner caught'. Were one raised in the
    // importing engine instead, its note would be missing here and the outer script would stop
    // before its return.
    write_script(QStringLiteral("page.js"),
                 "function on_draw_gui_decoder() {\n"
                 "  try { Zelvaro.probe_channel(9); Zelvaro.console_info_msg('not raised'); }\n"
                 "  catch (e) { Zelvaro.console_info_msg('inner caught ' + e.name); }\n"
                 "  try { Zelvaro.probe_check(false); }\n"
                 "  catch (e) { Zelvaro.console_info_msg('inner caught ' + e.message); }\n"
                 "  try { Zelvaro.get_global_key('no such key'); }\n"
                 "  catch (e) { Zelvaro.console_info_msg('inner caught ' + e.message); }\n"
                 "  try { Zelvaro.gui_import_from_trigger('page.js'); }\n"
                 "  catch (e) { Zelvaro.console_info_msg('inner caught ' + e.message); }\n"
                 "}\n");
    EXPECT_EQ(call(QStringLiteral("Zelvaro.gui_import_from_decoder('page.js'); return 'outer goes on';"))
                  .toString(),
              QStringLiteral("outer goes on"));
    EXPECT_TRUE(instance->get_engine().last_run_ok());
    // The filter keeps the notes and drops whatever else the slots wrote. The comparison covers
    // order and number, so a check that failed to raise is noticed as a gap.
    EXPECT_EQ(
        log.messages().filter(QStringLiteral("caught")),
        (QStringList{QStringLiteral("inner caught RangeError"), QStringLiteral("inner caught check failed"),
                     QStringLiteral("inner caught Global key \"no such key\" not found"),
                     QStringLiteral("inner caught Importing trigger GUI from page.js failed.")}));

    // Called from no script at all: the console has the text, no engine is touched.
    log.clear();
    instance->probe_channel(9);
    EXPECT_EQ(log.messages(), QStringList{QStringLiteral("Invalid channel number")});
    EXPECT_EQ(call(QStringLiteral("return 7;")).toInt32(), 7);
    EXPECT_TRUE(instance->get_engine().last_run_ok());
}

TEST_F(BaseTest, UnknownGuiItemRaisesError)
{
    // Nothing in the script catches the error, so it ends up on the console with the 'Script
    // error: ' prefix.
    call(QStringLiteral("Zelvaro.gui_get_value('nothing');"));
    EXPECT_EQ(log.messages().value(0),
              QStringLiteral("Script error: Error: GUI item cannot be found: nothing"));
}

TEST_F(BaseTest, StatusFollowsTheWorkerLifecycle)
{
    // Atomic because the signal is emitted on whichever thread changes the status, and the second
    // stop() runs on a thread of its own.
    std::atomic<int> changes{0};
    const auto connection =
        QObject::connect(instance.get(), &script::base::status_changed, [&](script::status) { ++changes; });
    // Without a worker, the stop returns at once (it would wait for good).
    instance->stop();
    EXPECT_EQ(instance->get_status(), script::status::stopping);
    EXPECT_TRUE(instance->abort_is_requested());

    // Starting a worker also takes back the earlier stop request, so a stop from before the start
    // does not carry over.
    instance->worker_startup_procedure();
    EXPECT_EQ(instance->get_status(), script::status::idle);
    EXPECT_FALSE(instance->abort_is_requested());
    std::atomic<bool> stopped{false};
    // With a worker started, stop() blocks until worker_done_procedure(), so it needs a thread
    // apart from the one that makes that call.
    std::thread stopper([&] {
        instance->stop();
        stopped = true;
    });
    // The stop has begun and waits for the worker.
    ASSERT_TRUE(test_wait::until([&] { return instance->get_status() == script::status::stopping; }));
    EXPECT_FALSE(stopped.load());
    instance->worker_done_procedure();
    stopper.join();
    EXPECT_EQ(instance->get_status(), script::status::idle);
    // The changes are stopping and idle for the stop without a worker and the start after it, then
    // stopping and idle again for the second stop and the end of the worker.
    EXPECT_EQ(changes.load(), 4);
    // The lambda refers to the local counter, while the instance lives on until the fixture is
    // torn down.
    QObject::disconnect(connection);
}

// A stop that comes while the worker is about to begin its run ends that run
// as it begins, instead of waiting for the whole script.
TEST_F(BaseTest, StopBeforeTheWorkerRunBeginsEndsThatRun)
{
    instance->worker_startup_procedure();
    vel::semaphore gate{1, 0};
    std::thread worker([&] {
        // Holds the worker between its startup and its run until the abort is known to be pending,
        // which fixes the order the test is about.
        gate.wait(vel::timeout{0, true});
        instance->get_engine().run(
            false, QStringLiteral("function f() { Zelvaro.console_info_msg('began'); while (true) {} }"),
            QStringLiteral("f"), run_limit);
        instance->worker_done_procedure();
    });
    std::thread stopper([&] { instance->stop(); });
    ASSERT_TRUE(test_wait::until([&] { return instance->get_engine().abort_is_pending(); }));
    gate.notify();
    stopper.join();
    worker.join();

    // The script's first statement would have logged 'began', so an empty log shows that the run
    // ended before the script did anything.
    EXPECT_TRUE(log.all().empty());
    EXPECT_FALSE(instance->get_engine().last_run_ok());
    EXPECT_EQ(instance->get_status(), script::status::idle);
    // The stop was for that run only.
    EXPECT_EQ(call(QStringLiteral("return 5;")).toInt32(), 5);

    // A worker that ends without a run leaves no stop behind either.
    instance->worker_startup_procedure();
    // Here the worker never runs a script, so no run uses up the pending abort.
    // worker_done_procedure() has to clear it, or the following call would be ended in its place.
    std::thread second_stopper([&] { instance->stop(); });
    ASSERT_TRUE(test_wait::until([&] { return instance->get_engine().abort_is_pending(); }));
    instance->worker_done_procedure();
    second_stopper.join();
    EXPECT_EQ(call(QStringLiteral("return 6;")).toInt32(), 6);
}

// A stop waits for the worker's signal, not for a moment when it finds the
// worker done: it returns even when a new run begins right after the end.
TEST_F(BaseTest, StopCompletesOnceTheWorkerSignalsItsEnd)
{
    // The startup directly after the end leaves hardly a moment in which the instance looks idle.
    // A stop() that polled for that state could miss it and then wait for the second run.
    instance->worker_startup_procedure();
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        instance->stop();
        stopped = true;
    });
    for (int i = 0; i < 500 && !instance->abort_is_requested(); ++i)
        QThread::msleep(10);
    ASSERT_TRUE(instance->abort_is_requested());
    instance->worker_done_procedure();
    instance->worker_startup_procedure();
    // Up to 500 sleeps of 10 ms, about five seconds, so that a stop() which does not return fails
    // the check below instead of hanging the test.
    for (int i = 0; i < 500 && !stopped; ++i)
        QThread::msleep(10);
    EXPECT_TRUE(stopped.load());
    // Lets the stopper go in any case, and leaves the instance idle.
    instance->worker_done_procedure();
    stopper.join();
}

// An exception inside a slot (here from the owner's console callback) cannot
// pass through the interpreter: the script's run fails with the error on the
// console, the script cannot catch it, and the instance serves on.
TEST_F(BaseTest, ExceptionsInsideSlotsFailTheRunNotTheProcess)
{
    // Throws on the four agreed messages and passes other lines on to the log. The error report
    // for the failed run goes through this same callback, so it must get through for the test to
    // see it.
    const auto failing_console = [this](const QString& msg, const QString& prefix, std::int64_t sample,
                                        int level) {
        if (msg == QLatin1String("throw 0"))
            throw std::bad_alloc();
        if (msg == QLatin1String("throw 1"))
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        if (msg == QLatin1String("throw 2"))
            throw std::out_of_range("no such line");
        if (msg == QLatin1String("throw 3"))
            throw 3;
        log.callback()(msg, prefix, sample, level);
    };
    instance =
        std::make_unique<test_instance>(script::kind::decoder, QStringLiteral("decoder.js"), failing_console,
                                        QStringLiteral("VT7M"), &transitions, &progress);
    // Exceptions derived from std::exception are reported by their what() text. The thrown int has
    // none and becomes 'unknown exception'.
    const std::pair<int, const char*> cases[] = {{0, "std::bad_alloc"},
                                                 {1, "Resource temporarily unavailable"},
                                                 {2, "no such line"},
                                                 {3, "unknown exception"}};
    for (const auto& [kind, what] : cases) {
        log.clear();
        const QString notes =
            call(QStringLiteral(
                     "var notes = [];\n"
                     "try { Zelvaro.console_info_msg('throw %1'); } catch (e) { notes.push('caught'); }\n"
                     "notes.push('went on');\n"
                     "return notes.join();")
                     .arg(kind))
                .toString();
        // The run returns no notes at all: the script neither passed over the failed call nor
        // entered its catch block. Both checks are needed to exclude the two ways it could have
        // gone on.
        EXPECT_NE(notes, QStringLiteral("went on")) << kind;
        EXPECT_NE(notes, QStringLiteral("caught,went on")) << kind;
        EXPECT_FALSE(instance->get_engine().last_run_ok()) << kind;
        EXPECT_EQ(log.messages().value(0),
                  QStringLiteral("Script error: Error: Internal error: ") + QLatin1String(what))
            << kind;
        // The next run on the same engine works and resets last_run_ok(), so the failure stays
        // with the run it happened in.
        EXPECT_EQ(call(QStringLiteral("Zelvaro.console_info_msg('fine'); return 7;")).toInt32(), 7);
        EXPECT_TRUE(instance->get_engine().last_run_ok());
    }
}

// No progress has been reported, so the semaphore is still at 0 and the post can only come from
// the destructor.
TEST_F(BaseTest, DestructionPostsTheProgressNotifier)
{
    instance.reset();
    EXPECT_TRUE(progress.wait(run_limit));
}

QByteArray record_of(const test_instance& inst)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    inst.write(out);
    return bytes;
}

TEST_F(BaseTest, RecordRoundTripRestoresPageNameAndKeys)
{
    instance->get_gui().add_text_input(QStringLiteral("t"), QStringLiteral("Text"), QStringLiteral("abc"));
    instance->set_script_instance_name(QStringLiteral("my uart"));
    // The keys are put in place before the record is made and emptied after it, so the value found
    // at the end must have come out of the record and not from the process.
    script::global_keys::replace({{QStringLiteral("k"), QStringLiteral("v")}});
    const QByteArray bytes = record_of(*instance);
    script::global_keys::replace({});

    auto restored = make_instance(QStringLiteral("decoder.js"));
    QDataStream in(bytes);
    restored->read(in);
    EXPECT_EQ(in.status(), QDataStream::Ok);
    // The reader has to consume exactly what write() produced; bytes left over would be taken for
    // the start of whatever follows in the stream.
    EXPECT_TRUE(in.atEnd());
    EXPECT_EQ(restored->get_script_instance_name(), QStringLiteral("my uart"));
    EXPECT_EQ(restored->get_gui().get_item(QStringLiteral("t")).value, QStringLiteral("abc"));
    EXPECT_EQ(script::global_keys::snapshot().value(QStringLiteral("k")), QStringLiteral("v"));
}

// Version 0 holds the version number and the page, version 1 adds the instance name. Neither holds
// global keys, so reading them must leave the keys of the process as they are.
TEST_F(BaseTest, OlderRecordsRestoreWhatTheyHold)
{
    QByteArray v0;
    {
        QDataStream out(&v0, QIODevice::WriteOnly);
        out << qint32(0) << instance->get_gui();
    }
    QByteArray v1 = v0;
    // QDataStream writes integers big-endian, so byte 3 is the low byte of the leading version
    // number and this turns 0 into 1.
    v1[3] = 1;
    {
        // Append continues behind the bytes copied from v0; WriteOnly alone would start over at
        // the front.
        QDataStream out(&v1, QIODevice::WriteOnly | QIODevice::Append);
        out << QStringLiteral("named");
    }
    script::global_keys::replace({{QStringLiteral("keep"), QStringLiteral("me")}});
    for (const QByteArray& bytes : {v0, v1}) {
        auto restored = make_instance(QStringLiteral("decoder.js"));
        restored->set_script_instance_name(QStringLiteral("before"));
        QDataStream in(bytes);
        restored->read(in);
        EXPECT_EQ(in.status(), QDataStream::Ok);
        // A version 0 record carries no name, so the one set beforehand stays. Version 1 replaces
        // it.
        EXPECT_EQ(restored->get_script_instance_name(),
                  bytes == v0 ? QStringLiteral("before") : QStringLiteral("named"));
    }
    EXPECT_EQ(script::global_keys::snapshot().value(QStringLiteral("keep")), QStringLiteral("me"));
}

TEST_F(BaseTest, DamagedRecordKeepsTheGlobalKeys)
{
    script::global_keys::replace({{QStringLiteral("keep"), QStringLiteral("me")}});
    QByteArray bytes = record_of(*instance);
    // The missing bytes make the reader run past the end, which sets the stream's status. The keys
    // must survive such a partial read.
    bytes.chop(3);
    QDataStream in(bytes);
    make_instance(QStringLiteral("decoder.js"))->read(in);
    EXPECT_NE(in.status(), QDataStream::Ok);
    EXPECT_EQ(script::global_keys::snapshot().value(QStringLiteral("keep")), QStringLiteral("me"));

    QByteArray future;
    // Version 3 is newer than the reader knows. It cannot tell what follows, so it marks the
    // stream as corrupt instead of reading on.
    QDataStream(&future, QIODevice::WriteOnly) << qint32(3) << qint32(0);
    QDataStream in_future(future);
    make_instance(QStringLiteral("decoder.js"))->read(in_future);
    EXPECT_EQ(in_future.status(), QDataStream::ReadCorruptData);
}

} // namespace
