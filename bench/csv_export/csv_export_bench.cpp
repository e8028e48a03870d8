// The CSV export: channel levels of 10^7 transitions (ZELVARO_BENCH_CSV_TRANSITIONS
// sets another count) over 1 and over 16 channels, and the raw data of 10^6
// decoded items: lines/s, MB/s, how far the process's peak memory rises
// during an export (it must not grow with the file), and the time from
// abort() to the end of the export thread.

#include "common/no_secrets.h"
#include "global/app_settings.h"
#include "highlevel/mainwindow/splitterview/csvexport/export_to_csv_thread.h"
#include "highlevel/workspace/script_manager.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"

#include "features/scripting/decoder/decoder.h"
#include "features/trs/manager.h"
#include "features/trs/store.h"
#include "features/views_storage/raw_datastorage.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Times real export threads over synthetic workspaces that are built before the clock starts. The
// application, the settings and a do-nothing decoder script are set up once, before either builder
// creates its workspace. Each export benchmark then reads the resident memory, resets the kernel's
// peak figure, launches the thread and waits for its end; the file size, the elapsed time and the
// new peak give the counters. The abort benchmark instead waits for a progress report and times
// only the shutdown. All three hand their own clock readings to the library.
struct environment
{
    // Declared before the settings, so it is destroyed after them: the folder outlives the
    // AppSettings whose data path lies inside it.
    QTemporaryDir dir;
    std::unique_ptr<AppSettings> settings;
};

environment& bench_environment()
{
    // QApplication keeps referring to argc and argv for as long as it lives, so they are static
    // too.
    static int argc = 1;
    static char name[] = "bench_csv_export";
    static char* argv[] = {name, nullptr};
    // Must be set before the QApplication is constructed, which is when the platform is chosen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The settings before the application, as at start-up: statics end in
    // reverse order, so the application goes first.
    static environment env;
    static QApplication app(argc, argv);
    // True on the first call only; later calls return the same environment untouched.
    if (!env.settings) {
        // Drops every Qt message from here on, so logging neither clutters the output nor costs
        // time in the measured exports.
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        env.settings = std::make_unique<AppSettings>(env.dir.filePath(QStringLiteral("data")),
                                                     std::make_shared<NoSecrets>());
        AppSettings::setGlobal(env.settings.get());
        QDir().mkpath(env.settings->userScriptFolder());
        // raw_items_case() adds its decoder by this file name, so the script has to be on disk
        // first. Its decode function is empty: the items come from the benchmark, not from
        // decoding.
        QFile script(env.settings->userScriptFolder() + QStringLiteral("quiet.js"));
        script.open(QIODevice::WriteOnly);
        script.write("/*\n<NAME>quiet</NAME>\n*/\nfunction on_decode_signals(resume) {}\n");
    }
    return env;
}

std::uint64_t transitions_count()
{
    bool ok = false;
    const qulonglong count = qgetenv("ZELVARO_BENCH_CSV_TRANSITIONS").toULongLong(&ok);
    // An unset, unreadable or zero value falls back to 10,000,000.
    return ok && count > 0 ? count : 10000000ULL;
}

double rss_kb(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0.0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // The key includes its colon. A line such as "VmRSS:  204800 kB" is cut after the key,
        // trimmed and split at spaces, giving 204800; a key that is not found gives 0.
        if (line.startsWith(key))
            return line.mid(static_cast<int>(qstrlen(key))).trimmed().split(' ').value(0).toDouble();
    }
    return 0.0;
}

