// Writes small valid inputs for every fuzz target, made by the project's
// own writers, into <folder>/<target>/seed-<n>: zelvaro_fuzz_seeds <folder>.

#include "features/annotations/manager.h"
#include "fuzz/velcom_framing.h"
#include "features/extended_channels/vac_manager.h"
#include "features/scripting/gui_item.h"
#include "features/trs/manager.h"
#include "global/app_settings_records.h"
#include "global/workspace_settings/trigger_set.h"
#include "global/workspace_settings/view_sets.h"
#include "global/workspace_settings/waveforms_set_stream.h"
#include "global/workspace_settings/workspace_layout_set.h"
#include "hw/drivers/driver-pa2/pa2_config.h"
#include "hw/drivers/driver-rmxg/vt7g_config.h"
#include "hw/kt/kt_config.h"
#include "hw/pe6/config.h"
#include "hw/rm3/rm3_config.h"
#include "hw/rm5/config.h"
#include "hw/simulated/known_signal.h"
#include "hw/simulated/pa2/pa2_device.h"
#include "hw/simulated/pe6/pe6_device.h"
#include "hw/simulated/rm3/rm3_device.h"
#include "hw/simulated/rm5/rm5_device.h"
#include "hw/simulated/vt7g/vt7g_stream_encoder.h"
#include "vel_cpp/utils/list_stream.h"
#include "vel_cpp/utils/vel_semaphore.h"
#include "vel_cpp/velcom/velcom_packetizer.h"
#include "tests/server/control_frames.h"

#include <QByteArray>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Builds a starting corpus: each group of seeds fills objects or encodes simulated signals,
// serialises them, puts the target's selector bytes in front and hands the result to seed(), which
// writes one numbered file. The selector bytes must agree with how each target splits its input,
// so a change there has to be repeated here. main sets this folder before the first group runs,
// because seed() builds its paths from it.
QString folder;

// Numbers files per target from 0 in call order. The counts live only as long as the process, so
// another run into the same folder overwrites the same names. A failed open or short write ends
// the program with status 1.
void seed(const char* target, const QByteArray& bytes)
{
    static std::map<QString, int> counts;
    const QString dir = folder + QLatin1Char('/') + QLatin1String(target);
    QDir().mkpath(dir);
    QFile file(dir + QStringLiteral("/seed-%1").arg(counts[QLatin1String(target)]++));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
        std::exit(1);
    }
}

// A leading byte (the target's choice of reader) then what the writer wrote.
QByteArray written(char lead, const std::function<void(QDataStream&)>& write)
{
    // The writer starts on an empty array and the lead is put in front afterwards, so it never
    // sees that byte. Targets without a selector get it cut off again with mid(1).
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    write(stream);
    return bytes.prepend(lead);
}

