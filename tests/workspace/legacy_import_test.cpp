/*
 * Checks the import of old-format workspace files at two levels. The store tests feed encoded
 * transitions to legacy::walk_channel and the stream operator and compare the points that come
 * out. The LegacyImport tests build a whole file with legacy_writer, load it through
 * Workspace::loadFile and look at the resulting device, annotations, scripts and UI, together with
 * the message boxes the load raised. Most of them start from kt_fixture and change the part under
 * test, so its ids, samples and counts are shared expectations.
 */
#include "file_test_support.h"
#include "legacy_file_writer.h"

#include "features/scripting/builder/builder.h"
#include "features/scripting/decoder/decoder.h"
#include "features/trs/manager.h"
#include "highlevel/workspace/legacy/legacy_script_items.h"
#include "highlevel/workspace/legacy/legacy_trs.h"
#include "highlevel/workspace/workspace_ui.h"
#include "hw/kt/kt_config.h"
#include "hw/rm3/rm3_config.h"

#include "common/script_gate.h"
#include "common/wait_until.h"
#include "trs/trs_test_util.h"

#include <QBuffer>
#include <QStringList>

#include <mutex>

#include <stdexcept>

using namespace workspace_test;
using box = workspace_file_boxes::box;

namespace {

// Collects what walk_channel reports, in the order reported. The first point is the start point at
// time 0 with the level there, so a walk gives one point more than the store has transitions when
// nothing is trimmed.
std::vector<legacy::trs_point> walk(const legacy::trs_store_t& store, qint64 trimming = 0)
{
    std::vector<legacy::trs_point> points;
    legacy::walk_channel(store, trimming, [&](legacy::trs_point p) { points.push_back(p); });
    return points;
}

legacy::trs_store_t store_of(const std::vector<legacy_writer::point>& points, qint64 end)
{
    legacy::trs_store_t store;
    // Cleared so that the store holds the encoder's chunks alone, whatever a new store starts
    // with.
    store.chunks.clear();
    for (const legacy_writer::chunk& c : legacy_writer::encode(points)) {
        store.chunks.push_back({c.base, c.bytes});
    }
    store.end = end;
    return store;
}

// Turns the points into pairs, which compare with == against a literal list.
std::vector<std::pair<qint64, bool>> plain(const std::vector<legacy::trs_point>& points)
{
    std::vector<std::pair<qint64, bool>> out;
    for (const legacy::trs_point& p : points) {
        out.emplace_back(p.time, p.level);
    }
    return out;
}

TEST(LegacyTransitionsStore, EncodesOneHundredWithLevelOneAsTwoBytes)
{
    const auto chunks = legacy_writer::encode({{100, 1}});
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].bytes, (std::vector<std::uint8_t>{0x93, 0x06}));
    legacy::trs_store_t store;
    // The byte 0x02 in front is a transition at sample 0 with level 1: group 0, level bit set,
    // nothing following. The walk therefore gives time 0 twice, once as the start point and once
    // as this transition.
    store.chunks = {{0, {0x02, 0x93, 0x06}}};
    store.end = 1000;
    EXPECT_EQ(plain(walk(store)), (std::vector<std::pair<qint64, bool>>{{0, true}, {0, true}, {100, true}}));
}

TEST(LegacyTransitionsStore, TransitionCrossingIntoTheNextChunkKeepsItsChunksBase)
{
    std::vector<legacy_writer::point> points{{0, 0}};
    // 249 two-byte transitions fill 498 bytes after the first; the next one
    // takes bytes 499 and 500, across the chunk boundary.
    qint64 t = 0;
    // Distances count from base 0, so times up to 4000 take two bytes and later ones three. The
    // first point and 40 two-byte transitions make 81 bytes, and 139 three-byte ones bring the
    // chunk to 498. The transition at 18000 puts two bytes there and its third into a chunk with
    // base 18000. Read against that new base it would land at 36000.
    for (int k = 0; k < 250; ++k) {
        t += 100;
        points.push_back({t, (k + 1) & 1});
    }
    const legacy::trs_store_t store = store_of(points, t);
    ASSERT_GE(store.chunks.size(), 2u);
    ASSERT_EQ(store.chunks[0].bytes.size(), 500u);
    EXPECT_EQ(store.chunks[0].bytes.back() & 1, 1); // continues
    const auto out = walk(store);
    // One more than was written, for the start point; hence the k + 1 in the loop below.
    ASSERT_EQ(out.size(), points.size() + 1);
    for (std::size_t k = 0; k < points.size(); ++k) {
        EXPECT_EQ(out[k + 1].time, points[k].time) << k;
        EXPECT_EQ(out[k + 1].level, points[k].level != 0) << k;
    }
}

