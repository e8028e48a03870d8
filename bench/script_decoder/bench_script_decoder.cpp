// Decoding speed of the built-in UART, SPI and I2C decoders through the
// decoder runner: one million bytes each, sampled at 1 MHz. The time of the
// decoding call ("on_decode_signals") is reported apart from the runner's
// fixed waits for more data that end every run; "job_s" is the whole job,
// from the first transition written to the last decoded item. The resident
// memory that the decoded items, hex bytes, packets and raw texts add on top
// of the transitions is reported per decoded byte ("rss_per_byte"); the
// "views" case keeps the hex and raw views' list models filled as well, as
// they are while a user looks at the decoded data.

#include "common/no_secrets.h"
#include "features/extended_channels/vac_manager.h"
#include "features/item_models/hex_data_model.h"
#include "features/item_models/packet_tree_model.h"
#include "features/item_models/raw_data_model.h"
#include "features/scripting/decoder/builtin_scripts.h"
#include "features/scripting/decoder/decoder.h"
#include "features/trs/manager.h"
#include "features/views_storage/decitems/global_store.h"
#include "features/views_storage/hex_datastorage.h"
#include "features/views_storage/packetdata/packet_storage.h"
#include "features/views_storage/raw_datastorage.h"
#include "global/app_settings.h"
#include "vel_cpp/utils/vel_semaphore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMap>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

constexpr double sample_rate = 1e6;
// ZELVARO_BENCH_BYTES shortens the input for profiling under valgrind.
const std::int64_t byte_count = qEnvironmentVariableIsSet("ZELVARO_BENCH_BYTES")
                                    ? qEnvironmentVariableIntValue("ZELVARO_BENCH_BYTES")
                                    : 1000000;

void quiet_messages(QtMsgType, const QMessageLogContext&, const QString&) {}

