// What a damaged or unusable part of a workspace file costs: only itself.
// Configuration records beyond what the device allows, scripts missing from
// the library, script lists longer than a workspace holds and files cut
// short, each on a file made by the workspace and then changed.

#include "file_test_support.h"

#include "common/annotation_bytes.h"
#include "common/trigger_steps.h"
#include "features/scripting/decoder/decoder.h"
#include "highlevel/workspace/workspace_ui.h"
#include "vel_cpp/utils/list_stream.h"
#include "vel_widgets/controls/vel_messagebox.h"
#include "vel_widgets/theme/vel_color.h"

#include <QFile>

#include <functional>

using namespace workspace_test;
using box = workspace_file_boxes::box;

namespace {

class WorkspaceFileLosses : public file_fixture
{
protected:
    // The text of the one troubles box the last load showed.
    QString troubles_text()
    {
        const std::vector<QString> texts = file_boxes.details();
        EXPECT_EQ(file_boxes.take(), std::vector<box>{box::troubles});
        return texts.empty() ? QString() : texts.front();
    }
};

// A record a file holds outside what the device allows never becomes the
// workspace's (it would be sent at the next start): the device keeps its own
// record, the box names the refused one, and everything after it is read.
TEST_F(WorkspaceFileLosses, RecordsBeyondTheDevicesLimitsAreRefusedAndTheRestIsRead)
{
    struct row
    {
        const char* serial;
        std::function<void(Workspace_device&)> spoil;
        const char* field;
    };
    const row rows[] = {
        {"6403124A0001",
         [](Workspace_device& d) {
             kt::config c = d.get_kt_config();
             c.target_voltage = 12.0;
             d.set_kt_config(c);
         },
         "target_voltage"},
        {"6404610A0001",
         [](Workspace_device& d) {
             rm3::config c = d.get_rm3x_config();
             c.logic_level[1] = 9;
             d.set_rm3x_config(c);
         },
         "logic_level"},
        {"6405733-DEMO",
         [](Workspace_device& d) {
             vt7g::config c = d.get_vt7g_config();
             c.groups.back().banks[0].threshold_mv = 60000;
             c.groups.back().banks[0].vout_mv = 9999;
             c.groups.back().banks[1].mode_a.fill(0xEE);
             c.groups.back().banks[1].mode_b.fill(0xEE);
             d.set_vt7g_config(c);
         },
         "threshold_mv"},
        {"6401317A0001",
         [](Workspace_device& d) {
             pa2::config c = d.get_pa2_config();
             c.target_voltage = 9999;
             d.set_pa2_config(c);
         },
         "target_voltage"},
        {"6404620A0001",
         [](Workspace_device& d) {
             rm5::config_t c = d.get_rm5x_config();
             c.logic_level_mv[2] = 60000;
             d.set_rm5x_config(c);
         },
         "logic_level_mv"},
        {"6403125A0001",
         [](Workspace_device& d) {
             pe6::config_t c = d.get_pe6_config();
             c.logic_level_mv[0] = 60000;
             d.set_pe6_config(c);
         },
         "logic_level_mv"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.serial);
        const QString serial = QString::fromLatin1(r.serial);
        const QString file = path(QStringLiteral("limits.orbel"));
        Workspace fresh(serial, nullptr);
        {
            Workspace source(serial, nullptr);
            r.spoil(*source.get_device());
            source.get_ui()->set_ch_name(0, QStringLiteral("kept"));
            ASSERT_TRUE(source.saveFile(file));
        }
        const auto loaded = load(file);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(troubles_text(),
                  Workspace::left_out_text({Workspace_device::refused_settings_text(false, r.field)}));
        EXPECT_EQ(config_bytes(*loaded->get_device()), config_bytes(*fresh.get_device()));
        EXPECT_EQ(loaded->get_ui()->get_ch_label(0), QStringLiteral("kept"));
        EXPECT_FALSE(loaded->get_file_info().saved);
        EXPECT_TRUE(loaded->get_file_info().path.isEmpty());
    }
}

// A script the library no longer holds is skipped with its record and named;
// what follows it in the file (here the clock of the configuration) is read.
// The workspace is not taken for the file, so a plain save asks for a name.
TEST_F(WorkspaceFileLosses, AScriptMissingFromTheLibraryCostsOnlyItself)
{
    write_script(QStringLiteral("gone.js"), "function on_decode_signals() {}\n");
    const QString file = path(QStringLiteral("scripts.orbel"));
    {
        Workspace source(kt4_serial, nullptr);
        Workspace_device& d = *source.get_device();
        kt::config c = d.get_kt_config();
        c.clk = 12512345;
        d.set_kt_config(c);
        d.get_script_manager().add_decoder(QStringLiteral("gone.js"));
        d.get_script_manager().add_decoder(QStringLiteral("uart.js"));
        source.get_ui()->set_ch_name(1, QStringLiteral("RX"));
        ASSERT_TRUE(source.saveFile(file));
    }
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("gone.js")));

    const auto loaded = load(file);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(troubles_text(),
              Workspace::left_out_text({QStringLiteral("Script \"gone.js\": not in the script library")}));
    EXPECT_TRUE(boxes.texts().empty());
    Workspace_device& d = *loaded->get_device();
    EXPECT_EQ(d.get_kt_config().clk, 12512345u);
    ASSERT_EQ(d.get_script_manager().decoders_count(), 1);
    EXPECT_EQ(d.get_script_manager().get_decoder(0)->get_source().name, QStringLiteral("uart.js"));
    EXPECT_EQ(loaded->get_ui()->get_ch_label(1), QStringLiteral("RX"));
    EXPECT_EQ(loaded->get_file_info().name, QStringLiteral("scripts"));
    EXPECT_TRUE(loaded->get_file_info().path.isEmpty());
    EXPECT_FALSE(loaded->get_file_info().saved);
}