// Lets the peak figure start again from the memory in use now.
void reset_peak()
{
    // Writing 5 sets VmHWM back to the current resident size. Otherwise the peak reached while
    // building the workspace would still stand and hide the rise of the export.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// A workspace whose `channels` channels share the transitions, each change
// instant belonging to one channel. Each benchmark keeps its own and lets it
// go before it returns, while the device layer's globals still stand.
std::unique_ptr<Workspace> channel_workspace(int channels)
{
    bench_environment();
    auto workspace = std::make_unique<Workspace>(QStringLiteral("6405732A0001"), nullptr);
    trs::manager& store = workspace->get_device()->get_trs_manager();
    store.reset(4e-9, trs::manager::all_channels);
    const std::uint64_t total = transitions_count();
    // One list per channel of the device, so `channels` must be at least 1 and at most
    // channels_count().
    std::vector<std::vector<trs::transition>> lists(store.channels_count());
    for (auto& list : lists)
        list.push_back({0, 0});
    for (std::uint64_t k = 0; k < total; ++k) {
        const std::uint64_t channel = k % static_cast<std::uint64_t>(channels);
        auto& list = lists[channel];
        // Change k falls on sample 3 * (k + 1) of channel k % channels. With 16 channels, channel
        // 0 changes at samples 3, 51, 99 and so on. The list already holds the level 0 at sample
        // 0, so its size is 1 at the first change and the levels alternate 1, 0, 1.
        list.push_back({3 * (k + 1), static_cast<std::uint8_t>(list.size() & 1)});
    }
    // The last change is at 3 * total, so the capture ends 6 samples after it: 30,000,006 for the
    // default count.
    const std::int64_t end = static_cast<std::int64_t>(3 * (total + 2));
    for (std::uint64_t c = 0; c < store.channels_count(); ++c) {
        trs::store& target = *store.get_channel_store(c).transitions;
        target.add_batch(lists[c].data(), lists[c].size());
        target.set_end(end, target.get_end_state().level);
        // The swap releases the list's buffer as soon as the store has its transitions; clear()
        // would keep the capacity allocated.
        std::vector<trs::transition>().swap(lists[c]);
    }
    return workspace;
}

// A workspace and the id of the decoder that holds its items; the id is meaningful only within
// that workspace.
struct raw_case
{
    std::unique_ptr<Workspace> workspace;
    quint64 decoder = 0;
};

raw_case raw_items_case()
{
    bench_environment();
    raw_case c;
    c.workspace = std::make_unique<Workspace>(QStringLiteral("6405732A0001"), nullptr);
    Workspace_device& device = *c.workspace->get_device();
    trs::manager& store = device.get_trs_manager();
    store.reset(4e-9, trs::manager::all_channels);
    constexpr qint64 items = 1000000;
    for (std::uint64_t ch = 0; ch < store.channels_count(); ++ch) {
        trs::store& target = *store.get_channel_store(ch).transitions;
        target.add(0, 0);
        // Every channel stays at 0 up to sample 10,000,010, beyond the last item's end at
        // 9,999,998.
        target.set_end(items * 10 + 10, 0);
    }
    auto decoder = device.get_script_manager().add_decoder(QStringLiteral("quiet.js"));
    decoder->hold_restarts(true);
    decoder->set_script_instance_name(QStringLiteral("UART"));
    c.decoder = decoder->get_id();
    // Items start 10 samples apart, last 8 and alternate between 0 and 1 in the second argument.
    // Item 10 runs from 100 to 108 with the text "0x0a"; the texts repeat every 256 items.
    for (qint64 i = 0; i < items; ++i)
        device.get_raw_storage().append(c.decoder, static_cast<int>(i % 2), i * 10, i * 10 + 8,
                                        QStringLiteral("0x%1").arg(i % 256, 2, 16, QLatin1Char('0')));
    return c;
}

// Runs one export to its end; false when it did not finish.
bool run_export(ExportToCsvThread& thread)
{
    std::atomic<bool> finished{false};
    // A direct connection runs the lambda in the thread that emits the signal. A queued one would
    // need an event loop here, while this thread is blocked in wait(); the flag is atomic because
    // two threads may touch it.
    const auto connection = QObject::connect(
        &thread, &ExportToCsvThread::exportFinish, &thread, [&finished](MODE_EXPORT) { finished = true; },
        Qt::DirectConnection);
    thread.wait();
    QObject::disconnect(connection);
    return finished.load();
}

void report(benchmark::State& state, double seconds, qint64 lines, const QString& file, double peak_rise_kb)
{
    const double bytes = static_cast<double>(QFileInfo(file).size());
    // The registrations use manual time, so this is the duration the library reports. File sizes
    // are in units of 10^6 bytes, while the memory rise divides kB by 1024: 200,000,000 bytes in 4
    // s show as 200 MB and 50 MB/s.
    state.SetIterationTime(seconds);
    state.counters["lines_per_s"] = static_cast<double>(lines) / seconds;
    state.counters["MB_per_s"] = bytes / 1e6 / seconds;
    state.counters["file_MB"] = bytes / 1e6;
    state.counters["peak_rise_MB"] = peak_rise_kb / 1024.0;
}

void BM_ChannelExport(benchmark::State& state)
{
    const int channels = static_cast<int>(state.range(0));
    const std::unique_ptr<Workspace> owned = channel_workspace(channels);
    Workspace& workspace = *owned;
    trs::manager& store = workspace.get_device()->get_trs_manager();
    const QString file = bench_environment().dir.filePath(QStringLiteral("channels.csv"));
    for (auto _ : state) {
        ExportToCsvThread thread(nullptr);
        QList<CsvChannelsIterator*> list;
        for (int c = 0; c < channels; ++c)
            list << new CsvChannelsIterator(static_cast<quint8>(c), QStringLiteral("CH%1").arg(c),
                                            store.get_iterator(static_cast<std::uint64_t>(c)));
        // Read once the workspace, the thread object and the iterators exist, so their memory is
        // in the base and not in the reported rise.
        const double base = rss_kb("VmRSS:");
        reset_peak();
        const auto start = std::chrono::steady_clock::now();
        thread.launchExport(&workspace, list, file);
        const bool ok = run_export(thread);
        // run_export() returns after the thread has ended, so the time covers the whole export and
        // not just its launch.
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!ok) {
            state.SkipWithError("the export did not finish");
            break;
        }
        // The line count is calculated from the transitions, 10,000,002 by default, and not read
        // back from the file.
        report(state, seconds, static_cast<qint64>(transitions_count()) + 2, file, rss_kb("VmHWM:") - base);
    }
    QFile::remove(file);
}