QCoreApplication& application()
{
    static int argc = 1;
    static char name[] = "bench_script_decoder";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// A library folder with the shipped scripts and the stores of one workspace.
struct workspace
{
    workspace()
    {
        application();
        qInstallMessageHandler(quiet_messages);
        settings = std::make_unique<AppSettings>(data.path(), std::make_shared<NoSecrets>());
        AppSettings::setGlobal(settings.get());
        QDir().mkpath(settings->userScriptFolder());
        script::register_builtin_scripts();
        settings->loadRessourceDec(false, false);
        transitions.set_sampling_period(1.0 / sample_rate);
    }

    ~workspace() { AppSettings::setGlobal(nullptr); }

    std::uint64_t transition_count = 0;
    QTemporaryDir data;
    std::unique_ptr<AppSettings> settings;
    vel::semaphore progress{1, 0};
    vel::semaphore data_ready{1, 0};
    trs::manager transitions{4, &data_ready};
    HexDatastorage hex;
    PacketStorage packets;
    RawDatastorage raw;
    decitems::global_store items;
    vac::manager vacs;
};

// Appends level changes to one channel, counting them.
struct channel_writer
{
    trs::store* store;
    int level;
    std::uint64_t* count;

    void set(std::int64_t sample, int new_level)
    {
        if (new_level == level)
            return;
        store->add(static_cast<std::uint64_t>(sample), new_level);
        level = new_level;
        ++*count;
    }
};

std::uint32_t next_random(std::uint32_t& state)
{
    state = state * 1664525U + 1013904223U;
    return state >> 24;
}

// 8N1 frames at 115200 baud on channel 0, back to back.
void write_uart(workspace& w)
{
    const double spb = sample_rate / 115200.0;
    for (std::uint64_t ch = 0; ch < 4; ++ch)
        w.transitions.get_channel_store(ch).transitions->set_end(0, ch == 0 ? 1 : 0);
    channel_writer line{w.transitions.get_channel_store(0).transitions, 1, &w.transition_count};
    std::uint32_t seed = 12345;
    double at = spb * 10;
    for (std::int64_t i = 0; i < byte_count; ++i) {
        const std::uint32_t value = next_random(seed);
        line.set(std::llround(at), 0);
        for (int bit = 0; bit < 8; ++bit)
            line.set(std::llround(at + spb * (1 + bit)), static_cast<int>((value >> bit) & 1U));
        line.set(std::llround(at + spb * 9), 1);
        at += spb * 10;
    }
    const std::int64_t end = std::llround(at + spb * 10);
    for (std::uint64_t ch = 0; ch < 4; ++ch)
        w.transitions.get_channel_store(ch).transitions->set_end(end, ch == 0 ? 1 : 0);
}

// SPI mode 0 at 125 kHz: MOSI 0, MISO 1, SCLK 2, CS 3; 16 bytes per chip select.
void write_spi(workspace& w)
{
    const std::int64_t half = 4;
    for (std::uint64_t ch = 0; ch < 4; ++ch)
        w.transitions.get_channel_store(ch).transitions->set_end(0, ch == 3 ? 1 : 0);
    channel_writer mosi{w.transitions.get_channel_store(0).transitions, 0, &w.transition_count};
    channel_writer miso{w.transitions.get_channel_store(1).transitions, 0, &w.transition_count};
    channel_writer clk{w.transitions.get_channel_store(2).transitions, 0, &w.transition_count};
    channel_writer cs{w.transitions.get_channel_store(3).transitions, 1, &w.transition_count};
    std::uint32_t seed = 777;
    std::int64_t at = 10;
    for (std::int64_t i = 0; i < byte_count; ++i) {
        if (i % 16 == 0) {
            cs.set(at, 0);
            at += half * 2;
        }
        const std::uint32_t out = next_random(seed);
        const std::uint32_t in = next_random(seed);
        for (int bit = 7; bit >= 0; --bit) {
            mosi.set(at, static_cast<int>((out >> bit) & 1U));
            miso.set(at, static_cast<int>((in >> bit) & 1U));
            clk.set(at, 0);
            clk.set(at + half, 1);
            at += half * 2;
        }
        clk.set(at, 0);
        if (i % 16 == 15) {
            at += half * 2;
            cs.set(at, 1);
            at += half * 4;
        }
    }
    for (std::uint64_t ch = 0; ch < 4; ++ch) {
        trs::store* store = w.transitions.get_channel_store(ch).transitions;
        store->set_end(at + 100, static_cast<std::uint8_t>(store->get_end_state().level & 1));
    }
}

// I2C on SDA 0 and SCL 1 at 125 kHz: transfers of a write address and 16
// data bytes, each acknowledged, between a start and a stop condition.
void write_i2c(workspace& w)
{
    const std::int64_t quarter = 2;
    for (std::uint64_t ch = 0; ch < 4; ++ch)
        w.transitions.get_channel_store(ch).transitions->set_end(0, ch < 2 ? 1 : 0);
    channel_writer sda{w.transitions.get_channel_store(0).transitions, 1, &w.transition_count};
    channel_writer scl{w.transitions.get_channel_store(1).transitions, 1, &w.transition_count};
    std::int64_t at = quarter * 8;
    // SDA, SCL (-1: unchanged), then the time held.
    const auto step = [&](int data, int clock, std::int64_t quarters) {
        if (data >= 0)
            sda.set(at, data);
        if (clock >= 0)
            scl.set(at, clock);
        at += quarter * quarters;
    };
    const auto bit = [&](int value) {
        step(value, -1, 1);
        step(-1, 1, 2);
        step(-1, 0, 1);
    };
    const auto byte = [&](std::uint32_t value) {
        for (int i = 7; i >= 0; --i)
            bit(static_cast<int>((value >> i) & 1U));
        bit(0);
    };
    std::uint32_t seed = 4242;
    for (std::int64_t i = 0; i < byte_count; ++i) {
        if (i % 16 == 0) {
            step(1, -1, 1);
            step(-1, 1, 2);
            step(0, -1, 2);
            step(-1, 0, 1);
            byte(0xA0);
        }
        byte(next_random(seed));
        if (i % 16 == 15 || i + 1 == byte_count) {
            step(0, -1, 1);
            step(-1, 1, 2);
            step(1, -1, 4);
        }
    }
    for (std::uint64_t ch = 0; ch < 4; ++ch) {
        trs::store* store = w.transitions.get_channel_store(ch).transitions;
        store->set_end(at + 100, static_cast<std::uint8_t>(store->get_end_state().level & 1));
    }
}

// CPU time of the whole process, in seconds: less disturbed by other
// programs on the machine than the wall-clock time.
double process_cpu_s()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Resident memory of the process in bytes, after handing freed heap
// memory back to the system so that an earlier run does not hide growth.
double resident_bytes()
{
    malloc_trim(0);
    long pages = 0;
    long resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

struct run_times
{
    double decode_s = 0; // the call that decodes everything there is
    double decode_cpu_s = 0;
    double runner_s = 0; // from start to the end of the run
    qint64 hex_bytes = 0;
    double job_s = 0;         // from the first transition written to the end of the decoding call
    double rss_before = 0;    // transitions written, no decoder yet
    double rss_after = 0;     // everything decoded, decoder gone, the stores full
    // What the hex, packet and raw storages' records and the decoder items
    // take, tables included.
    double hex_held = 0;
    double packets_held = 0;
    double raw_held = 0;
    double items_held = 0;
    qint64 packet_count = 0;
    qint64 raw_count = 0;
    double views_catch_up_s = 0; // after the decoding call, until the models hold every row
    // The packet tree's top-level and child rows, when it is filled.
    qint64 tree_roots = 0;
    qint64 tree_children = 0;
};

// The list models of the hex and raw views over a workspace's storages,
// and with packets the packet view's tree model too. Their rows arrive
// through queued calls, so whoever waits for the decoder runs the event loop
// meanwhile; a 1 ms timer wakes it to look at the decoder without spinning.
struct views
{
    views(workspace& w, bool with_packets) : hex(&w.hex), raw(&w.raw)
    {
        if (with_packets)
            packets = std::make_unique<PacketTreeModel>(&w.packets);
        tick.start(1);
    }

    bool filled(const workspace& w) const
    {
        // Every packet is a root or a root's child.
        const auto packet_rows = [this] {
            int rows = packets->rowCount();
            for (int root = packets->rowCount() - 1; root >= 0; --root)
                rows += packets->rowCount(packets->index(root, 0));
            return rows;
        };
        return hex.rowCount() == w.hex.count() && raw.rowCount() == w.raw.count() &&
               (!packets || packet_rows() == w.packets.count());
    }

    HexDataModel hex;
    RawDataModel raw;
    std::unique_ptr<PacketTreeModel> packets;
    QTimer tick;
};

void wait_a_little(views* shown, unsigned long us)
{
    if (shown)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    else
        QThread::usleep(us);
}

run_times run_decoder(workspace& w, const QString& script_name, const QMap<QString, QString>& values,
                      double write_s, views* shown = nullptr)
{
    // Let the store's watcher report the writing before the decoder exists.
    w.transitions.wait_for_new_transitions(vel::timeout{1000, false});
    QVector<QColor> colors(4, QColor(Qt::yellow));
    auto owned = std::make_unique<script::decoder>(
        script_name, [](const QString&, const QString&, std::int64_t, int) {}, QStringLiteral("Demo"),
        &w.transitions, &w.progress, w.hex, w.packets, w.raw, w.items, colors, w.vacs);
    script::decoder& dec = *owned;
    script::gui& page = dec.get_gui();
    page.draw_page(0);
    std::vector<script::gui::item> list = page.get_items(-1);
    for (script::gui::item& entry : list) {
        if (values.contains(entry.id))
            entry.value = values.value(entry.id);
    }
    page.set_items(list, -1);

    run_times times;
    times.rss_before = resident_bytes();
    QElapsedTimer clock;
    clock.start();
    dec.start();
    while (!dec.is_running())
        wait_a_little(shown, 200);
    const qint64 call_start_ns = clock.nsecsElapsed();
    const double call_start_cpu_s = process_cpu_s();
    while (dec.is_running())
        wait_a_little(shown, 1000);
    times.decode_s = static_cast<double>(clock.nsecsElapsed() - call_start_ns) * 1e-9;
    times.decode_cpu_s = process_cpu_s() - call_start_cpu_s;
    times.job_s = write_s + static_cast<double>(clock.nsecsElapsed()) * 1e-9;
    // The run ends after its two waits for more data.
    while (dec.get_status() != script::status::idle)
        wait_a_little(shown, 500);
    times.runner_s = static_cast<double>(clock.nsecsElapsed()) * 1e-9;
    if (shown) {
        const qint64 caught_from_ns = clock.nsecsElapsed();
        while (!shown->filled(w)) {
            wait_a_little(shown, 500);
            // A model that never catches up is reported, not waited for.
            if (clock.nsecsElapsed() - caught_from_ns > 60000000000LL) {
                std::fprintf(stderr, "views not filled: hex %d/%d raw %d/%d\n", shown->hex.rowCount(),
                             w.hex.count(), shown->raw.rowCount(), w.raw.count());
                break;
            }
        }
        times.views_catch_up_s = static_cast<double>(clock.nsecsElapsed() - caught_from_ns) * 1e-9;
        if (PacketTreeModel* tree = shown->packets.get()) {
            times.tree_roots = tree->rowCount();
            for (int root = 0; root < times.tree_roots; ++root)
                times.tree_children += tree->rowCount(tree->index(root, 0));
        }
    }
    times.hex_bytes = w.hex.count();
    times.hex_held = static_cast<double>(w.hex.heldBytes());
    times.packets_held = static_cast<double>(w.packets.heldBytes());
    times.raw_held = static_cast<double>(w.raw.heldBytes());
    w.items.lock();
    for (std::size_t i = 0; i < w.items.store_count(); ++i)
        times.items_held += static_cast<double>(w.items.store_at(i).memory_bytes());
    w.items.unlock();
    times.packet_count = w.packets.count();
    times.raw_count = w.raw.count();
    // What stays once the decoder and its script engine are gone.
    owned.reset();
    times.rss_after = resident_bytes();
    return times;
}

void report(benchmark::State& state, const workspace& w, const run_times& t, double decoded_bytes)
{
    state.SetIterationTime(t.decode_s);
    state.counters["decode_s"] = t.decode_s;
    state.counters["decode_cpu_s"] = t.decode_cpu_s;
    state.counters["bytes_per_s"] = decoded_bytes / t.decode_s;
    state.counters["transitions_per_s"] = static_cast<double>(w.transition_count) / t.decode_s;
    state.counters["transitions"] = static_cast<double>(w.transition_count);
    state.counters["samples_per_s"] = static_cast<double>(w.transitions.get_available_samples()) / t.decode_s;
    state.counters["hex_bytes"] = static_cast<double>(t.hex_bytes);
    state.counters["runner_total_s"] = t.runner_s;
    // The waits for more data that end every run.
    state.counters["runner_waits_s"] = t.runner_s - t.decode_s;
    state.counters["job_s"] = t.job_s;
    state.counters["rss_before_MB"] = t.rss_before / 1e6;
    state.counters["rss_per_byte"] = (t.rss_after - t.rss_before) / decoded_bytes;
    // The storages' share of it, per decoded byte.
    state.counters["hex_per_byte"] = t.hex_held / decoded_bytes;
    state.counters["packets_per_byte"] = t.packets_held / decoded_bytes;
    state.counters["raw_per_byte"] = t.raw_held / decoded_bytes;
    state.counters["items_per_byte"] = t.items_held / decoded_bytes;
    state.counters["packets"] = static_cast<double>(t.packet_count);
    state.counters["raw_items"] = static_cast<double>(t.raw_count);
    state.counters["views_catch_up_s"] = t.views_catch_up_s;
    state.counters["tree_roots_per_byte"] = static_cast<double>(t.tree_roots) / decoded_bytes;
    state.counters["tree_children_per_byte"] = static_cast<double>(t.tree_children) / decoded_bytes;
}

// With the sampling points marked, and without (the decoder's default page).
// With "views" 1 the hex and raw list models are filled too, and stay
// filled when the resident memory is taken; with 2 the packet tree as well.
void BM_uart_decode_1M_bytes(benchmark::State& state)
{
    const bool marks = state.range(0) != 0;
    const bool with_views = state.range(1) != 0;
    for (auto _ : state) {
        workspace w;
        std::optional<views> shown;
        if (with_views)
            shown.emplace(w, state.range(1) > 1);
        QElapsedTimer writing;
        writing.start();
        write_uart(w);
        const double write_s = static_cast<double>(writing.nsecsElapsed()) * 1e-9;
        const run_times t = run_decoder(
            w, QStringLiteral("uart.js"),
            {{QStringLiteral("ch"), QStringLiteral("0")},
             {QStringLiteral("baud"), QStringLiteral("115200")},
             {QStringLiteral("points"), marks ? QStringLiteral("True") : QStringLiteral("False")}},
            write_s, shown ? &*shown : nullptr);
        report(state, w, t, static_cast<double>(t.hex_bytes));
    }
}
BENCHMARK(BM_uart_decode_1M_bytes)
    ->ArgNames({"marks", "views"})
    ->Args({1, 0})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({1, 2})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// One decoder over the capture write makes, with the page values given;
// hex_per_byte hex bytes count as one decoded byte.
void decode_capture(benchmark::State& state, void (*write)(workspace&), const QString& script_name,
                    const QMap<QString, QString>& values, double hex_per_byte)
{
    for (auto _ : state) {
        workspace w;
        QElapsedTimer writing;
        writing.start();
        write(w);
        const double write_s = static_cast<double>(writing.nsecsElapsed()) * 1e-9;
        const run_times t = run_decoder(w, script_name, values, write_s);
        report(state, w, t, static_cast<double>(t.hex_bytes) / hex_per_byte);
    }
}

void BM_spi_decode_1M_bytes(benchmark::State& state)
{
    // Each word gives a MOSI and a MISO byte.
    decode_capture(state, write_spi, QStringLiteral("spi.js"),
                   {{QStringLiteral("ch_mosi"), QStringLiteral("0")},
                    {QStringLiteral("ch_miso"), QStringLiteral("1")},
                    {QStringLiteral("ch_clk"), QStringLiteral("2")},
                    {QStringLiteral("ch_cs"), QStringLiteral("3")}},
                   2);
}
BENCHMARK(BM_spi_decode_1M_bytes)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Bytes per decoded byte counts every byte of the hex view: the data bytes
// and the transfers' address bytes.
void BM_i2c_decode_1M_bytes(benchmark::State& state)
{
    decode_capture(state, write_i2c, QStringLiteral("i2c.js"),
                   {{QStringLiteral("ch_sda"), QStringLiteral("0")}, {QStringLiteral("ch_scl"), QStringLiteral("1")}},
                   1);
}
BENCHMARK(BM_i2c_decode_1M_bytes)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