TEST(LegacyTransitionsStore, EmptyFirstChunkYieldsOnlyTheStartPoint)
{
    legacy::trs_store_t store;
    store.end = 500;
    EXPECT_EQ(plain(walk(store)), (std::vector<std::pair<qint64, bool>>{{0, false}}));
}

TEST(LegacyTransitionsStore, TrimmingOffsetShiftsTimesAndStartsWithTheLevelThere)
{
    const legacy::trs_store_t store = store_of({{0, 0}, {800, 1}, {1500, 0}, {1700, 1}}, 2000);
    // Level 1 from sample 800 still holds at 1000, so the walk starts with true at 0. The
    // transitions at 1500 and 1700 move to 500 and 700, and those before the offset are not
    // reported.
    EXPECT_EQ(plain(walk(store, 1000)),
              (std::vector<std::pair<qint64, bool>>{{0, true}, {500, false}, {700, true}}));
}

TEST(LegacyTransitionsStore, StreamVersionsAndDamagedChunks)
{
    const auto stream_of = [](const std::function<void(QDataStream&)>& write) {
        QByteArray bytes;
        QDataStream s(&bytes, QIODevice::WriteOnly);
        write(s);
        return bytes;
    };
    const auto read = [](const QByteArray& bytes, legacy::trs_store_t& store) {
        // QBuffer takes a non-const pointer. It is opened for reading only, so the bytes stay as
        // they are.
        QBuffer buffer(const_cast<QByteArray*>(&bytes));
        buffer.open(QIODevice::ReadOnly);
        QDataStream s(&buffer);
        s >> store;
    };
    const auto chunks = legacy_writer::encode({{0, 1}, {100, 0}});

    legacy::trs_store_t store;
    // Version 3 leaves only the version byte in the stream. Reading it must not fail, and the
    // store then walks like one without transitions.
    read(stream_of([&](QDataStream& s) { legacy_writer::write_store(s, chunks, 200, 3); }), store);
    EXPECT_EQ(plain(walk(store)), (std::vector<std::pair<qint64, bool>>{{0, false}}));

    // Version 1 ends with the end sample, without the flag of version 2, and its transitions are
    // read alike.
    read(stream_of([&](QDataStream& s) { legacy_writer::write_store(s, chunks, 200, 1); }), store);
    EXPECT_EQ(plain(walk(store)).back(), (std::pair<qint64, bool>{100, false}));

    // One byte past the 500 that encode puts into a chunk at most, so the reader has to refuse the
    // size.
    std::vector<legacy_writer::chunk> too_long{{0, std::vector<std::uint8_t>(501, 0)}};
    EXPECT_THROW(read(stream_of([&](QDataStream& s) { legacy_writer::write_store(s, too_long, 10); }), store),
                 std::runtime_error);

    legacy::trs_store_t dangling;
    // 0x93 has bit 0 set and no byte after it in this or a later chunk, so the walk must throw
    // instead of reading past the end.
    dangling.chunks = {{0, {0x02, 0x93}}}; // the last byte announces another
    dangling.end = 1000;
    EXPECT_THROW(walk(dangling), std::runtime_error);

    // The count has no chunks behind it. A std::runtime_error is wanted here too, not a failed
    // allocation for four billion chunks.
    EXPECT_THROW(read(stream_of([](QDataStream& s) { s << quint8(2) << quint32(0xFFFFFFFF); }), store),
                 std::runtime_error);
}