// Each listed decoder is an engine with its threads, started at once: a list
// longer than a workspace holds is refused before any is made.
TEST_F(WorkspaceFileLosses, ADecoderListLongerThanAWorkspaceHoldsIsRefused)
{
    const QString file = path(QStringLiteral("many.orbel"));
    QByteArray one_entry;
    qint64 list_at = 0;
    {
        Workspace source(kt4_serial, nullptr);
        Workspace_device& d = *source.get_device();
        const auto decoder = d.get_script_manager().add_decoder(QStringLiteral("uart.js"));
        ASSERT_TRUE(source.saveFile(file));
        QBuffer buffer(&one_entry);
        buffer.open(QIODevice::WriteOnly);
        QDataStream out(&buffer);
        workspace_file::prepare(out);
        out << QStringLiteral("uart.js");
        decoder->write(out);
        list_at = 8 + 4 + 4 + 4 + 8 + kt4_serial.size() + 4 + 8 + 1 + 2 + 8 +
                  streamed(d.get_trs_manager()).size() + streamed(d.get_trigger_set(0)).size() +
                  streamed(d.get_trigger_set(1)).size() + streamed(d.get_annotations()).size() + 4 + 8;
    }
    QByteArray bytes = file_bytes(file);
    const qint64 entries = Script_manager::max_scripts_per_list + 1;
    ASSERT_EQ(bytes.mid(static_cast<int>(list_at), 8), QByteArray::fromHex("0000000000000001"));
    QByteArray list;
    {
        QDataStream out(&list, QIODevice::WriteOnly);
        out << entries;
    }
    for (qint64 i = 0; i < entries; ++i) {
        list += one_entry;
    }
    bytes.replace(static_cast<int>(list_at), 8 + one_entry.size(), list);
    ASSERT_TRUE(put_file(file, bytes));

    const auto loaded = load(file);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(troubles_text().contains(QStringLiteral("Scripts")));
    EXPECT_EQ(boxes.texts(), std::vector<QString>{QStringLiteral("Error when retreiving scripts.")});
    EXPECT_EQ(loaded->get_device()->get_script_manager().decoders_count(), 0);
    EXPECT_EQ(file_bytes(file), bytes);
}

