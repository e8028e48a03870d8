// Writes workspace files for the workspace-file fuzz target into
// <folder>/fuzz_workspace_file/seed-<n>: files of each family written by the
// workspace itself, and version-2.0 files from the test fixtures' writer.

#include "fuzz/workspace/workspace_fuzz_env.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_file.h"
#include "tests/common/lsan_suppressions.h"
#include "tests/workspace/legacy_file_writer.h"

#include <QBuffer>
#include <QFile>

#include <cstdio>

namespace {

QString seed_folder;
// Counts across both kinds of file: the seven serials in main give seed-0 to seed-6, the two
// version-2.0 fixtures seed-7 and seed-8.
int seed_count = 0;

// An existing seed of the same number is overwritten. A short write counts as a failure too, and
// either failure ends the whole run with status 1.
void write_seed(const QByteArray& bytes)
{
    const QString dir = seed_folder + QStringLiteral("/fuzz_workspace_file");
    QDir().mkpath(dir);
    QFile file(dir + QStringLiteral("/seed-%1").arg(seed_count++));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
        std::exit(1);
    }
}

QByteArray workspace_bytes(const QString& serial, int transitions)
{
    Workspace workspace(serial, nullptr);
    Workspace_device& device = *workspace.get_device();
    trs::store& channel = *device.get_trs_manager().get_channel_store(0).transitions;
    // With 20 transitions this adds (5, 1), (10, 0) and so on up to (100, 0): the first value
    // keeps rising while the second flips each time.
    for (int k = 1; k <= transitions; ++k) {
        channel.add(static_cast<std::uint64_t>(k) * 5, k & 1);
    }
    annotations::markers& markers = device.get_annotations().get_markers();
    const qint64 first = markers.add_marker(annotations::marker_ordinary);
    const qint64 second = markers.add_marker(annotations::marker_ordinary);
    // Takes the ids that add_marker returned, so both markers have to be added first.
    device.get_annotations().get_timeblocks().add_timeblock(first, second, 0);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QDataStream out(&buffer);
    // Must come before the first write; the fuzz target prepares its reading stream with the same
    // call.
    workspace_file::prepare(out);
    out << workspace;
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    seed_folder = QString::fromLocal8Bit(argv[1]);
    // A count of 1 keeps the corpus folder from QApplication, which holds a reference to this
    // variable, so it is declared before env to outlive it.
    int app_argc = 1;
    workspace_fuzz::environment env(app_argc, argv);
    // KT4, RM3, RM3 demo, VT7L, PA2, RM5, PE6.
    for (const char* serial : {"6403124A0001", "6404610A0001", "6404611-DEMO", "6405731-DEMO", "6401317A0001",
                               "6404620A0001", "6403125A0001"}) {
        write_seed(workspace_bytes(QString::fromLatin1(serial), 20));
    }
    legacy_writer::fixture kt;
    kt.channel_points = {{{0, 0}, {100, 1}, {250, 0}}};
    kt.end = 300;
    kt.markers = {{0, 4, QStringLiteral("a"), 10}, {0, 5, QStringLiteral("b"), 200}};
    // Its 4 and 5 repeat the second values of the two markers above.
    kt.timeblocks = {{0, 4, 5, {{3, 0}}}};
    write_seed(legacy_writer::write_file(kt));
    legacy_writer::fixture rmx;
    rmx.device_type = 4;
    rmx.channels = 9;
    rmx.serial = QStringLiteral("6404610A0001");
    rmx.end = 100;
    write_seed(legacy_writer::write_file(rmx));
    return 0;
}
