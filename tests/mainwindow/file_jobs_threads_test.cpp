// File operations that meet the other threads of the window: a duplicate of
// stores larger than the copy's pipe while the view paints the source, a
// duplicate that fails, and saves while a decoder makes analog channels and
// while a capture runs.

#include "file_jobs_fixture.h"

#include "common/picture_file.h"
#include "common/script_gate.h"
#include "features/scripting/decoder/decoder.h"
#include "highlevel/workspace/workspace_ui.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>

#include <memory>
#include <vector>

using namespace window_test;
using script_library_test::click_box_button;
using script_library_test::modal_answer;

namespace {

// What a duplicate holds between its writer and its reader.
constexpr std::uint64_t pipe_bytes = std::uint64_t{4} << 20;

// Fills every channel until the stores hold more than twice the pipe.
std::uint64_t fill_beyond_pipe(Workspace& ws)
{
    trs::manager& transitions = ws.get_device()->get_trs_manager();
    std::vector<trs::transition> batch;
    std::uint64_t held = 0;
    for (std::uint64_t channel = 0; channel < transitions.channels_count(); ++channel) {
        batch.clear();
        std::uint64_t sample = 0;
        for (int k = 0; k < 900000; ++k) {
            sample += 50 + static_cast<std::uint64_t>(k % 13);
            batch.push_back({sample, static_cast<std::uint8_t>(k & 1)});
        }
        trs::store& store = *transitions.get_channel_store(channel).transitions;
        store.add_batch(batch.data(), batch.size());
        held += store.size_bytes();
    }
    return held;
}

QByteArray transitions_bytes(Workspace& ws)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    ws.get_device()->get_trs_manager().save(out);
    return bytes;
}

bool write_user_script(const QString& name, const QByteArray& text)
{
    QDir().mkpath(AppSettings::global()->userScriptFolder());
    QFile file(AppSettings::global()->userScriptFolder() + name);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

class FileJobsThreadsTest : public FileJobsTest
{
protected:
    void TearDown() override
    {
        gate.open(100);
        FileJobsTest::TearDown();
        // Closed workspaces end their scripts in the background.
        ASSERT_TRUE(test_wait::until_serving_events([] { return window().tabBar().closingCount() == 0; }));
    }

    script_gate gate;
};

} // namespace

TEST_F(FileJobsThreadsTest, ADuplicateOfStoresLargerThanThePipeAppearsWhileTheViewPaintsTheSource)
{
    MainWindow& w = window();
    auto* ws = new Workspace(kt4_demo, nullptr);
    w.tabBar().onAdd(ws);
    ASSERT_GT(fill_beyond_pipe(*ws), 2 * pipe_bytes);
    const QByteArray source = transitions_bytes(*ws);
    ASSERT_TRUE(activate(w));

    // The view paints the source all along, asking its stores what they hold.
    int painted = 0;
    QTimer painting;
    painting.setInterval(0);
    QObject::connect(&painting, &QTimer::timeout, [&] {
        w.waveformView().repaint();
        if (samples(ws) > 0)
            ++painted;
    });
    painting.start();
    held_state held;
    const bool copied = runFileJob(
        w, [&] { QTest::mouseClick(w.toolsPage().duplicateButton(), Qt::LeftButton); }, held);
    painting.stop();
    ASSERT_TRUE(copied);
    expectHeld(held);
    EXPECT_GT(painted, 0);
    ASSERT_EQ(w.tabBar().tabCount(), 2);
    Workspace* copy = w.tabBar().workspaces().at(1);
    EXPECT_EQ(w.tabBar().getCurrentWorkspace(), copy);
    EXPECT_TRUE(transitions_bytes(*copy) == source);
    ws->set_modified(false);
}

// The copy's decoder script left the library: the copy is not made, a box
// says why, and nothing of the copy is left to run.
TEST_F(FileJobsThreadsTest, AFailedDuplicateEndsWithABoxThatSaysWhatFailed)
{
    MainWindow& w = window();
    ASSERT_TRUE(write_user_script(QStringLiteral("gone.js"), "function on_decode_signals() {}\n"));
    auto* ws = new Workspace(kt4_demo, nullptr);
    w.tabBar().onAdd(ws);
    ws->get_device()->get_script_manager().add_decoder(QStringLiteral("gone.js"));
    ASSERT_TRUE(QFile::remove(AppSettings::global()->userScriptFolder() + QStringLiteral("gone.js")));
    ASSERT_TRUE(activate(w));

    // Once in each theme, for the box's pictures.
    const int first = Vel_widgets::Vel_color::instance()->getTheme();
    for (const int theme : {Vel_widgets::Vel_color::light_theme, Vel_widgets::Vel_color::dark_theme}) {
        SCOPED_TRACE(theme);
        Vel_widgets::Vel_color::instance()->setTheme(theme);
        LogCapture log;
        QString text;
        QString why;
        modal_answer<QMessageBox> box([&](QMessageBox* shown) {
            text = shown->text();
            why = shown->informativeText();
            QApplication::processEvents();
            shown->grab().save(
                pictureFile(QStringLiteral("duplicate_failed_%1.png")
                                .arg(theme == Vel_widgets::Vel_color::light_theme ? QStringLiteral("light")
                                                                                  : QStringLiteral("dark"))));
            click_box_button(shown, QStringLiteral("Close"));
        });
        held_state held;
        EXPECT_FALSE(runFileJob(
            w, [&] { QTest::mouseClick(w.toolsPage().duplicateButton(), Qt::LeftButton); }, held));
        EXPECT_FALSE(w.tabBar().isFileBusy());
        EXPECT_EQ(box.count(), 1);
        EXPECT_EQ(text, QStringLiteral("The workspace was not duplicated."));
        EXPECT_TRUE(why.contains(QStringLiteral("Script \"gone.js\": not in the script library")))
            << why.toStdString();
        EXPECT_EQ(w.tabBar().tabCount(), 1);
        EXPECT_EQ(w.tabBar().getCurrentWorkspace(), ws);
        // The copy went on the thread its parts and timers belong to.
        EXPECT_TRUE(test_wait::until_serving_events([&] { return w.tabBar().closingCount() == 0; }));
        EXPECT_EQ(log.count(QStringLiteral("another thread")) + log.count(QStringLiteral("different thread")),
                  0);
    }
    Vel_widgets::Vel_color::instance()->setTheme(first);
    ws->set_modified(false);
}