class LegacyImport : public file_fixture
{
protected:
    // Writes the fixture to old.orbel and loads it into a new workspace. Returns null when the
    // load is refused, so callers assert on the result before using it. The name of this file
    // matters, since a test expects the workspace to be called after it.
    std::unique_ptr<Workspace> load_fixture(const legacy_writer::fixture& f, bool expect_loaded = true)
    {
        const QString file = path(QStringLiteral("old.orbel"));
        const QByteArray bytes = legacy_writer::write_file(f);
        EXPECT_TRUE(put_file(file, bytes));
        auto workspace = std::make_unique<Workspace>(nullptr);
        const bool loaded = workspace->loadFile(file);
        EXPECT_EQ(loaded, expect_loaded);
        // Holds for refused files as well: loading must leave the old file byte for byte as it
        // was.
        EXPECT_EQ(file_bytes(file), bytes);
        return loaded ? std::move(workspace) : nullptr;
    }

    // A 4-channel KT with a transition across the first chunk boundary, two
    // markers, a time block with measures of kinds 3 and 12, and a decoder.
    static legacy_writer::fixture kt_fixture()
    {
        legacy_writer::fixture f;
        std::vector<legacy_writer::point> points{{0, 0}};
        qint64 t = 0;
        // The same times as in the chunk crossing test above, so the transition at 18000 spans two
        // chunks here too. The last one is at 25000, which becomes the end of the recording.
        for (int k = 0; k < 250; ++k) {
            t += 100;
            points.push_back({t, (k + 1) & 1});
        }
        f.end = t;
        f.channel_points = {points, {{0, 1}, {40, 0}}};
        // Ids have gaps and two markers share sample 300, so blocks can be matched only by id.
        // Kind 1 is not imported, and 999999 lies past the end at 25000.
        f.markers = {{0, 17, QStringLiteral("first"), 300},
                     {1, 18, QStringLiteral("skipped kind"), 400},
                     {0, 40, QStringLiteral("second"), 300},
                     {0, 41, QStringLiteral("beyond"), 999999}};
        f.timeblocks = {{0, 17, 40, {{3, 0}, {12, 0}}}, {1, 18, 40, {{3, 0}}}};
        f.decoders = {{QStringLiteral("UART"), {{QStringLiteral("ch"), QStringLiteral("1")}}}};
        return f;
    }
};

TEST_F(LegacyImport, KtFileBecomesAWorkspaceWithItsSignalsMarkersBlocksAndDecoder)
{
    const legacy_writer::fixture f = kt_fixture();
    const auto workspace = load_fixture(f);
    ASSERT_TRUE(workspace);
    EXPECT_TRUE(file_boxes.take().empty());
    // The name comes from old.orbel, not from the name stored inside the file, which is "old
    // workspace".
    EXPECT_EQ(workspace->get_file_info().name, QStringLiteral("old"));
    EXPECT_TRUE(workspace->get_file_info().path.endsWith(QStringLiteral("old.orbel")));
    EXPECT_TRUE(workspace->get_file_info().saved);
    Workspace_device& d = *workspace->get_device();
    EXPECT_EQ(d.get_type(), hw::device_t::kt);
    // The file holds two configurations, the first with frequency 1; the clock must come from the
    // second.
    EXPECT_EQ(d.get_kt_config().clk, f.kt_frequency);
    EXPECT_EQ(d.get_kt_config().cap_depth, 4000u);
    EXPECT_EQ(d.get_kt_config().post_trig_depth, 3600u);
    EXPECT_DOUBLE_EQ(d.get_kt_config().target_voltage, 2.5);
    // The period follows from the clock, 1 / 50000000 = 2e-8, and not from the 1e-8 stored with
    // the transitions.
    EXPECT_DOUBLE_EQ(d.get_trs_manager().get_sampling_period(), 1.0 / f.kt_frequency);
    EXPECT_EQ(d.get_trigger_set(0).mode, 0); // legacy mode 2
    EXPECT_EQ(d.get_trigger_set(0).bus_value, QStringLiteral("0x55"));
    ASSERT_EQ(d.get_trigger(0).steps.size(), 1u);
    EXPECT_EQ(d.get_trigger(0).mode.load(), vnt::mode_t::edge_falling);

    // Every transition of channel 0, the one crossing the chunk included.
    trs::iterator it = d.get_trs_manager().get_iterator(0);
    EXPECT_EQ(it.get_end_state().sample, f.end);

    const std::vector<annotations::marker> markers = d.get_annotations().get_markers().get_markers();
    ASSERT_EQ(markers.size(), 3u);
    const qint64 available = d.get_trs_manager().get_available_samples();
    // Markers are numbered anew from 1 in file order, skipping the dropped kind: 17, 40 and 41
    // become 1, 2 and 3. The name is the new number, so the label "first" is gone.
    EXPECT_EQ(markers[0].id, 1);
    EXPECT_EQ(markers[0].name, "1");
    EXPECT_EQ(markers[0].sample, std::min<qint64>(300, available));
    EXPECT_EQ(markers[1].id, 2);
    EXPECT_EQ(markers[2].id, 3);
    // A marker past the end is moved to the last available sample rather than dropped.
    EXPECT_EQ(markers[2].sample, available);

    // The block between legacy markers 17 and 40 (both at sample 300) binds
    // new markers 1 and 2; the block on a skipped marker is not made; the
    // measure of kind 12 is dropped.
    annotations::tb_manager& blocks = d.get_annotations().get_timeblocks();
    ASSERT_EQ(blocks.count(), 1u);
    const auto block = blocks.at(0);
    EXPECT_EQ(block->get_start_marker_id(), 1);
    EXPECT_EQ(block->get_end_marker_id(), 2);
    const auto measures = block->get_measures();
    ASSERT_EQ(measures.size(), 1u);
    EXPECT_EQ(measures[0].kind(), 3u);

    ASSERT_EQ(d.get_script_manager().decoders_count(), 1);
    // The file knows the decoder only by its display name, UART; the import has to find the script
    // in the library that carries it.
    EXPECT_EQ(d.get_script_manager().get_decoder(0)->get_source().name, QStringLiteral("uart.js"));
    EXPECT_EQ(workspace->get_ui()->get_ch_label(0), QStringLiteral("old 0"));
    EXPECT_DOUBLE_EQ(workspace->get_ui()->get_waveforms_set().view_scale, 4.0);
    // The file's status texts are read, never shown: fresh ones are asked for.
    EXPECT_TRUE(workspace->get_ui()->get_status_info().sampling_rate.isEmpty());
    EXPECT_TRUE(workspace->get_ui()->take_status_info_refresh());
}

