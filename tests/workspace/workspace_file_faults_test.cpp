/*
 * Damages saved workspace files, or makes a save fail, and checks the load result, the message
 * boxes and the bytes left on disk. The damage tests save a good file, find its sections with
 * layout_of, patch or cut the bytes, write them back and load them. Offsets come from streaming
 * the workspace again, so it must not change between the save and that call. The save tests use
 * the process's file size limit: one ignores the signal so that writes return errors, the other
 * lets it kill a child process. TearDown lifts the limit the fixture set, so later tests can write
 * again.
 */
#include "file_test_support.h"

#include "highlevel/workspace/workspace_file.h"
#include "highlevel/workspace/workspace_ui.h"
#include "highlevel/workspace/workspace_ui_file.h"
#include "highlevel/workspace/workspace_views.h"
#include "hw/drivers/driver-rmxg/vt7g_config.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>

#include <csignal>
#include <functional>
#include <sys/resource.h>

using namespace workspace_test;
using box = workspace_file_boxes::box;

namespace {

// Takes the bytes from the highest down, matching QDataStream's default byte order.
// big_endian(380, 2) gives 01 7C, since 380 is 0x017C; bits above the requested width are dropped.
QByteArray big_endian(qint64 value, int bytes)
{
    QByteArray out;
    for (int k = bytes - 1; k >= 0; --k) {
        out.append(static_cast<char>((value >> (8 * k)) & 0xFF));
    }
    return out;
}

// QDataStream writes a QString as a 32-bit byte count followed by UTF-16 units, so "x.js" becomes
// 00 00 00 08 and then 8 bytes.
QByteArray qstring_bytes(const QString& text)
{
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    s << text;
    return bytes;
}

void add_transitions(Workspace& workspace, std::uint64_t count)
{
    trs::store& channel = *workspace.get_device()->get_trs_manager().get_channel_store(0).transitions;
    // Times rise by 3 and the level flips at each step: 3 high, 6 low, 9 high. With a count of 300
    // the last transition is at 900, low. Starting k at 1 keeps time 0 free.
    for (std::uint64_t k = 1; k <= count; ++k) {
        channel.add(k * 3, static_cast<int>(k & 1));
    }
}

// Where the sections of a saved workspace start.
struct layout
{
    int device;
    int transitions;
    int scripts;
    int ui;
    int views;
    int name;
};

// Fixed-width fields are added by hand and variable parts are measured by streaming them again. A
// change to the file format must be repeated here, or the tests patch the wrong bytes.
layout layout_of(Workspace& workspace)
{
    Workspace_device& d = *workspace.get_device();
    layout at{};
    // The header has 8 bytes, then the container at 8, the key at 12, the file version at 16 and
    // the serial's 64-bit count at 20. The serial's characters start at 28, so one of 12
    // characters puts the device section at 40.
    at.device = 8 + 4 + 4 + 4 + 8 + static_cast<int>(d.get_serial_number().size());
    // The device section opens with its 4-byte version and 8 more bytes, then the type byte at
    // +12, the model at +13 and 8 bytes before the transitions at +23.
    at.transitions = at.device + 4 + 8 + 1 + 2 + 8;
    at.scripts = at.transitions + streamed(d.get_trs_manager()).size() +
                 streamed(d.get_trigger_set(0)).size() + streamed(d.get_trigger_set(1)).size() +
                 streamed(d.get_annotations()).size();
    at.ui = at.device + streamed(d).size();
    at.views = at.ui + streamed(*workspace.get_ui()).size();
    at.name = at.views + streamed(*workspace.get_views()).size();
    return at;
}

// The start of a script section whose first decoder has this path.
QByteArray script_section_with_decoder(const QString& script_path)
{
    // The section version, its key and a decoder count of 1 take 20 bytes, then comes the path.
    // The bytes end there, with no decoder record after the path.
    return big_endian(1, 4) + big_endian(0x53637201, 8) + big_endian(1, 8) + qstring_bytes(script_path);
}

class WorkspaceFileFaults : public file_fixture
{
protected:
    void TearDown() override
    {
        // Without this check a test that never set a limit would apply the zeroed saved_limit_,
        // which bars the process from writing files. The restore comes before the base class
        // cleans up.
        if (limited_) {
            setrlimit(RLIMIT_FSIZE, &saved_limit_);
            std::signal(SIGXFSZ, SIG_DFL);
        }
        file_fixture::TearDown();
    }