// Ctrl+S while the workspace changes on other threads: the file is written
// whole and opens, and the dock's sections the user had open come back.
TEST_F(FileJobsThreadsTest, CtrlSWhileADecoderMakesAnalogChannelsAndDuringACapture)
{
    ASSERT_TRUE(gate.valid());
    ASSERT_TRUE(
        write_user_script(QStringLiteral("analog.js"),
                          "function on_decode_signals(resume) {\n"
                          "    for (var round = 0; ; round++) {\n"
                          "        Zelvaro.vac_create_channel(0, 'V', '#ff0000', 'analog ' + round);\n"
                          "        for (var i = 0; i < 200; i++)\n"
                          "            Zelvaro.vac_append_sample(0, round * 200 + i, Math.sin(i / 10));\n"
                          "        Zelvaro.vac_remove_channel(0);\n"
                          "    }\n"
                          "}\n"));
    ASSERT_TRUE(
        write_user_script(QStringLiteral("held.js"), gate.held_demo_decoder().toUtf8()));
    MainWindow& w = window();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());

    struct row
    {
        const char* what;
        const char* script;
        // Brings the workspace to the moment of the save.
        std::function<bool(Workspace&)> before;
        // Brings it to rest afterwards.
        std::function<bool(Workspace&)> after;
    };
    const auto has_analog_element = [](Workspace& ws) {
        for (const Element& element : ws.get_ui()->get_elements()) {
            if (element.is_vac())
                return true;
        }
        return false;
    };
    const row rows[] = {
        {"a decoder making analog channels", "analog.js",
         [&](Workspace& ws) {
             ws.get_device()->get_script_manager().get_decoder(0)->start();
             return test_wait::until_serving_events([&] { return has_analog_element(ws); });
         },
         [](Workspace&) { return true; }},
        {"a capture under way", "held.js",
         [&](Workspace& ws) {
             ButtonStartStop* button = start_button(w);
             if (button == nullptr)
                 return false;
             QTest::mouseClick(button, Qt::LeftButton);
             return test_wait::until_serving_events(
                 [&] { return gate.reached() && button->isChecked() && ws.get_device()->has_running_job(); });
         },
         [&](Workspace& ws) {
             return gate.open() && test_wait::until_serving_events([&] {
                        ButtonStartStop* button = start_button(w);
                        return !ws.get_device()->has_running_job() && button != nullptr &&
                               button->isEnabled() && !button->isChecked();
                    });
         }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        auto* ws = new Workspace(kt4_demo, nullptr);
        w.tabBar().onAdd(ws);
        ws->get_device()->get_script_manager().add_decoder(QString::fromLatin1(r.script));
        ASSERT_TRUE(activate(w));
        Vel_widgets::Vel_toolbox* files = tools_section(w, QStringLiteral("Workspace"));
        ASSERT_NE(files, nullptr);
        if (!files->isChecked())
            QTest::mouseClick(files->header(), Qt::LeftButton);
        ASSERT_TRUE(
            test_wait::until_serving_events([&] { return files->isChecked() && !files->isAnimating(); }));
        ASSERT_TRUE(r.before(*ws));

        const QString file = folder.filePath(QString::fromLatin1(r.script) + QStringLiteral(".orbel"));
        modal_answer<QFileDialog> dialog([&](QFileDialog* shown) {
            shown->selectFile(file);
            static_cast<QDialog*>(shown)->accept();
        });
        held_state held;
        EXPECT_TRUE(runFileJob(
            w, [&] { QTest::keySequence(&w, QKeySequence(Qt::CTRL | Qt::Key_S)); }, held));
        expectHeld(held);
        EXPECT_EQ(dialog.count(), 1);
        EXPECT_EQ(ws->get_file_info().path, file);
        ASSERT_TRUE(r.after(*ws));
        // The section is open again, as the user left it.
        EXPECT_TRUE(test_wait::until_serving_events([&] { return files->isChecked(); }));

        // The file opens whole, with its decoder; analog channels are not kept.
        Workspace opened(nullptr);
        ASSERT_TRUE(opened.loadFile(file));
        EXPECT_EQ(opened.get_device()->get_script_manager().decoders_count(), 1);
        EXPECT_FALSE(has_analog_element(opened));
        ASSERT_TRUE(w.tabBar().closeTabWithoutQuestion(w.tabBar().workspaces().indexOf(ws)));
    }
}