// A file cut short keeps what was read before the cut, channel by channel,
// and the box names every part that was lost.
TEST_F(WorkspaceFileLosses, AFileCutShortKeepsWhatWasReadAndNamesWhatWasLost)
{
    const QString file = path(QStringLiteral("cut.orbel"));
    Workspace source(kt4_serial, nullptr);
    Workspace_device& d = *source.get_device();
    trs::manager& transitions = d.get_trs_manager();
    for (std::uint64_t channel = 0; channel < 4; ++channel) {
        trs::store& store = *transitions.get_channel_store(channel).transitions;
        for (std::uint64_t k = 1; k <= 3000; ++k) {
            store.add(k * (channel + 2), static_cast<int>(k & 1));
        }
    }
    ASSERT_TRUE(source.saveFile(file));
    // The transitions block: version, channel count, then one store each.
    const int transitions_at = 8 + 4 + 4 + 4 + 8 + kt4_serial.size() + 4 + 8 + 1 + 2 + 8;
    int cut = transitions_at + 1 + 8;
    for (std::uint64_t channel = 0; channel < 2; ++channel) {
        cut += streamed(*transitions.get_channel_store(channel).transitions).size();
    }
    cut += streamed(*transitions.get_channel_store(2).transitions).size() / 2;
    ASSERT_TRUE(put_file(file, file_bytes(file).left(cut)));

    const auto loaded = load(file);
    ASSERT_TRUE(loaded);
    const QStringList lost = {
        QStringLiteral("Captured signals of channels 3 to 4"),
        QStringLiteral("Trigger settings"),
        QStringLiteral("Markers and time blocks"),
        QStringLiteral("Scripts"),
        QStringLiteral("Trigger steps"),
        QStringLiteral("Device settings"),
        QStringLiteral("Display settings (channels, buses and layout)"),
        QStringLiteral("Data view settings"),
        QStringLiteral("Workspace name"),
    };
    EXPECT_EQ(troubles_text(), Workspace::left_out_text(lost));
    // Channels 1 and 2 as saved, the others as in a new workspace.
    Workspace fresh(kt4_serial, nullptr);
    trs::manager& empty = fresh.get_device()->get_trs_manager();
    trs::manager& read = loaded->get_device()->get_trs_manager();
    for (std::uint64_t channel = 0; channel < 4; ++channel) {
        SCOPED_TRACE(channel);
        trs::manager& expected = channel < 2 ? transitions : empty;
        EXPECT_EQ(streamed(*read.get_channel_store(channel).transitions),
                  streamed(*expected.get_channel_store(channel).transitions));
    }
    EXPECT_FALSE(loaded->get_file_info().saved);
    EXPECT_TRUE(loaded->get_file_info().path.isEmpty());
}

// A file of many time blocks opens at once (their ids once came from a
// search over every block for every candidate: 8,000 blocks took 86 s),
// each block with the id the file stores.
TEST_F(WorkspaceFileLosses, TwentyThousandTimeBlocksOpenWithTheirIds)
{
    const QString file = path(QStringLiteral("blocks.orbel"));
    constexpr std::size_t blocks = annotations::manager::max_timeblocks;
    {
        Workspace source(kt4_serial, nullptr);
        annotations::manager& notes = source.get_device()->get_annotations();
        const qint64 a = notes.get_markers().add_marker(annotations::marker_ordinary);
        const qint64 b = notes.get_markers().add_marker(annotations::marker_ordinary);
        for (std::size_t i = 0; i <= blocks; ++i)
            notes.get_timeblocks().add_timeblock(a, b, i % 4);
        // Ids 2 to 20001 stay.
        notes.get_timeblocks().remove_timeblock(1);
        notes.get_timeblocks().get_timeblock(20001)->add_measure(annotations::measure_edges, 1);
        ASSERT_TRUE(source.saveFile(file));
    }
    const auto loaded = load(file);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(file_boxes.take().empty());
    annotations::tb_manager& read = loaded->get_device()->get_annotations().get_timeblocks();
    ASSERT_EQ(read.count(), blocks);
    EXPECT_EQ(read.at(0)->get_id(), 2);
    EXPECT_EQ(read.at(blocks - 1)->get_id(), 20001);
    EXPECT_EQ(read.at(blocks - 1)->get_channel(), 0u);
    EXPECT_EQ(read.get_timeblock(20001)->get_measure_keys().size(), 1u);
    EXPECT_EQ(read.add_timeblock(1, 2, 0), 1);
    EXPECT_TRUE(loaded->get_file_info().saved);
}