    // Writes beyond `bytes` of any file fail from now on (and do not kill).
    void limit_file_size(rlim_t bytes)
    {
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved_limit_), 0);
        // SIGXFSZ ends the process by default. Ignored, it lets the write past the limit return an
        // error that the save can report.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_limit_;
        // Lowers just the soft limit. The hard limit stays as it was, so TearDown may raise the
        // soft one again without privileges.
        limit.rlim_cur = bytes;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        limited_ = true;
    }

    rlimit saved_limit_{};
    bool limited_ = false;
};

// One kind of damage with its expected outcome: what loadFile returns, which file boxes appear and
// which other error texts are added. The damage is a std::function because some rows capture
// type_at.
struct fault_row
{
    const char* what;
    std::function<QByteArray(const QByteArray&, const layout&)> damage;
    bool loads;
    std::vector<box> file_boxes;
    std::vector<QString> error_texts;
};

// Overwrites as many bytes as `with` holds, so the file keeps its length and later offsets stay
// right. The by-value parameter leaves the caller's array untouched.
QByteArray replaced(QByteArray bytes, int at, const QByteArray& with)
{
    return bytes.replace(at, with.size(), with);
}

// Each damaged file: no crash, the result, the boxes, the file unchanged; a
// file read in part loads without its path and unsaved.
TEST_F(WorkspaceFileFaults, DamagedFilesGiveTheirBoxAndLeaveTheFileAlone)
{
    Workspace source(kt4_serial, nullptr);
    add_transitions(source, 300);
    const QString good = path(QStringLiteral("good.orbel"));
    ASSERT_TRUE(source.saveFile(good));
    const QByteArray base = file_bytes(good);
    const layout at = layout_of(source);
    // Proves the whole layout before any row relies on it: after the views come a 4-byte length
    // and four 2-byte characters, 12 bytes in all, and then the file must end.
    ASSERT_EQ(at.name + 4 + 2 * 4, base.size()); // the name "good"
    const QString scripts_error = QStringLiteral("Error when retreiving scripts.");
    const int type_at = at.device + 12;

    // Damage in the header, up to and including the serial, makes the load fail. From the device
    // section on, the load succeeds with the troubles box and keeps the serial already read.
    const std::vector<fault_row> rows = {
        {"fewer than 8 bytes",
         [](const QByteArray& b, const layout&) { return b.left(5); },
         false,
         {box::too_old_file},
         {}},
        {"container 2",
         [](const QByteArray& b, const layout&) { return replaced(b, 8, big_endian(2, 4)); },
         false,
         {box::too_old_file},
         {}},
        {"container 5",
         [](const QByteArray& b, const layout&) { return replaced(b, 8, big_endian(5, 4)); },
         false,
         {box::too_old_file},
         {}},
        {"container 4, file version 7",
         [](const QByteArray& b, const layout&) { return replaced(b, 16, big_endian(7, 4)); },
         false,
         {box::too_old_file},
         {}},
        {"wrong key",
         [](const QByteArray& b, const layout&) { return replaced(b, 12, big_endian(0x12345678, 4)); },
         false,
         {box::too_old_file},
         {}},
        {"serial ABC",
         [](QByteArray b, const layout&) {
             // Swaps the count and characters together, so the serial field is well formed and the
             // sections behind it move with it. Only the serial's content is wrong.
             return b.replace(20, 8 + kt4_serial.size(), big_endian(3, 8) + QByteArray("ABC"));
         },
         false,
         {box::corrupted_file},
         {}},
        {"serial count 2^62",
         [](const QByteArray& b, const layout&) { return replaced(b, 20, big_endian(qint64(1) << 62, 8)); },
         false,
         {box::corrupted_file},
         {}},
        {"cut after the header",
         [](const QByteArray& b, const layout& l) { return b.left(l.device); },
         true,
         {box::troubles},
         {}},
        {"cut inside the transitions",
         [](const QByteArray& b, const layout& l) { return b.left(l.transitions + 40); },
         true,
         {box::troubles},
         {}},
        {"cut after the device section",
         [](const QByteArray& b, const layout& l) { return b.left(l.ui); },
         true,
         {box::troubles},
         {}},
        {"cut after the UI section",
         [](const QByteArray& b, const layout& l) { return b.left(l.views); },
         true,
         {box::troubles},
         {}},
        {"cut after the views section",
         [](const QByteArray& b, const layout& l) { return b.left(l.name); },
         true,
         {box::troubles},
         {}},
        {"device section version 9",
         [](const QByteArray& b, const layout& l) { return replaced(b, l.device, big_endian(9, 4)); },
         true,
         {box::troubles},
         {}},
        {"UI section version 2",
         [](const QByteArray& b, const layout& l) { return replaced(b, l.ui, big_endian(2, 4)); },
         true,
         {box::troubles},
         {}},
        {"views section version 1",
         [](const QByteArray& b, const layout& l) { return replaced(b, l.views, big_endian(1, 4)); },
         true,
         {box::troubles},
         {}},
        {"type 0",
         [type_at](const QByteArray& b, const layout&) { return replaced(b, type_at, big_endian(0, 1)); },
         true,
         {box::troubles},
         {}},
        {"type 2",
         [type_at](const QByteArray& b, const layout&) { return replaced(b, type_at, big_endian(2, 1)); },
         true,
         {box::troubles},
         {}},
        {"type 9",
         [type_at](const QByteArray& b, const layout&) { return replaced(b, type_at, big_endian(9, 1)); },
         true,
         {box::troubles},
         {}},
        {"type of another family",
         [type_at](const QByteArray& b, const layout&) { return replaced(b, type_at, big_endian(4, 1)); },
         true,
         {box::troubles},
         {}},
        {"model 380",
         [type_at](const QByteArray& b, const layout&) {
             return replaced(b, type_at + 1, big_endian(380, 2));
         },
         true,
         {box::troubles},
         {}},
        {"element list count 0xFFFFFFFF",
         [](const QByteArray& b, const layout& l) {
             // The element list's 32-bit count lies 12 bytes into the UI section, after its
             // version and 8 more bytes. The file holds far fewer elements than this count claims.
             return replaced(b, l.ui + 12, big_endian(0xFFFFFFFF, 4));
         },
         true,
         {box::troubles},
         {}},
        {"script ../x.js",
         [](const QByteArray& b, const layout& l) {
             return b.left(l.scripts) + script_section_with_decoder(QStringLiteral("../x.js"));
         },
         true,
         {box::troubles},
         {scripts_error}},
        {"missing script",
         [](const QByteArray& b, const layout& l) {
             return b.left(l.scripts) + script_section_with_decoder(QStringLiteral("missing.js"));
         },
         true,
         {box::troubles},
         {scripts_error}},
        {"pattern-generator builder on KT",
         [](const QByteArray& b, const layout& l) {
             // Counts of zero decoders and zero builders lead to the third list, which names one
             // pattern generator script. The device here is a KT, and the script error is
             // expected.
             return b.left(l.scripts) + big_endian(1, 4) + big_endian(0x53637201, 8) + big_endian(0, 8) +
                    big_endian(0, 8) + big_endian(1, 8) + qstring_bytes(QStringLiteral("pattern.js"));
         },
         true,
         {box::troubles},
         {scripts_error}},
    };

    const QString file = path(QStringLiteral("damaged.orbel"));
    for (const fault_row& row : rows) {
        SCOPED_TRACE(row.what);
        const QByteArray damaged = row.damage(base, at);
        // Catches a row whose patch happens to equal the bytes already there, which would
        // otherwise test an undamaged file.
        ASSERT_NE(damaged, base);
        ASSERT_TRUE(put_file(file, damaged));
        // The error texts pile up over the rows, so just those added after this point are compared
        // with the row's own.
        std::size_t texts_before = boxes.texts().size();
        auto workspace = std::make_unique<Workspace>(nullptr);
        EXPECT_EQ(workspace->loadFile(file), row.loads);
        EXPECT_EQ(file_boxes.take(), row.file_boxes);
        const std::vector<QString> texts = boxes.texts();
        EXPECT_EQ(
            std::vector<QString>(texts.begin() + static_cast<std::ptrdiff_t>(texts_before), texts.end()),
            row.error_texts);
        EXPECT_EQ(file_bytes(file), damaged);
        if (row.loads) {
            // The name comes from the file's own name, not from the "good" stored inside it.
            EXPECT_EQ(workspace->get_file_info().name, QStringLiteral("damaged"));
            EXPECT_TRUE(workspace->get_file_info().path.isEmpty());
            EXPECT_FALSE(workspace->get_file_info().saved);
            EXPECT_EQ(workspace->get_device()->get_serial_number(), kt4_serial.toStdString());
        }
    }
}

