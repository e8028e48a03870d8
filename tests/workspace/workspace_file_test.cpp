/*
 * Checks that a workspace written to a file comes back the same, mostly by comparing serialized
 * bytes. Helpers build expected big-endian fields and fill a workspace with values that differ
 * from what a fresh one would show. The tests then save, load or duplicate it and compare the
 * state of the device, its annotations, scripts and display settings. Some tests stream a single
 * section through memory or patch saved bytes, so they depend on the exact field order and widths.
 * The fixture supplies the directory, the load and streaming helpers and the record of message
 * boxes, which several tests expect to be empty.
 */
#include "file_test_support.h"

#include "features/scripting/decoder/decoder.h"
#include "features/scripting/oci_builder/oci_builder.h"
#include "highlevel/workspace/workspace_file.h"
#include "highlevel/workspace/workspace_ui.h"
#include "highlevel/workspace/workspace_ui_file.h"
#include "highlevel/workspace/workspace_views.h"
#include "hw/drivers/driver-pa2/pa2_config.h"
#include "hw/drivers/driver-rmxg/vt7g_config.h"
#include "hw/kt/kt_config.h"
#include "hw/pe6/config.h"
#include "hw/rm3/rm3_config.h"
#include "hw/rm5/config.h"

#include <QBuffer>
#include "common/signal_counter.h"


#include <functional>

using namespace workspace_test;
using box = workspace_file_boxes::box;