// Where the annotations start in a file of `source`: after the header, the
// serial number, the head of the device section, the transitions and both
// trigger settings.
int annotations_at(Workspace& source)
{
    Workspace_device& d = *source.get_device();
    return 8 + 4 + 4 + 4 + 8 + static_cast<int>(d.get_serial_number().size()) + 4 + 8 + 1 + 2 + 8 +
           streamed(d.get_trs_manager()).size() + streamed(d.get_trigger_set(0)).size() +
           streamed(d.get_trigger_set(1)).size();
}

std::vector<std::uint8_t> steps_of(vnt_core& trigger)
{
    std::vector<std::uint8_t> bytes;
    trigger.serialize(bytes);
    return bytes;
}

// Annotation records past what a workspace holds, or that it cannot trust,
// are refused one by one and named, with the blocks bound to a marker left
// out; the first records and everything the file holds after them (the
// scripts, the trigger steps, the device settings, the display settings,
// the data view settings and the name) are read. Files made by the
// workspace, the measure records then replaced.
TEST_F(WorkspaceFileLosses, AnnotationRecordsAreRefusedOneByOneAndTheRestIsRead)
{
    using keys_t = std::vector<std::pair<std::uint32_t, std::uint8_t>>;
    using records_t = std::vector<std::pair<quint8, quint8>>;
    constexpr std::size_t most_ordinary = annotations::manager::max_ordinary_markers;
    constexpr std::size_t most_blocks = annotations::manager::max_timeblocks;
    const auto markers_and_blocks = [](std::size_t markers, std::size_t blocks) {
        return [markers, blocks](annotations::manager& notes) {
            for (std::size_t i = 0; i < markers; ++i)
                notes.get_markers().add_marker(annotations::marker_ordinary);
            for (std::size_t i = 0; i < blocks; ++i)
                notes.get_timeblocks().add_timeblock(1, 2, 0);
            // The last block is bound to the last marker and measures.
            const qint64 last = notes.get_timeblocks().add_timeblock(1, static_cast<qint64>(markers), 1);
            notes.get_timeblocks().get_timeblock(last)->add_measure(annotations::measure_edges, 1);
        };
    };
    records_t past_limit(256, {200, 0});
    past_limit.emplace_back(annotations::measure_total_time, 2);
    struct row
    {
        const char* what;
        std::function<void(annotations::manager&)> fill;
        // Replaces the last block's measure records when not empty.
        records_t measures;
        QStringList lost;
        std::size_t markers_kept;
        std::size_t blocks_kept;
        keys_t last_block_keys;
    };
    const row rows[] = {
        {"one marker too many",
         markers_and_blocks(most_ordinary + 1, 1),
         {},
         {QStringLiteral(
              "Markers: the last 1 of the %1 in the file, past the %2 a workspace holds besides the "
              "trigger and log markers")
              .arg(most_ordinary + 1)
              .arg(most_ordinary),
          QStringLiteral("Time blocks: 1 bound to markers left out")},
         most_ordinary,
         1,
         {}},
        {"one time block too many",
         markers_and_blocks(2, most_blocks),
         {},
         {QStringLiteral("Time blocks: the last 1 of the %1 in the file, past the %2 a workspace holds")
              .arg(most_blocks + 1)
              .arg(most_blocks)},
         2,
         most_blocks,
         {}},
        {"one measure past those a block lists",
         markers_and_blocks(2, 0),
         past_limit,
         {QStringLiteral("Measures: 256 of a kind this version does not compute"),
          QStringLiteral("Measures: 1 past the 256 a time block lists")},
         2,
         1,
         {}},
        {"unknown and repeated measure kinds",
         markers_and_blocks(2, 0),
         {{3, 2}, {18, 1}, {9, 1}, {255, 0}, {3, 5}},
         {QStringLiteral("Measures: 2 of a kind this version does not compute"),
          QStringLiteral("Measures: 1 of a kind their time block lists twice")},
         2,
         1,
         {{9, 1}, {3, 5}}},
    };
    QStringList all_lost;
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        const QString file = path(QStringLiteral("annotations.orbel"));
        std::vector<std::uint8_t> steps;
        int at = 0;
        {
            Workspace source(kt4_serial, nullptr);
            Workspace_device& d = *source.get_device();
            r.fill(d.get_annotations());
            d.get_script_manager().add_decoder(QStringLiteral("uart.js"));
            d.get_trigger(0).steps.assign(test_trigger::edges_within(1e-3));
            steps = steps_of(d.get_trigger(0));
            kt::config c = d.get_kt_config();
            c.clk = 12512345;
            d.set_kt_config(c);
            source.get_ui()->set_ch_name(0, QStringLiteral("kept"));
            ASSERT_TRUE(source.saveFile(file));
            at = annotations_at(source);
        }
        if (!r.measures.empty()) {
            QByteArray bytes = file_bytes(file);
            const annotation_bytes::layout fields = annotation_bytes::walk(bytes, at);
            annotation_bytes::replace_measures(bytes, fields, fields.blocks.size() - 1,
                                               annotation_bytes::measure_records(r.measures),
                                               static_cast<qint64>(r.measures.size()));
            ASSERT_TRUE(put_file(file, bytes));
        }

        const auto loaded = load(file);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(troubles_text(), Workspace::left_out_text(r.lost));
        EXPECT_TRUE(boxes.texts().empty());
        Workspace_device& d = *loaded->get_device();
        annotations::manager& read = d.get_annotations();
        EXPECT_EQ(read.get_markers().count(), r.markers_kept);
        ASSERT_EQ(read.get_timeblocks().count(), r.blocks_kept);
        EXPECT_EQ(read.get_markers().at(0).id, 1);
        EXPECT_EQ(read.get_timeblocks().at(0)->get_id(), 1);
        if (!r.measures.empty()) {
            EXPECT_EQ(read.get_timeblocks().at(r.blocks_kept - 1)->get_measure_keys(), r.last_block_keys);
        }
        EXPECT_EQ(d.get_script_manager().decoders_count(), 1);
        EXPECT_EQ(steps_of(d.get_trigger(0)), steps);
        EXPECT_EQ(d.get_kt_config().clk, 12512345u);
        EXPECT_EQ(loaded->get_ui()->get_ch_label(0), QStringLiteral("kept"));
        EXPECT_EQ(loaded->get_file_info().name, QStringLiteral("annotations"));
        EXPECT_TRUE(loaded->get_file_info().path.isEmpty());
        all_lost << r.lost;
    }
    // Every such line in one box, in both themes, for a look.
    const QString folder = qEnvironmentVariable("ZELVARO_RENDER_DIR");
    if (!folder.isEmpty()) {
        Vel_widgets::Vel_color* colours = Vel_widgets::Vel_color::instance();
        const int first = colours->getTheme();
        for (const int theme : {Vel_widgets::Vel_color::light_theme, Vel_widgets::Vel_color::dark_theme}) {
            colours->setTheme(theme);
            const auto box = workspace_file_boxes::make_box(workspace_file_boxes::box::troubles, {},
                                                            Workspace::left_out_text(all_lost));
            box->show();
            QCoreApplication::processEvents();
            EXPECT_TRUE(box->grab().save(QStringLiteral("%1/annotation_losses_box_%2.png")
                                             .arg(folder, theme == Vel_widgets::Vel_color::dark_theme
                                                              ? QStringLiteral("dark")
                                                              : QStringLiteral("light"))));
            box->hide();
        }
        colours->setTheme(first);
    }
}