TEST_F(WorkspaceFileFaults, ASecondPatternGeneratorBuilderIsSkipped)
{
    const QString vt7h = QStringLiteral("6405733-DEMO");
    Workspace source(vt7h, nullptr);
    Script_manager& scripts = source.get_device()->get_script_manager();
    scripts.add_oci_builder(QStringLiteral("pattern.js"));
    const QString file = path(QStringLiteral("two.orbel"));
    ASSERT_TRUE(source.saveFile(file));
    const layout at = layout_of(source);

    QByteArray section;
    {
        QBuffer buffer(&section);
        buffer.open(QIODevice::WriteOnly);
        QDataStream s(&buffer);
        workspace_file::prepare(s);
        s << scripts;
    }
    // Version, key, no decoder, no builder, one pattern builder (its path and
    // record), then two empty trigger slots and the end key.
    const int record_at = 4 + 8 + 8 + 8 + 8;
    // The record starts at 36 and stops before the last 32 bytes, which hold the two empty slots
    // and the end key. The doubled section keeps the first 28 bytes, writes a count of 2 in place
    // of 1, and repeats the record.
    const QByteArray record = section.mid(record_at, section.size() - record_at - 32);
    const QByteArray doubled = section.left(28) + big_endian(2, 8) + record + record + section.right(32);
    QByteArray bytes = file_bytes(file);
    // Confirms that the section streamed here is byte for byte the one in the file, so the
    // replacement cannot land elsewhere.
    ASSERT_EQ(bytes.mid(at.scripts, section.size()), section);
    bytes.replace(at.scripts, section.size(), doubled);
    ASSERT_TRUE(put_file(file, bytes));

    // The second one is skipped and named; the file is read to its end.
    const auto loaded = load(file);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(file_boxes.details(),
              std::vector<QString>{Workspace::left_out_text(
                  {QStringLiteral("Pattern generator script \"pattern.js\": a workspace holds only one")})});
    EXPECT_EQ(file_boxes.take(), std::vector<box>{box::troubles});
    EXPECT_TRUE(boxes.texts().empty());
    EXPECT_EQ(loaded->get_device()->get_script_manager().oci_builders_count(), 1);
    EXPECT_EQ(file_bytes(file), bytes);
}