// The lead becomes byte 0; when a target has more header bytes, the caller puts them at the start
// of the vector.
QByteArray from_vector(char lead, const std::vector<std::uint8_t>& bytes)
{
    QByteArray out(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
    return out.prepend(lead);
}

// Adds alternating levels, 1 first, and ends one step after the last transition at that
// transition's level. With first 3, step 70 and count 700 the last is at 48933 with level 0, and
// the end is 49003, also 0.
void fill(trs::store& channel, std::uint64_t first, std::uint64_t step, int count)
{
    for (int k = 0; k < count; ++k)
        channel.add(first + std::uint64_t(k) * step, k % 2 == 0 ? 1 : 0);
    channel.set_end(std::int64_t(first + std::uint64_t(count) * step), count % 2 == 0 ? 0 : 1);
}

// Lead 1 sets bit 0, which picks the single store. The manager leads keep bit 0 clear and hold the
// channel count less one in bits 1-2: three channels give 4, which the target turns back into 3.
// Bit 3 stays clear, so these seeds are walked at resolution 1e9.
void trs_seeds(vel::semaphore& ready)
{
    trs::store empty;
    seed("fuzz_trs", written(1, [&](QDataStream& s) { empty.save(s); }));
    trs::store busy;
    // Offsets of one to four slices and a second chunk.
    fill(busy, 3, 70, 700);
    seed("fuzz_trs", written(1, [&](QDataStream& s) { busy.save(s); }));

    for (std::uint64_t channels = 1; channels <= 4; ++channels) {
        trs::manager transitions(channels, &ready);
        transitions.reset(1e-6, trs::manager::all_channels);
        // Channel c starts at sample c, with steps of 5, 305, 605 and 905, so the channels differ
        // in both offset and density.
        for (std::uint64_t c = 0; c < channels; ++c)
            fill(*transitions.get_channel_store(c).transitions, c, 5 + 300 * c, 20);
        const char lead = char((channels - 1) << 1);
        const QByteArray v4 = written(lead, [&](QDataStream& s) { transitions.save(s); });
        seed("fuzz_trs", v4);
        // The older block: version 3, without the sampling period.
        QByteArray v3 = v4.left(v4.size() - int(sizeof(double)));
        // Index 0 is the lead, so the block's first byte is at 1. The trailing double was cut off
        // above.
        v3[1] = 3;
        seed("fuzz_trs", v3);
    }
}

// Two channels, as in the target. That target has no selector byte, hence mid(1). One seed is
// saved before markers are added, the other after.
void annotation_seeds(vel::semaphore& ready)
{
    trs::manager transitions(2, &ready);
    vac::manager analog_channels;
    annotations::manager notes(transitions, analog_channels);
    seed("fuzz_annotations", written(0, [&](QDataStream& s) { notes.save(s); }).mid(1));
    notes.get_markers().add_marker(0);
    notes.get_markers().add_marker(1);
    notes.get_markers().place_trigger_marker(40);
    seed("fuzz_annotations", written(0, [&](QDataStream& s) { notes.save(s); }).mid(1));
}

// The leads 0 to 5 match the case labels in the settings target's switch. TriggerSet gets a second
// seed so that its step list and bus value are not just the defaults.
void settings_seeds()
{
    TriggerSet trigger;
    seed("fuzz_workspace_settings", written(0, [&](QDataStream& s) { s << trigger; }));
    trigger.steps.resize(3);
    trigger.bus_value = QStringLiteral("0x1F");
    seed("fuzz_workspace_settings", written(0, [&](QDataStream& s) { s << trigger; }));
    seed("fuzz_workspace_settings", written(1, [](QDataStream& s) { s << WaveformsSet(); }));
    WorkspaceLayoutSet layout;
    layout.entries.append(LayoutEntry());
    layout.entries.append(LayoutEntry());
    seed("fuzz_workspace_settings", written(2, [&](QDataStream& s) { s << layout; }));
    seed("fuzz_workspace_settings", written(3, [](QDataStream& s) { s << RawViewSet(); }));
    seed("fuzz_workspace_settings", written(4, [](QDataStream& s) { s << PacketViewSet(); }));
    seed("fuzz_workspace_settings", written(5, [](QDataStream& s) { s << HexViewSet(); }));
}

void velcom_seeds()
{
    // Choices 0 to 3 leave bit 2 clear, so the target feeds the bytes raw; or-ing in 4 makes it
    // frame the payload itself. The writer here uses the same choice, so raw frames match the
    // reader's framing.
    for (std::uint8_t choice = 0; choice < 4; ++choice) {
        const vel_com::packetizer writer(fuzz_velcom_framing(choice));
        const vel_com::bytes payload{1, 2, 3, 0x55, 0xAA, 4};
        // Raw (command byte unused, split seed 7): two frames with a stray byte between them.
        vel_com::bytes raw{0, 7};
        // Command 4 has a handler in the target, while 9 is odd and has none.
        for (const vel_com::bytes& frame : {writer(4, 0, payload), vel_com::bytes{0x55}, writer(9, 0, {})})
            raw.insert(raw.end(), frame.begin(), frame.end());
        seed("fuzz_velcom", from_vector(char(choice), raw));
        // Framed by the target: command 6, split seed 3.
        vel_com::bytes framed{6, 3};
        framed.insert(framed.end(), payload.begin(), payload.end());
        seed("fuzz_velcom", from_vector(char(choice | 4), framed));
    }
}

void script_seeds()
{
    script::gui_item combo;
    combo.id = QStringLiteral("mode");
    combo.caption = QStringLiteral("Mode");
    combo.entries = QStringList{QStringLiteral("a"), QStringLiteral("b")};
    script::gui_item input;
    input.kind = script::gui_item::engineering_input;
    input.id = QStringLiteral("rate");
    input.unit = QStringLiteral("Hz");
    const std::vector<script::gui_item> items{combo, input};
    // The explicit qint32 matches the type the target reads before the items. Lead 0 keeps bit 0
    // clear, which selects this stream.
    seed("fuzz_script", written(0, [&](QDataStream& s) { s << qint32(0) << items; }));
    // Covers values on their tag's own line and one spread over several lines.
    QByteArray header("/*\n<NAME> Decoder </NAME>\n<DESCRIPTION>\n two\n lines\n</DESCRIPTION>\n"
                      "<VERSION> 1.2 </VERSION>\n<AUTHOR_NAME> A </AUTHOR_NAME>\n*/\n"
                      "function on_decode_signals(resume) {}\n");
    seed("fuzz_script", header.prepend(char(1)));
}

// Byte 0 only seeds the chunk sizes here. The empty list is also a complete message.
void peer_seeds()
{
    const QStringList arguments{QStringLiteral("zelvaro"), QStringLiteral("/tmp/a workspace.zws")};
    seed("fuzz_peer_arguments", written(5, [&](QDataStream& s) { vel::write_list(s, arguments); }));
    seed("fuzz_peer_arguments", written(0, [](QDataStream& s) { vel::write_list(s, QStringList()); }));
}

// Command frames as a client writes them; byte 0 seeds the chunk sizes.
void control_server_seeds()
{
    using namespace control_frames;
    const auto lead = [](char seed) { return QByteArray(1, seed); };
    seed("fuzz_control_server", lead(3) + frame(1, text(QStringLiteral("/tmp/a workspace.orbel"))));
    seed("fuzz_control_server", lead(7) + frame(2, text(QString())) + QByteArray("\x34\x12\x01\x55", 4) +
                                    frame(2, text(QStringLiteral("b"))) + frame(3, {}) + frame(4, {}) +
                                    frame(9, {}) + frame(10, {}));
    // Command 11 is outside the 1 to 10 the target allows in a request, and the closing head has
    // no body after it.
    seed("fuzz_control_server", lead(0) + frame(1, text(QStringLiteral("c")), 0x1234) + frame(7, {}) +
                                    frame(8, "x") + frame(11, {}) + head(1, 0x1000001));
}

// Lead 0 makes the target read at the start of the buffer, lead 3 just past the three 9s.
template <typename Write>
void config_seeds(const char* target, Write write)
{
    std::vector<std::uint8_t> bytes;
    write(bytes);
    seed(target, from_vector(0, bytes));
    // The record after another's bytes.
    std::vector<std::uint8_t> after{9, 9, 9};
    // The writer must append: if it replaced the contents, position 3 would fall inside the
    // record.
    write(after);
    seed(target, from_vector(3, after));
}

void device_seeds()
{
    config_seeds("fuzz_config_kt", [](std::vector<std::uint8_t>& out) { kt::serialize(kt::config{}, out); });
    config_seeds("fuzz_config_rm3",
                 [](std::vector<std::uint8_t>& out) { rm3::serialize(rm3::config{}, out); });
    config_seeds("fuzz_config_rm5",
                 [](std::vector<std::uint8_t>& out) { rm5::serialize(rm5::config_t{}, out); });
    config_seeds("fuzz_config_pe6",
                 [](std::vector<std::uint8_t>& out) { pe6::serialize(pe6::config_t{}, out); });
    config_seeds("fuzz_config_pa2", [](std::vector<std::uint8_t>& out) { pa2::config{}.serialize(out); });
    config_seeds("fuzz_config_vt7g",
                 [](std::vector<std::uint8_t>& out) { vt7g::serialize(vt7g::config{}, out); });
}

// Device streams as the emulators encode a busy signal with a trigger.
void capture_seeds()
{
    const sim::known_signal signal = sim::known_signal::pattern(18, 300, 120, 7, 30);
    const sim::known_signal quiet = sim::known_signal::pattern(18, 200, 50, 3, 200);
    for (const sim::known_signal* each : {&signal, &quiet}) {
        seed("fuzz_capture_rm5", from_vector(5, sim::rm5_device::encode(*each)));
        seed("fuzz_capture_pe6", from_vector(5, sim::pe6_device::encode(*each)));
        // 0x85 is 5 with bit 7 set, so the same records are parsed with the trigger flag forced.
        seed("fuzz_capture_pe6", from_vector(char(0x85), sim::pe6_device::encode(*each)));
        seed("fuzz_capture_vt7g", from_vector(5, sim::encode_vt7g_stream(*each, 0).bytes));
        // Internal clock, then the external one at both edges; byte 1 the post-trigger samples.
        std::vector<std::uint8_t> records = sim::rm3_device::encode(*each);
        // Inserted before the lead goes on, so 200 ends up as byte 1.
        records.insert(records.begin(), 200);
        seed("fuzz_capture_rm3", from_vector(0, records));
        // 5 is binary 101: bit 0 selects the external clock and bits 1-2 give edge 2.
        seed("fuzz_capture_rm3", from_vector(5, records));
        std::vector<std::uint8_t> words;
        // Splits each word lowest byte first, whatever the host's byte order: 0x11223344 becomes
        // 44 33 22 11.
        for (std::uint32_t word : sim::pa2_device::encode(*each, each->length()))
            for (int k = 0; k < 4; ++k)
                words.push_back(std::uint8_t(word >> (8 * k)));
        seed("fuzz_capture_pa2", from_vector(5, words));
    }
    // A trigger report in front of a configuration record.
    std::vector<std::uint8_t> report{0x31, 0x02, 0x00};
    kt::serialize(kt::config{}, report);
    seed("fuzz_capture_kt", from_vector(0, report).mid(1));
}

} // namespace

int main(int argc, char** argv)
{
    // Status 2 means wrong usage, 1 a seed that could not be written.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    folder = QString::fromLocal8Bit(argv[1]);
    // Outlives the transition managers, which are given its address. Each target is seeded by just
    // one of the calls below, so their order does not affect file numbers.
    vel::semaphore ready(1, 0);
    trs_seeds(ready);
    annotation_seeds(ready);
    settings_seeds();
    velcom_seeds();
    script_seeds();
    peer_seeds();
    control_server_seeds();
    device_seeds();
    capture_seeds();
    return 0;
}