// A file's marker ids are not trusted: one stored as -1 (which also means
// "every marker" to the list and "none" to the view) and two stored as the
// same id get free ids. A time block bound to the marker stored as -1
// follows it; one bound to the shared id is refused and named; the trigger
// and log markers, and the user's markers, stay when the one stored as -1
// is removed.
TEST_F(WorkspaceFileLosses, StoredMarkerIdsThatCannotBeTrustedAreRenumbered)
{
    const QString file = path(QStringLiteral("ids.orbel"));
    int at = 0;
    {
        Workspace source(kt4_serial, nullptr);
        annotations::manager& notes = source.get_device()->get_annotations();
        for (int i = 0; i < 4; ++i)
            notes.get_markers().add_marker(annotations::marker_ordinary);
        notes.get_markers().place_trigger_marker(0);
        notes.get_markers().place_log_marker(0);
        notes.get_timeblocks().add_timeblock(1, 2, 0);
        notes.get_timeblocks().add_timeblock(3, 4, 1);
        source.get_device()->get_script_manager().add_decoder(QStringLiteral("uart.js"));
        ASSERT_TRUE(source.saveFile(file));
        at = annotations_at(source);
    }
    QByteArray bytes = file_bytes(file);
    const annotation_bytes::layout fields = annotation_bytes::walk(bytes, at);
    // Markers 1 to 4 stored as -1, 2, 3 and 3: the first block, bound to -1
    // and 2, names the first marker alone; the second names 3, which two
    // markers share, and 4, which none holds now.
    annotation_bytes::put_i64(bytes, fields.marker_id[0], -1);
    annotation_bytes::put_i64(bytes, fields.marker_id[3], 3);
    annotation_bytes::put_i64(bytes, fields.blocks[0].start_id, -1);
    ASSERT_TRUE(put_file(file, bytes));

    const auto loaded = load(file);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(troubles_text(),
              Workspace::left_out_text({QStringLiteral(
                  "Time blocks: 1 bound to a marker id that several markers of the file share")}));
    EXPECT_EQ(loaded->get_device()->get_script_manager().decoders_count(), 1);
    annotations::markers& list = loaded->get_device()->get_annotations().get_markers();
    annotations::tb_manager& blocks = loaded->get_device()->get_annotations().get_timeblocks();
    std::vector<qint64> ids;
    for (const annotations::marker& record : list.get_markers())
        ids.push_back(record.id);
    // Fresh ids: the smallest that no marker stores and no block names.
    EXPECT_EQ(ids, (std::vector<qint64>{1, 2, 3, 7, 5, 6}));
    EXPECT_EQ(list.get_trigger_marker_id(), 5);
    EXPECT_EQ(list.get_log_marker_id(), 6);
    ASSERT_EQ(blocks.count(), 1u);
    EXPECT_EQ(blocks.at(0)->get_start_marker_id(), 1);
    EXPECT_EQ(blocks.at(0)->get_end_marker_id(), 2);

    const qint64 user = list.add_marker(annotations::marker_ordinary);
    list.remove_marker(1);
    EXPECT_EQ(list.count(), 6u);
    EXPECT_EQ(blocks.count(), 0u);
    EXPECT_EQ(list.get_marker(user).type, annotations::marker_ordinary);
    EXPECT_EQ(list.get_marker(5).type, annotations::marker_trigger);
    EXPECT_EQ(list.get_marker(6).type, annotations::marker_log_view);
}