namespace {

using byte_vector = std::vector<std::uint8_t>;

// QDataStream writes big-endian unless told otherwise, so be32(4) gives the bytes 00 00 00 04.
// Expected file contents are put together from such pieces instead of from the code under test.
QByteArray be32(qint32 value)
{
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    s << value;
    return bytes;
}

// The eight-byte form stands in front of variable-length data: the serial number in the header and
// the step list in the device section are both preceded by their byte count in this width.
QByteArray be64(qint64 value)
{
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    s << value;
    return bytes;
}

// Two trigger lists are compared through their serialized form, so a difference in anything
// serialize writes makes the test fail, without a comparison operator on the steps.
byte_vector steps_bytes(vnt_core& trigger)
{
    byte_vector bytes;
    trigger.serialize(bytes);
    return bytes;
}

// Sets a capture configuration and then a different current one, each one
// the application could make.
void set_family_configs(Workspace_device& d)
{
    // In each case the first set call precedes take_demo_capture and the second follows it, which
    // is what makes the two configurations differ. Swapping the steps would leave them equal, and
    // a file that mixed them up would still pass. Where a sample total and a post-trigger count
    // are set together, the count is 90% of the total, for example 460800 of 512000.
    switch (d.get_type()) {
    case hw::device_t::kt: {
        kt::config c = d.get_kt_config();
        // The version-2 test relies on this clock: it expects a sampling period of 1/50000000 s
        // after loading. Change both together.
        c.clk = 50000000;
        d.set_kt_config(c);
        d.family().take_demo_capture();
        c.cap_depth = 512000;
        c.post_trig_depth = 460800;
        d.set_kt_config(c);
        break;
    }
    case hw::device_t::rm3x: {
        rm3::config c = d.get_rm3x_config();
        c.samples = 1000000;
        c.post_trig_samples = 900000;
        d.set_rm3x_config(c);
        d.family().take_demo_capture();
        // The local copy still holds the sample counts used for the capture, so the current
        // configuration differs from the captured one in the trigger sequence alone.
        c.trig_sequence = 2;
        d.set_rm3x_config(c);
        break;
    }
    case hw::device_t::vt7g: {
        vt7g::config c = d.get_vt7g_config();
        c.sampling_rate = 125000000;
        d.set_vt7g_config(c);
        d.family().take_demo_capture();
        c.total_samples = 4000;
        c.post_trig_samples = 3600;
        d.set_vt7g_config(c);
        break;
    }
    case hw::device_t::pa: {
        pa2::config c = d.get_pa2_config();
        c.sampling_rate = 2000000;
        d.set_pa2_config(c);
        d.family().take_demo_capture();
        c.total_samples = 5000;
        c.post_trigger_samples = 4500;
        d.set_pa2_config(c);
        break;
    }
    case hw::device_t::rm5x: {
        rm5::config_t c = d.get_rm5x_config();
        c.samples = 2000;
        c.post_trig_samples = 1800;
        d.set_rm5x_config(c);
        d.family().take_demo_capture();
        c.trig_sequence = 1;
        d.set_rm5x_config(c);
        break;
    }
    case hw::device_t::pe6: {
        pe6::config_t c = d.get_pe6_config();
        c.samples = 3000;
        c.post_trig_samples = 2700;
        d.set_pe6_config(c);
        d.family().take_demo_capture();
        c.trig_sequence = 1;
        d.set_pe6_config(c);
        break;
    }
    // A device type without a case keeps its configuration and gets no demo capture, so a new
    // family needs its own case before the round trip says anything about it.
    default:
        break;
    }
}

// Only the first condition is set; the others keep what a default-constructed step holds. The at()
// call is bounds-checked, so an empty condition container would throw.
vnt::step_t one_step(std::uint8_t condition)
{
    vnt::step_t step;
    step.conditions.at(0) = condition;
    return step;
}

// A workspace holding something of everything a file keeps.
void fill_workspace(Workspace& workspace, bool pattern_builder)
{
    Workspace_device& d = *workspace.get_device();
    set_family_configs(d);
    trs::store& channel = *d.get_trs_manager().get_channel_store(0).transitions;
    // Samples run 10, 47, 84 and so on up to 3969, which makes 108 entries. Integer division by 37
    // gives 0, 1, 2 and so on, and its lowest bit flips each time, so each entry is a real change
    // of level.
    for (std::uint64_t sample = 10; sample < 4000; sample += 37) {
        channel.add(sample, static_cast<int>((sample / 37) & 1));
    }
    for (int slot = 0; slot < 2; ++slot) {
        TriggerSet set;
        set.mode = static_cast<quint8>(vnt::mode_t::edge_rising);
        set.channel = static_cast<quint8>(slot + 1);
        set.steps = {one_step(vnt::cond::high), one_step(vnt::cond::rising)};
        set.bus_value = QStringLiteral("0x%1").arg(slot);
        // The stored settings and the live list are deliberately given different steps: high then
        // rising here, low then 4 or 5 below. A file that wrote one in place of the other would
        // fail the comparison. The last step also differs by slot, so swapped slots show up on
        // families that keep two lists.
        d.set_trigger_set(set, slot);
        d.get_trigger(slot).steps.assign({one_step(vnt::cond::low), one_step(slot == 0 ? 4 : 5)});
        // The trigger editor keeps the list's kind with its settings.
        d.get_trigger(slot).mode = vnt::mode_t::edge_rising;
    }
    d.set_trigger_mode(true);
    annotations::markers& markers = d.get_annotations().get_markers();
    const qint64 first = markers.add_marker(annotations::marker_ordinary);
    const qint64 second = markers.add_marker(annotations::marker_ordinary);
    markers.move_marker(second, 300, annotations::markers::no_channel, 1.0, false, false, 0, 4000);
    // A time block is built from two marker ids, so both markers have to exist first. The round
    // trip later expects exactly two markers and one block.
    d.get_annotations().get_timeblocks().add_timeblock(first, second, 0);

    d.get_script_manager().add_decoder(QStringLiteral("uart.js"));
    if (pattern_builder) {
        d.get_script_manager().add_oci_builder(QStringLiteral("pattern.js"));
    }

    Workspace_UI& ui = *workspace.get_ui();
    ui.set_ch_name(0, QStringLiteral("CLK"));
    ui.add_element(Element(1, Element::bus));
    // The settings are held here as a local copy, so the changes take effect only when the copy is
    // handed back to set_layout_set. The waveform and hex settings below follow the same pattern.
    WorkspaceLayoutSet layout = ui.get_layout_set();
    layout.log_visible = true;
    // Both 0.25 here and 3.5 below are exact in binary floating point, so rounding cannot explain
    // a mismatch after loading.
    layout.data_view_size_1 = 0.25f;
    ui.set_layout_set(layout);
    WaveformsSet waveforms = ui.get_waveforms_set();
    waveforms.view_scale = 3.5;
    waveforms.capture_flag = true; // never stored
    ui.set_waveforms_set(waveforms);
    HexViewSet hex = workspace.get_views()->get_hex_settings();
    hex.bytes_per_line = 32;
    hex.flag = true; // never stored
    workspace.get_views()->set_hex_settings(hex);
}

class WorkspaceFile : public file_fixture
{
};

TEST_F(WorkspaceFile, SaveWritesTheHeaderAndLoadAndDuplicateSetNamePathAndSaved)
{
    const QString file = path(QStringLiteral("My work.orbel"));
    const QString serial = QStringLiteral("6403124A0001");
    {
        // The inner scope destroys the workspace before the file is read, so what is checked below
        // comes from the disk alone.
        Workspace workspace(serial, nullptr);
        ASSERT_TRUE(workspace.saveFile(file));
        EXPECT_EQ(workspace.get_file_info().name, QStringLiteral("My work"));
        EXPECT_EQ(workspace.get_file_info().path, file);
        EXPECT_TRUE(workspace.get_file_info().saved);
    }
    const QByteArray bytes = file_bytes(file);
    // The expected header is 28 bytes plus the serial: an 8-byte signature, three 4-byte fields
    // and an 8-byte length. With this serial the length field holds 12 and the header is 40 bytes
    // long. Only this prefix is compared, and in hex so that a failure is readable.
    const QByteArray header = QByteArray("ORBELQT5") + be32(4) + QByteArray::fromHex("A0B0C0D0") + be32(8) +
                              be64(serial.size()) + serial.toLatin1();
    EXPECT_EQ(bytes.left(header.size()).toHex(), header.toHex());

    const auto loaded = load(file);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->get_file_info().name, QStringLiteral("My work"));
    EXPECT_EQ(loaded->get_file_info().path, file);
    EXPECT_TRUE(loaded->get_file_info().saved);