// Takes no lock on the channel, so the tests call it after a load or once wait_worker_done has
// returned.
trs::store& channel0(Workspace& ws)
{
    return *ws.get_device()->get_trs_manager().get_channel_store(0).transitions;
}

// A builder of a 2.0 file takes the file's values through its page, drawn on
// its engine when the file is read. A page function that calls the builder
// slots writes no channel: the file's signals stay, and a channel is not
// held for good by a builder that never ran, against the builders added
// after it (once it is removed) and those of a new workspace.
TEST_F(LegacyImport, AnImportedBuildersPageWritesNoChannel)
{
    // The page function itself calls builder_add_samples with 50 low samples on channel 0. That
    // would show in the comparison with the file's signal below if the call took effect.
    write_script(QStringLiteral("drawer.js"),
                 "/*\n<NAME>Drawer</NAME>\n*/\n"
                 "function on_draw_gui_signal_builder(page) {\n"
                 "  Zelvaro.gui_add_text_input('t', 'Text', 'x');\n"
                 "  Zelvaro.builder_add_samples(0, 0, 50);\n"
                 "}\n"
                 "function on_build_signals() { Zelvaro.builder_add_samples(0, 1, 10); }\n");
    write_script(QStringLiteral("gen.js"),
                 "/*\n<NAME>Gen</NAME>\n*/\n"
                 "function on_build_signals() { Zelvaro.builder_add_samples(0, 1, 10); }\n");
    legacy_writer::fixture f = kt_fixture();
    f.builders = {{QStringLiteral("Drawer"), {{QStringLiteral("t"), QStringLiteral("from the file")}}}};
    auto workspace = load_fixture(f);
    ASSERT_TRUE(workspace);
    {
        Script_manager& scripts = workspace->get_device()->get_script_manager();
        ASSERT_EQ(scripts.builders_count(), 1);
        // A shared pointer held in an inner block, so the test's own hold on the removed builder
        // ends before the rounds below start new ones.
        const std::shared_ptr<script::builder> drawer = scripts.get_builder(0);
        EXPECT_EQ(drawer->get_gui().get_item(QStringLiteral("t")).value, QStringLiteral("from the file"));
        std::vector<std::pair<std::int64_t, int>> file_signal;
        for (const legacy_writer::point& p : f.channel_points.at(0))
            file_signal.emplace_back(p.time, p.level);
        // All 251 points of the fixture come back, including the one whose bytes cross the chunk
        // boundary.
        EXPECT_EQ(trs_test::walk_forward(channel0(*workspace)), file_signal);
        scripts.remove_builder(drawer->get_id());
    }

    // Round 0 adds a builder to the workspace whose imported builder was just removed, round 1
    // does so in a new workspace. Both must be able to write channel 0.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "the same workspace" : "a new workspace");
        if (round == 1)
            workspace = std::make_unique<Workspace>(kt4_demo, nullptr);
        Workspace_device& device = *workspace->get_device();
        kt::config config = device.get_kt_config();
        // The script adds 10 high samples only, while the end state is expected at this depth,
        // 1000, still with level 1.
        config.gen_depth = 1000;
        device.set_kt_config(config);
        const std::shared_ptr<script::builder> next =
            device.get_script_manager().add_builder(QStringLiteral("gen.js"));
        ASSERT_TRUE(device.start_signal_builder(*next));
        ASSERT_TRUE(next->wait_for_completion(vel::timeout{test_wait::generous_ms, false}));
        // The run's completion is not yet the end of the worker, so this wait comes before the
        // touched channels and the store are read.
        next->wait_worker_done();
        EXPECT_EQ(next->get_touched_channels(), std::vector<std::uint8_t>{0});
        const trs::tr end = channel0(*workspace).get_end_state();
        EXPECT_EQ(end.sample, 1000);
        EXPECT_EQ(end.level, 1u);
    }
}