// The display section's element lists: an element of a version no reader
// knows ends the section (one byte each once made a million elements of a
// 1 MB file), and so does a list longer than a workspace shows, before any
// element is read. The box names the display settings and what follows.
TEST_F(WorkspaceFileLosses, ElementListsAWorkspaceCannotShowMakeTheDisplaySectionUnreadable)
{
    const QString file = path(QStringLiteral("elements.orbel"));
    int list_at = 0;
    int list_end = 0;
    {
        Workspace source(kt4_serial, nullptr);
        source.get_ui()->set_ch_name(0, QStringLiteral("stored"));
        ASSERT_TRUE(source.saveFile(file));
        list_at = 8 + 4 + 4 + 4 + 8 + kt4_serial.size() + streamed(*source.get_device()).size() + 4 + 8;
    }
    const QByteArray saved = file_bytes(file);
    {
        QBuffer buffer;
        buffer.setData(saved);
        buffer.open(QIODevice::ReadOnly);
        buffer.seek(list_at);
        QDataStream in(&buffer);
        workspace_file::prepare(in);
        QList<Element> elements;
        vel::read_list(in, elements);
        ASSERT_EQ(elements.size(), 4);
        ASSERT_EQ(elements.first().get_label(), QStringLiteral("stored"));
        list_end = static_cast<int>(buffer.pos());
    }
    const auto list_of = [](quint32 count, const std::function<void(QDataStream&)>& element) {
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        workspace_file::prepare(out);
        out << count;
        for (quint32 i = 0; i < count; ++i)
            element(out);
        return bytes;
    };
    struct row
    {
        const char* what;
        QByteArray list;
    };
    const row rows[] = {
        {"a million elements of an unknown version",
         list_of(1000000, [](QDataStream& out) { out << qint8(9); })},
        {"one element of an unknown version",
         list_of(2, [](QDataStream& out) { out << qint8(9) << qint64(0) << qint8(0); })},
        {"more elements than a workspace shows",
         list_of(Workspace_UI::max_elements + 1,
                 [](QDataStream& out) { out << qint8(0) << qint32(1) << qint8(0); })},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        QByteArray bytes = saved;
        bytes.replace(list_at, list_end - list_at, r.list);
        ASSERT_TRUE(put_file(file, bytes));
        const auto loaded = load(file);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(troubles_text(),
                  Workspace::left_out_text({QStringLiteral("Display settings (channels, buses and layout)"),
                                            QStringLiteral("Data view settings"),
                                            QStringLiteral("Workspace name")}));
        EXPECT_EQ(loaded->get_ui()->get_elements().size(), 4);
        EXPECT_NE(loaded->get_ui()->get_ch_label(0), QStringLiteral("stored"));
    }
}