    std::unique_ptr<Workspace> copy(loaded->duplicate());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->get_file_info().name, QStringLiteral("My work"));
    // A duplicate keeps the name and counts as saved, but has no path, so it is not tied to the
    // file its source came from.
    EXPECT_TRUE(copy->get_file_info().path.isEmpty());
    EXPECT_TRUE(copy->get_file_info().saved);
    EXPECT_EQ(copy->get_device()->get_serial_number(), serial.toStdString());
    EXPECT_TRUE(file_boxes.take().empty());
}

TEST_F(WorkspaceFile, EmptyPathOrAnotherSuffixIsRefusedBeforeAnyFileIsTouched)
{
    Workspace workspace(kt4_serial, nullptr);
    // The suffix check is case-sensitive and looks at the end of the name, so both .ORBEL and
    // .orbel.bak are refused, as is an empty path.
    for (const QString& name :
         {QString(), path(QStringLiteral("x.ORBEL")), path(QStringLiteral("x.orbel.bak"))}) {
        EXPECT_FALSE(workspace.saveFile(name)) << name.toStdString();
        EXPECT_FALSE(Workspace(nullptr).loadFile(name)) << name.toStdString();
        EXPECT_FALSE(!name.isEmpty() && QFile::exists(name)) << name.toStdString();
    }
    // Looking for the requested names would miss a file created under another name, so the
    // directory listing is checked as well.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    EXPECT_TRUE(file_boxes.take().empty());
}