// The file's signals reach the decoders a moment after they were copied:
// new data may have started a decoder before its page is drawn for the
// file's values, on the engine that run holds. The run is stopped first and
// the values are taken; a run no stop reaches leaves the page as it was.
TEST_F(LegacyImport, DecoderStartedByNewDataStopsBeforeItsPageTakesTheFileValues)
{
    // Holds a script at a point where a stop request does not end it, until open() is called.
    script_gate gate;
    ASSERT_TRUE(gate.valid());
    const QString reached = path(QStringLiteral("decoding"));
    const QString page = QStringLiteral("function on_draw_gui_decoder() {"
                                        " Zelvaro.gui_add_text_input('speed', 'Speed', '9600'); }\n");
    // Creates the file named by reached as its sign that decoding has begun, then loops for good.
    // This is the run that a stop does end.
    write_script(QStringLiteral("looping.js"),
                 (page + QStringLiteral("function on_decode_signals(resume) {"
                                        " Zelvaro.file_system_close(Zelvaro.file_system_open('%1', 'w'));"
                                        " while (true) {} }\n")
                             .arg(reached))
                     .toUtf8());
    write_script(
        QStringLiteral("held.js"),
        (page + QStringLiteral("function on_decode_signals(resume) { %1 }\n").arg(gate.script_statements()))
            .toUtf8());
    struct row
    {
        QString script;
        bool reaches_stop;
    };
    for (const row& r : {row{QStringLiteral("looping.js"), true}, row{QStringLiteral("held.js"), false}}) {
        SCOPED_TRACE(r.script.toStdString());
        Workspace workspace(kt4_serial, nullptr);
        Workspace_device& d = *workspace.get_device();
        const auto decoder = d.get_script_manager().add_decoder(r.script);
        {
            const trs::channel_store_t channel = d.get_trs_manager().get_channel_store(0);
            // The decoder's threads may use the channel at the same time, so the two transitions
            // go in under its mutex. They are the new data that starts the decoder.
            std::lock_guard<std::mutex> lock(*channel.mutex);
            channel.transitions->add(0, 0);
            channel.transitions->add(100, 1);
        }
        // Waits until the script is inside its decode function, by the file for looping.js and by
        // the gate for held.js. Without this, the values could be applied before any run had
        // begun.
        ASSERT_TRUE(test_wait::until([&] { return QFile::exists(reached) || gate.reached(); }));
        ASSERT_TRUE(decoder->get_engine().is_running());

        // Returns whether the values were taken: true once the run was stopped, false when it
        // could not be.
        EXPECT_EQ(
            legacy::apply_decoder_items(*decoder, {{QStringLiteral("speed"), QStringLiteral("115200")}}),
            r.reaches_stop);
        const std::vector<script::gui_item> items = decoder->get_gui().get_items(-1);
        if (r.reaches_stop) {
            EXPECT_FALSE(decoder->get_engine().is_running());
            ASSERT_EQ(items.size(), 1u);
            EXPECT_EQ(items[0].value, QStringLiteral("115200"));
        } else {
            // The page was never drawn, so there is not even an item with the default 9600.
            EXPECT_TRUE(items.empty());
            // Lets the held script go on only after the page was checked, and before its decoder
            // is removed.
            EXPECT_TRUE(gate.open());
        }
        d.get_script_manager().remove_decoder(decoder->get_id());
        // The next row waits for the same file; one left over would end that wait before its
        // script had started.
        QFile::remove(reached);
    }
}