// Status texts of a file are the file's, not the application's, and rich
// text in them could load any file: they are read but never shown, and the
// workspace asks for fresh ones once.
TEST_F(WorkspaceFileLosses, StoredStatusTextsAreReadButNotTaken)
{
    const QString file = path(QStringLiteral("status.orbel"));
    const QString stored = QStringLiteral("<img src=\"/dev/zero\">");
    for (const bool held : {true, false}) {
        SCOPED_TRACE(held);
        {
            Workspace source(kt4_serial, nullptr);
            source.get_ui()->set_status_info(held ? statusbar_info_str_t{stored, stored, stored}
                                                  : statusbar_info_str_t{});
            source.get_ui()->set_ch_name(0, QStringLiteral("after"));
            ASSERT_TRUE(source.saveFile(file));
        }
        const auto loaded = load(file);
        ASSERT_TRUE(loaded);
        EXPECT_TRUE(file_boxes.take().empty());
        const statusbar_info_str_t shown = loaded->get_ui()->get_status_info();
        EXPECT_TRUE(shown.sampling_rate.isEmpty() && shown.capture_time.isEmpty() && shown.trigger.isEmpty());
        EXPECT_EQ(loaded->get_ui()->take_status_info_refresh(), held);
        EXPECT_FALSE(loaded->get_ui()->take_status_info_refresh());
        EXPECT_EQ(loaded->get_ui()->get_ch_label(0), QStringLiteral("after"));
    }
}

} // namespace