// Every family with non-default configurations, both trigger settings and
// lists, annotations, a bus, labels, layout, view settings and scripts:
// save, load, compare; a second save gives the same bytes.
TEST_F(WorkspaceFile, RoundTripKeepsEveryFamilysStateAndWritesTheSameBytesAgain)
{
    struct row
    {
        const char* serial;
        bool pattern_builder;
    };
    const row rows[] = {
        {"6403124A0001", false}, // KT4
        {"6404610A0001", false}, // RM3
        {"6405733-DEMO", true},  // VT7H
        {"6401317A0001", false}, // PA2
        {"6404620A0001", false}, // RM5
        {"6403125A0001", false}, // PE6
    };
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("again")));
    for (const row& r : rows) {
        SCOPED_TRACE(r.serial);
        // Both paths end in w.orbel. The workspace name is taken from the file name, so it is the
        // same for both saves and cannot cause a difference in the bytes. Each row overwrites the
        // files of the row before.
        const QString first = path(QStringLiteral("w.orbel"));
        const QString second = path(QStringLiteral("again/w.orbel"));
        Workspace source(QString::fromLatin1(r.serial), nullptr);
        fill_workspace(source, r.pattern_builder);
        ASSERT_TRUE(source.saveFile(first));

        const auto loaded = load(first);
        ASSERT_TRUE(loaded);
        EXPECT_TRUE(file_boxes.take().empty());
        EXPECT_TRUE(boxes.texts().empty());
        Workspace_device& a = *source.get_device();
        Workspace_device& b = *loaded->get_device();
        EXPECT_EQ(b.get_type(), a.get_type());
        EXPECT_EQ(b.get_model(), a.get_model());
        EXPECT_EQ(b.get_channels_count(), a.get_channels_count());
        EXPECT_TRUE(b.get_trigger_mode());
        // Comparing bytes covers whatever config_bytes writes for the family at hand, so this one
        // line serves all six rows without a switch on the device type.
        EXPECT_EQ(config_bytes(b), config_bytes(a));
        for (int slot = 0; slot < 2; ++slot) {
            EXPECT_EQ(steps_bytes(b.get_trigger(slot)), steps_bytes(a.get_trigger(slot))) << slot;
            EXPECT_EQ(streamed(b.get_trigger_set(slot)), streamed(a.get_trigger_set(slot))) << slot;
        }
        EXPECT_EQ(streamed(b.get_trs_manager()), streamed(a.get_trs_manager()));
        EXPECT_DOUBLE_EQ(b.get_trs_manager().get_sampling_period(),
                         a.get_trs_manager().get_sampling_period());
        EXPECT_EQ(b.get_annotations().get_markers().count(), 2u);
        EXPECT_EQ(b.get_annotations().get_timeblocks().count(), 1u);
        EXPECT_EQ(b.get_script_manager().decoders_count(), 1);
        EXPECT_EQ(b.get_script_manager().oci_builders_count(), r.pattern_builder ? 1 : 0);
        EXPECT_EQ(loaded->get_ui()->get_ch_label(0), QStringLiteral("CLK"));
        EXPECT_GE(loaded->get_ui()->index_of_bus(1), 0);
        EXPECT_TRUE(loaded->get_ui()->get_layout_set().log_visible);
        EXPECT_FLOAT_EQ(loaded->get_ui()->get_layout_set().data_view_size_1, 0.25f);
        EXPECT_DOUBLE_EQ(loaded->get_ui()->get_waveforms_set().view_scale, 3.5);
        EXPECT_EQ(loaded->get_views()->get_hex_settings().bytes_per_line, 32);
        // What a file does not keep.
        EXPECT_FALSE(loaded->get_ui()->get_waveforms_set().capture_flag);
        EXPECT_FALSE(loaded->get_views()->get_hex_settings().flag);

        ASSERT_TRUE(loaded->saveFile(second));
        // Equal bytes after a load and a second save also catch state that the checks above do not
        // name, as long as the writer puts it in the file.
        EXPECT_EQ(file_bytes(second).toHex(), file_bytes(first).toHex());
    }
}

TEST_F(WorkspaceFile, ElementsOfAnalogChannelsAreNotStored)
{
    Workspace workspace(kt4_serial, nullptr);
    Workspace_UI& ui = *workspace.get_ui();
    ui.add_element(Element(1, Element::bus));
    ui.onVacAdded(7, QStringLiteral("analog"));
    // Without this check the test could pass with no analog element ever added. The expected size
    // below is one less than the current one because just this element is left out.
    ASSERT_GE(ui.index_of_vac(7), 0);
    const int stored = ui.get_elements().size() - 1;
    ASSERT_TRUE(workspace.saveFile(path(QStringLiteral("vac.orbel"))));
    const auto loaded = load(path(QStringLiteral("vac.orbel")));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->get_ui()->get_elements().size(), stored);
    EXPECT_LT(loaded->get_ui()->index_of_vac(7), 0);
}

TEST_F(WorkspaceFile, UiSectionWritesTheDecoderDisplayListAsCountThenEntries)
{
    Workspace workspace(kt4_serial, nullptr);
    Workspace_UI& ui = *workspace.get_ui();
    ui.add_decoder_entry(7);
    ui.add_decoder_entry(9);
    ui.set_decoder_shown(9, false);
    ui.set_annotation_mode(true);
    const QByteArray section = streamed(ui);
    // Only the end of the section is pinned, so fields before the list may change freely. The tail
    // is a 4-byte count of 2, then 9 bytes for each entry: an 8-byte id and a shown byte, 01 for
    // decoder 7 and 00 for the hidden decoder 9.
    const QByteArray tail = QByteArray::fromHex("00000002"
                                                "000000000000000701"
                                                "000000000000000900"
                                                "01"
                                                "0000000055490010");
    EXPECT_TRUE(section.endsWith(tail)) << section.right(tail.size()).toHex().constData();

    Workspace other(kt4_serial, nullptr);
    // QBuffer takes a pointer to a non-const array, hence the cast. The buffer is opened
    // read-only, so the constant bytes are not modified.
    QBuffer buffer(const_cast<QByteArray*>(&section));
    buffer.open(QIODevice::ReadOnly);
    QDataStream in(&buffer);
    workspace_file::prepare(in);
    in >> *other.get_ui();
    EXPECT_EQ(in.status(), QDataStream::Ok);
    EXPECT_TRUE(other.get_ui()->is_decoder_shown(7));
    EXPECT_FALSE(other.get_ui()->is_decoder_shown(9));
}