// A decoder the library does not hold is named; a list that would make more
// decoders than a workspace holds is refused before any is made (each one is
// an engine with threads, started at once); the rest of the file stays.
TEST_F(LegacyImport, MissingAndTooManyDecodersAreNamedAndCostOnlyThemselves)
{
    legacy_writer::fixture f = kt_fixture();
    f.decoders.push_back({QStringLiteral("NOPE"), {}});
    auto workspace = load_fixture(f);
    ASSERT_TRUE(workspace);
    EXPECT_EQ(file_boxes.details(), std::vector<QString>{Workspace::left_out_text(
                                        {QStringLiteral("Script \"NOPE\": not in the script library")})});
    EXPECT_EQ(file_boxes.take(), std::vector<box>{box::troubles_old});
    EXPECT_EQ(workspace->get_device()->get_script_manager().decoders_count(), 1);
    // After a load with troubles the workspace counts as unsaved and has no path, so it is no
    // longer tied to the old file.
    EXPECT_FALSE(workspace->get_file_info().saved);
    EXPECT_TRUE(workspace->get_file_info().path.isEmpty());

    f = kt_fixture();
    // One above the limit, all of them UART, which the library does hold, so the count alone is
    // the reason for refusal.
    f.decoders.assign(static_cast<std::size_t>(Script_manager::max_scripts_per_list) + 1, f.decoders.front());
    workspace = load_fixture(f);
    ASSERT_TRUE(workspace);
    EXPECT_EQ(file_boxes.details(),
              std::vector<QString>{Workspace::left_out_text(
                  {QStringLiteral("Protocol decoders: %1 in the file, more than a workspace holds (%2)")
                       .arg(Script_manager::max_scripts_per_list + 1)
                       .arg(Script_manager::max_scripts_per_list)})});
    EXPECT_EQ(file_boxes.take(), std::vector<box>{box::troubles_old});
    // None is made, unlike markers and time blocks, where the first ones up to the limit are kept.
    EXPECT_EQ(workspace->get_device()->get_script_manager().decoders_count(), 0);
    EXPECT_EQ(workspace->get_device()->get_kt_config().clk, f.kt_frequency);
    EXPECT_EQ(workspace->get_ui()->get_ch_label(0), QStringLiteral("old 0"));
}