void BM_RawExport(benchmark::State& state)
{
    const raw_case c = raw_items_case();
    const QString file = bench_environment().dir.filePath(QStringLiteral("raw.csv"));
    for (auto _ : state) {
        ExportToCsvThread thread(nullptr);
        const double base = rss_kb("VmRSS:");
        reset_peak();
        const auto start = std::chrono::steady_clock::now();
        thread.launchExport(c.workspace.get(), file, QList<quint64>{c.decoder});
        const bool ok = run_export(thread);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!ok) {
            state.SkipWithError("the export did not finish");
            break;
        }
        // The line count repeats the `items` constant of raw_items_case(); change both together.
        report(state, seconds, 1000000, file, rss_kb("VmHWM:") - base);
    }
    QFile::remove(file);
}

// From abort() to the thread's end, once the export has written a tenth.
void BM_AbortToEnd(benchmark::State& state)
{
    const std::unique_ptr<Workspace> owned = channel_workspace(16);
    Workspace& workspace = *owned;
    trs::manager& store = workspace.get_device()->get_trs_manager();
    const QString file = bench_environment().dir.filePath(QStringLiteral("aborted.csv"));
    for (auto _ : state) {
        ExportToCsvThread thread(nullptr);
        std::mutex mutex;
        std::condition_variable reached;
        bool tenth = false;
        // Direct again, as this thread sleeps on the condition variable and runs no event loop.
        QObject::connect(
            &thread, &ExportToCsvThread::progressChanged, &thread,
            [&](qint8 p) {
                if (p < 10)
                    return;
                {
                    // Set under the mutex, so the change cannot slip in between the waiter's check
                    // of the flag and its sleep.
                    std::lock_guard<std::mutex> lock(mutex);
                    tenth = true;
                }
                reached.notify_all();
            },
            Qt::DirectConnection);
        QList<CsvChannelsIterator*> list;
        for (int c = 0; c < 16; ++c)
            list << new CsvChannelsIterator(static_cast<quint8>(c), QStringLiteral("CH%1").arg(c),
                                            store.get_iterator(static_cast<std::uint64_t>(c)));
        thread.launchExport(&workspace, list, file);
        {
            // Waits without taking a core from the export.
            std::unique_lock<std::mutex> lock(mutex);
            // The predicate returns at once if the tenth was reached before this wait began, and
            // goes back to sleep on a spurious wake-up.
            reached.wait(lock, [&] { return tenth; });
        }
        const auto start = std::chrono::steady_clock::now();
        thread.abort();
        // Also keeps the lambda's references valid: the mutex, the condition variable and the flag
        // are locals of this iteration and must outlast the thread.
        thread.wait();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

// A fixed iteration count keeps the library from calling the function again with larger counts,
// which would rebuild the workspace each time.
BENCHMARK(BM_ChannelExport)->Arg(1)->Arg(16)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RawExport)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
// Five aborts share one workspace, and the reported time is their mean.
BENCHMARK(BM_AbortToEnd)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(5);

} // namespace