// The list has one entry per decoder, and every paint looks it through: a
// file's entries past what a workspace holds are read and dropped, and the
// section is read on to its end.
TEST_F(WorkspaceFile, DecoderDisplayEntriesPastWhatAWorkspaceHoldsAreDropped)
{
    Workspace workspace(kt4_serial, nullptr);
    Workspace_UI& ui = *workspace.get_ui();
    const int stored = Workspace_UI::max_decoder_entries + 100;
    // Ids start at 1 and are added in order, so an id equals its position in the list. That lets
    // the checks below name the last entry kept and the first one dropped.
    for (int id = 1; id <= stored; ++id)
        ui.add_decoder_entry(id);
    ui.set_annotation_mode(false);
    const QByteArray section = streamed(ui);

    Workspace other(kt4_serial, nullptr);
    QBuffer buffer(const_cast<QByteArray*>(&section));
    buffer.open(QIODevice::ReadOnly);
    QDataStream in(&buffer);
    workspace_file::prepare(in);
    in >> *other.get_ui();
    EXPECT_EQ(in.status(), QDataStream::Ok);
    // Reaching the end matters as much as the limit. If the 100 surplus entries were not consumed,
    // 900 bytes would be left over and the fields after the list would be read from the wrong
    // place.
    EXPECT_TRUE(buffer.atEnd());
    EXPECT_TRUE(other.get_ui()->is_decoder_shown(Workspace_UI::max_decoder_entries));
    EXPECT_FALSE(other.get_ui()->is_decoder_shown(Workspace_UI::max_decoder_entries + 1));
    EXPECT_FALSE(other.get_ui()->get_annotation_mode());
}

// KT and PA2 have one trigger list for both slots: the file holds it twice.
TEST_F(WorkspaceFile, OneListFamiliesWriteTheirStepListTwice)
{
    for (const char* serial : {"6403124A0001", "6401317A0001"}) {
        Workspace workspace(QString::fromLatin1(serial), nullptr);
        Workspace_device& d = *workspace.get_device();
        // Only slot 0 is assigned. The second copy in the section therefore has to come from the
        // same list.
        d.get_trigger(0).steps.assign({one_step(vnt::cond::high)});
        byte_vector list;
        d.get_trigger(0).serialize(list);
        const QByteArray one =
            be64(static_cast<qint64>(list.size())) +
            QByteArray(reinterpret_cast<const char*>(list.data()), static_cast<int>(list.size()));
        // The two copies must stand side by side, each with its own 8-byte length. Searching for
        // the pair avoids fixing an offset.
        EXPECT_TRUE(streamed(d).contains(one + one)) << serial;
    }
}