// Markers and time blocks beyond what a workspace holds are left out, the
// first ones kept, and named, with the blocks bound to a marker left out;
// the rest stays. Each 2.0 marker took a search over every marker (8,000
// took 44 s): a file at the caps opens at once.
TEST_F(LegacyImport, AnnotationsPastWhatAWorkspaceHoldsAreNamed)
{
    const std::size_t most_markers = annotations::manager::max_ordinary_markers;
    const std::size_t most_blocks = annotations::manager::max_timeblocks;
    struct row
    {
        std::size_t markers;
        // Blocks between the first two markers (legacy ids 100 and 101),
        // then, when asked, one between the first and the last marker.
        std::size_t blocks;
        bool block_on_last_marker;
        QStringList lost;
        std::size_t markers_kept;
        std::size_t blocks_kept;
    };
    // The first row sits exactly at both limits and must load without a box. The second has one
    // marker too many, which also costs the block bound to it. The third has one block too many on
    // two markers that are both kept.
    const row rows[] = {
        {most_markers, most_blocks, false, {}, most_markers, most_blocks},
        {most_markers + 1,
         1,
         true,
         {QStringLiteral("Markers: the last 1 of the %1 in the file, past the %2 a workspace holds besides "
                         "the trigger and log markers")
              .arg(most_markers + 1)
              .arg(most_markers),
          QStringLiteral("Time blocks: 1 bound to markers left out")},
         most_markers,
         1},
        {2,
         most_blocks + 1,
         false,
         {QStringLiteral("Time blocks: the last 1 of the %1 in the file, past the %2 a workspace holds")
              .arg(most_blocks + 1)
              .arg(most_blocks)},
         2,
         most_blocks},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.markers);
        legacy_writer::fixture f = kt_fixture();
        f.markers.clear();
        // Ids run from 100 upwards, so blocks can name markers 100 and 101. Samples repeat every
        // 2000 and thus stay before the end at 25000, and many markers share a sample.
        for (std::size_t i = 0; i < r.markers; ++i)
            f.markers.push_back({0, static_cast<qint64>(100 + i), QString(), static_cast<qint64>(i % 2000)});
        f.timeblocks.assign(r.blocks, {0, 100, 101, {}});
        // Bound to the last marker, which in the row that asks for it is the one past the limit.
        // The block must go with it instead of binding to another marker.
        if (r.block_on_last_marker)
            f.timeblocks.push_back({0, 100, f.markers.back().id, {}});
        const auto workspace = load_fixture(f);
        ASSERT_TRUE(workspace);
        if (r.lost.isEmpty()) {
            EXPECT_TRUE(file_boxes.take().empty());
        } else {
            EXPECT_EQ(file_boxes.details(), std::vector<QString>{Workspace::left_out_text(r.lost)});
            EXPECT_EQ(file_boxes.take(), std::vector<box>{box::troubles_old});
        }
        annotations::manager& notes = workspace->get_device()->get_annotations();
        EXPECT_EQ(notes.get_markers().count(), r.markers_kept);
        EXPECT_EQ(notes.get_timeblocks().count(), r.blocks_kept);
        EXPECT_EQ(workspace->get_device()->get_script_manager().decoders_count(), 1);
        EXPECT_EQ(workspace->get_ui()->get_ch_label(0), QStringLiteral("old 0"));
    }
}

TEST_F(LegacyImport, RmxFileTakesItsConfigurationAndBothTriggers)
{
    legacy_writer::fixture f;
    f.device_type = 4;
    f.channels = 9;
    f.serial = QStringLiteral("6404610A0001");
    // Only channel 0 has transitions of its own; the writer gives the other eight a low level from
    // sample 0.
    f.channel_points = {{{0, 0}, {10, 1}}};
    f.end = 100;
    const auto workspace = load_fixture(f);
    ASSERT_TRUE(workspace);
    Workspace_device& d = *workspace->get_device();
    ASSERT_EQ(d.get_type(), hw::device_t::rm3x);
    const rm3::config c = d.get_rm3x_config();
    EXPECT_EQ(c.samples, 500000u);
    EXPECT_EQ(c.post_trig_samples, 450000u);
    // The file holds 1, 4 and 7; the third comes out as 0.
    EXPECT_EQ(c.logic_level, (std::array<std::uint8_t, 3>{1, 4, 0}));
    EXPECT_TRUE(c.ext_clock);
    EXPECT_EQ(c.ext_clock_edge, 2);
    EXPECT_EQ(c.trig_sequence, 2);
    EXPECT_EQ(c.trig_clock, (std::array<std::uint32_t, 2>{200000000, 200000000}));
    EXPECT_EQ(c.input_termination, (std::array<bool, 6>{false, true, false, true, false, true}));
    // Index 1 is the second trigger, which the file stores after the first in a record of the same
    // form.
    EXPECT_EQ(d.get_trigger(1).steps.size(), 1u);
    EXPECT_EQ(d.get_trigger_set(1).bus, 3);
}

// One damaged or unsupported file: the change to make to a sound fixture, whether it still loads,
// and the boxes it raises. A null logged means that no log line is checked.
struct refusal_row
{
    const char* what;
    std::function<void(legacy_writer::fixture&)> change;
    bool loads;
    std::vector<box> file_boxes;
    const char* logged = nullptr;
};