TEST_F(WorkspaceFileFaults, Vt7gConfigurationWithoutMasterGroupIsRefused)
{
    Workspace source(QStringLiteral("6405733-DEMO"), nullptr);
    vt7g::config headless = source.get_device()->get_vt7g_config();
    // Clears the flag in every group of a copy, then hands the copy back to the device, so the
    // saved file holds a configuration with no master.
    for (vt7g::group_t& group : headless.groups) {
        group.master = false;
    }
    source.get_device()->set_vt7g_config(headless);
    const QString file = path(QStringLiteral("headless.orbel"));
    ASSERT_TRUE(source.saveFile(file));

    const auto loaded = load(file);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(file_boxes.take(), std::vector<box>{box::troubles});
    EXPECT_NO_THROW(loaded->get_device()->get_vt7g_config().master_group_number());
    EXPECT_FALSE(loaded->get_file_info().saved);
}

TEST_F(WorkspaceFileFaults, UnreadableFileGivesTheTooOldBox)
{
    const QString file = path(QStringLiteral("locked.orbel"));
    // Calls loadFile directly because its false result is part of the check.
    auto workspace = std::make_unique<Workspace>(nullptr);
    EXPECT_FALSE(workspace->loadFile(file)); // it does not exist
    EXPECT_EQ(file_boxes.take(), std::vector<box>{box::too_old_file});
}