// A version-2 device section: no trigger-mode byte, and the transitions take
// the capture configuration's period.
TEST_F(WorkspaceFile, VersionTwoDeviceSectionKeepsSingleRunAndTakesTheCapturePeriod)
{
    const QString file = path(QStringLiteral("v2.orbel"));
    Workspace source(kt4_serial, nullptr);
    Workspace_device& d = *source.get_device();
    set_family_configs(d); // capture clock 50 MHz
    // The stored period of 1 ms is far from the 20 ns that a 50 MHz capture clock gives, so the
    // check after loading can tell which one was used. Likewise, the trigger mode is set to true
    // so that false after loading cannot come from the saved value.
    d.get_trs_manager().set_sampling_period(1e-3);
    d.set_trigger_mode(true);
    ASSERT_TRUE(source.saveFile(file));

    // The section's fields up to the trigger-mode byte, measured with their writers.
    const qint64 mode_at = 8 + 4 + 4 + 4 + 8 + kt4_serial.size() + 4 + 8 + 1 + 2 + 8 +
                           streamed(d.get_trs_manager()).size() + streamed(d.get_trigger_set(0)).size() +
                           streamed(d.get_trigger_set(1)).size() + streamed(d.get_annotations()).size() +
                           streamed(d.get_script_manager()).size();
    QByteArray bytes = file_bytes(file);
    const int section_at = 8 + 4 + 4 + 4 + 8 + kt4_serial.size();
    // These two checks confirm the offsets before anything is patched: a 3 where the version
    // should be and a 1 where the mode byte should be. A wrong offset stops the test here instead
    // of damaging some other field.
    ASSERT_EQ(bytes.mid(section_at, 4).toHex(), be32(3).toHex());
    ASSERT_EQ(bytes.at(static_cast<int>(mode_at)), 1);
    // The new version has the same width as the old one, so mode_at still points at the right byte
    // for the removal that follows.
    bytes.replace(section_at, 4, be32(2));
    bytes.remove(static_cast<int>(mode_at), 1);
    ASSERT_TRUE(put_file(file, bytes));

    const auto loaded = load(file);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(file_boxes.take().empty());
    EXPECT_FALSE(loaded->get_device()->get_trigger_mode());
    EXPECT_DOUBLE_EQ(loaded->get_device()->get_trs_manager().get_sampling_period(), 1.0 / 50000000);
    EXPECT_EQ(config_bytes(*loaded->get_device()), config_bytes(d));
}

TEST_F(WorkspaceFile, DemoCaptureTransitionsSurviveSaveLoadAndDuplicate)
{
    Workspace source(kt4_demo, nullptr);
    Workspace_device& d = *source.get_device();
    // The counter is connected before start(), so signals emitted early in the run are counted
    // too.
    signal_counter done(&d, &Workspace_device::needUpdateStatusInfo);
    source.start();
    ASSERT_TRUE(test_wait::until_serving_events([&] { return done.count() >= 2; }));
    // The device has to be back offline before its transitions are saved and compared, since a run
    // still in progress could change them between the two.
    ASSERT_TRUE(test_wait::until([&] { return d.get_dev_state() == Workspace_device::offline; }));
    // Two empty stores would also compare equal, so the test insists on captured samples first.
    ASSERT_GT(d.get_trs_manager().get_max_samples_count(), 0);

    ASSERT_TRUE(source.saveFile(path(QStringLiteral("demo.orbel"))));
    const auto loaded = load(path(QStringLiteral("demo.orbel")));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(streamed(loaded->get_device()->get_trs_manager()), streamed(d.get_trs_manager()));
    std::unique_ptr<Workspace> copy(source.duplicate());
    ASSERT_TRUE(copy);
    EXPECT_EQ(streamed(copy->get_device()->get_trs_manager()), streamed(d.get_trs_manager()));
}

// A workspace starts no computation thread while none of its time blocks has
// a measure: not when it is made, opened or duplicated.
TEST_F(WorkspaceFile, NoComputationThreadUntilABlockHasAMeasure)
{
    const auto threads = [](Workspace& workspace) {
        return workspace.get_device()->get_annotations().get_timeblocks().computation_threads();
    };
    const QString file = path(QStringLiteral("blocks.orbel"));
    {
        Workspace source(kt4_serial, nullptr);
        annotations::manager& notes = source.get_device()->get_annotations();
        const qint64 first = notes.get_markers().add_marker(annotations::marker_ordinary);
        const qint64 second = notes.get_markers().add_marker(annotations::marker_ordinary);
        notes.get_timeblocks().add_timeblock(first, second, 0);
        EXPECT_EQ(threads(source), 0u);
        ASSERT_TRUE(source.saveFile(file));
    }
    const auto loaded = load(file);
    ASSERT_TRUE(loaded);
    annotations::tb_manager& blocks = loaded->get_device()->get_annotations().get_timeblocks();
    // The block must have survived loading, otherwise a thread count of zero would prove nothing.
    ASSERT_EQ(blocks.count(), 1u);
    EXPECT_EQ(threads(*loaded), 0u);
    const std::unique_ptr<Workspace> copy(loaded->duplicate());
    ASSERT_TRUE(copy);
    EXPECT_EQ(threads(*copy), 0u);

    // The measure is added after duplicating and only to the loaded workspace. Its count rises to
    // 1 while the copy stays at 0, so the two do not share time blocks or their threads.
    blocks.at(0)->add_measure(annotations::measure_edges, 0);
    EXPECT_EQ(threads(*loaded), 1u);
    EXPECT_EQ(threads(*copy), 0u);
}

} // namespace