// The messages of every thread while the object lives.
class legacy_log
{
public:
    // The handler is one for the whole process. The former one is kept and put back by the
    // destructor, so objects of this class must end in the reverse order of their creation.
    // Messages are not passed on to it meanwhile.
    legacy_log() { previous_ = qInstallMessageHandler(&legacy_log::handle); }
    ~legacy_log() { qInstallMessageHandler(previous_); }
    legacy_log(const legacy_log&) = delete;
    legacy_log& operator=(const legacy_log&) = delete;

    static bool contains(const QString& text)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Matches a whole message, not a part of one.
        return lines_.contains(text);
    }
    static void clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.clear();
    }

private:
    static void handle(QtMsgType, const QMessageLogContext&, const QString& text)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.append(text);
    }

    // Static because Qt takes a plain function as handler, which has no object to reach. Messages
    // can come from any thread, hence the mutex. The lines outlive an object, so clear() is needed
    // before each case.
    static inline std::mutex mutex_;
    static inline QStringList lines_;
    QtMessageHandler previous_;
};

TEST_F(LegacyImport, RefusalsAndDamagedRecords)
{
    // Two outcomes are told apart here. Records that cannot be understood refuse the file with
    // too_old_file, while a damaged step list costs only itself and loads with troubles_old. A
    // wrong UI end key passes without a box, although a wrong device end key refuses the file.
    const std::vector<refusal_row> rows = {
        {"KT format 15", [](legacy_writer::fixture& f) { f.kt_format = 15; }, false, {box::too_old_file}},
        {"device type 2 (Mirrow)",
         [](legacy_writer::fixture& f) { f.device_type = 2; },
         false,
         {box::too_old_file}},
        {"device type 0", [](legacy_writer::fixture& f) { f.device_type = 0; }, false, {box::too_old_file}},
        {"device type 1", [](legacy_writer::fixture& f) { f.device_type = 1; }, false, {box::too_old_file}},
        {"device type 5", [](legacy_writer::fixture& f) { f.device_type = 5; }, false, {box::too_old_file}},
        {"file version 6", [](legacy_writer::fixture& f) { f.file_version = 6; }, false, {box::too_old_file}},
        {"block version 1",
         [](legacy_writer::fixture& f) { f.device_block_version = 1; },
         false,
         {box::too_old_file}},
        {"serial of no family",
         [](legacy_writer::fixture& f) { f.serial = QStringLiteral("ABC"); },
         false,
         {box::too_old_file}},
        {"serial of another family",
         [](legacy_writer::fixture& f) { f.serial = QStringLiteral("6404610A0001"); },
         false,
         {box::too_old_file}},
        {"wrong device end key",
         [](legacy_writer::fixture& f) { f.device_end_key = 1; },
         false,
         {box::too_old_file}},
        {"marker of version 3",
         [](legacy_writer::fixture& f) {
             f.markers = {{0, 1, QString(), 5}};
             f.marker_version = 3;
         },
         false,
         {box::too_old_file}},
        {"step list count 0xFFFFFFFF",
         [](legacy_writer::fixture& f) { f.step_list_count_override = 0xFFFFFFFF; },
         true,
         {box::troubles_old}},
        {"UI end key 0", [](legacy_writer::fixture& f) { f.ui_end_key = 0; }, true, {}},
    };
    legacy_log log;
    for (const refusal_row& row : rows) {
        SCOPED_TRACE(row.what);
        legacy_writer::fixture f = kt_fixture();
        // The outcome then depends on the changed field alone, and the many loads start no decoder
        // engines.
        f.decoders.clear();
        row.change(f);
        // Lines of the previous row must not satisfy this one.
        legacy_log::clear();
        const auto workspace = load_fixture(f, row.loads);
        EXPECT_EQ(file_boxes.take(), row.file_boxes);
        if (row.logged != nullptr) {
            EXPECT_TRUE(legacy_log::contains(QString::fromLatin1(row.logged)));
        }
        // Applies to files that loaded with a loss: such a workspace is unsaved and without a
        // path. A refused file gives a null workspace and has nothing to check.
        if (workspace && !row.file_boxes.empty()) {
            EXPECT_FALSE(workspace->get_file_info().saved);
            EXPECT_TRUE(workspace->get_file_info().path.isEmpty());
        }
    }
}

} // namespace