TEST_F(WorkspaceFileFaults, ReadOnlyFileLoads)
{
    Workspace source(kt4_serial, nullptr);
    const QString file = path(QStringLiteral("ro.orbel"));
    ASSERT_TRUE(source.saveFile(file));
    ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::ReadOwner));
    const auto loaded = load(file);
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(file_boxes.take().empty());
    // Gives the owner write access again. The checks after the load are EXPECTs, so this line runs
    // even when they fail.
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// The stream fails part-way (the file may not grow past a limit): the save
// says so, and the file on disk and the workspace's file information stay.
TEST_F(WorkspaceFileFaults, FailingWriteKeepsThePreviousFile)
{
    const QString file = path(QStringLiteral("kept.orbel"));
    Workspace workspace(kt4_serial, nullptr);
    ASSERT_TRUE(workspace.saveFile(file));
    const QByteArray previous = file_bytes(file);
    const WorkspaceFileSet info = workspace.get_file_info();
    add_transitions(workspace, 200000);
    workspace.set_modified(true);

    // The limit leaves 4096 bytes beyond the previous file, so it is the 200000 added transitions
    // that push the save over it.
    limit_file_size(static_cast<rlim_t>(previous.size() + 4096));
    EXPECT_FALSE(workspace.saveFile(file));
    EXPECT_EQ(file_bytes(file), previous);
    EXPECT_EQ(workspace.get_file_info().path, info.path);
    EXPECT_FALSE(workspace.get_file_info().saved);
    // No temporary file may stay behind in the listing after the failed save.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("kept.orbel")});
}

const char* const child_dir_variable = "ZELVARO_FILE_TEST_CHILD_DIR";

// Run by the test below in a child process: its save is killed (SIGXFSZ)
// once the temporary file grows past the limit.
TEST_F(WorkspaceFileFaults, ChildSaveThatIsKilled)
{
    const QByteArray target = qgetenv(child_dir_variable);
    if (target.isEmpty()) {
        GTEST_SKIP() << "runs only as the child of KilledSaveKeepsThePreviousFile";
    }
    Workspace workspace(kt4_serial, nullptr);
    add_transitions(workspace, 200000);
    // Leaves SIGXFSZ at its default action, unlike limit_file_size, because here the signal must
    // kill the process in the middle of the save.
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 16384;
    setrlimit(RLIMIT_FSIZE, &limit);
    workspace.saveFile(QString::fromLocal8Bit(target) + QStringLiteral("/kept.orbel"));
    // Reached only if the save outlives the limit. The child then exits normally, and the parent's
    // CrashExit check fails with this message on its error output.
    std::fprintf(stderr, "the save was not killed\n");
}

TEST_F(WorkspaceFileFaults, KilledSaveKeepsThePreviousFile)
{
    const QString file = path(QStringLiteral("kept.orbel"));
    Workspace workspace(kt4_serial, nullptr);
    ASSERT_TRUE(workspace.saveFile(file));
    const QByteArray previous = file_bytes(file);

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(child_dir_variable), dir.path());
    // The child runs its one test whatever shard this process is.
    env.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
    env.remove(QStringLiteral("GTEST_SHARD_INDEX"));
    // An inherited setting would make the child write its test report to the parent's output path.
    env.remove(QStringLiteral("GTEST_OUTPUT"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Starts this same test program again. The filter names the child test as text, so renaming
    // that test means changing it here too; a filter that matches nothing would not end in a
    // crash.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=WorkspaceFileFaults.ChildSaveThatIsKilled")});
    ASSERT_TRUE(child.waitForStarted(30000));
    ASSERT_TRUE(child.waitForFinished(240000));
    // Qt reports CrashExit for a process ended by a signal, which tells the kill apart from a
    // skipped or finished child test.
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(file_bytes(file), previous);
}

} // namespace
