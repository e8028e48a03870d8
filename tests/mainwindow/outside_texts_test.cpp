// Texts a workspace file brings are shown as written and never as markup:
// rich text in a label reads the images it names on the GUI thread (a FIFO
// froze the window for good, /dev/zero made it read 2 GB).

#include "user_actions.h"

#include "common/each_theme.h"
#include "common/fifo_feeder.h"
#include "common/picture_file.h"
#include "features/annotations/manager.h"
#include "features/trs/manager.h"
#include "global/textformat/textformat.h"
#include "highlevel/mainwindow/statusbar/mainwindow_statusbar.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_ui.h"
#include "script_library/modal_helper.h"
#include "vel_widgets/controls/vel_outside_text.h"
#include "vel_widgets/theme/vel_color.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QHelpEvent>
#include <QLabel>
#include <QMessageBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

using namespace window_test;
using script_library_test::click_box_button;
using script_library_test::modal_answer;

namespace {

class OutsideTexts : public WindowTest
{
};

// Makes `path` the process's current folder until it goes.
class current_folder
{
public:
    explicit current_folder(const QString& path) : previous_(QDir::currentPath()) { QDir::setCurrent(path); }
    ~current_folder() { QDir::setCurrent(previous_); }
    current_folder(const current_folder&) = delete;
    current_folder& operator=(const current_folder&) = delete;

private:
    QString previous_;
};

// Opens a file as a user does: the dock's open button and the file dialog.
bool opened_through_the_window(MainWindow& w, const QString& file)
{
    modal_answer<QFileDialog> dialog([&](QFileDialog* chooser) {
        chooser->selectFile(file);
        static_cast<QDialog*>(chooser)->accept();
    });
    QTest::mouseClick(w.toolsPage().openButton(), Qt::LeftButton);
    return test_wait::until_serving_events([&] { return dialog.count() == 1; }) && file_job_ended(w);
}

} // namespace

// The status texts a file holds are read but never shown: the window shows
// the texts it computes for the workspace, in labels that take no markup,
// and nothing the stored texts name is ever opened.
TEST_F(OutsideTexts, StatusTextsOfAFileAreComputedAgainAndNothingTheyNameIsRead)
{
    MainWindow& w = window();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    test_fifo::feeder fifo(folder.filePath(QStringLiteral("fifo")));
    ASSERT_TRUE(fifo.made());
    const QString stored = QStringLiteral("<img src=\"%1\">").arg(folder.filePath(QStringLiteral("fifo")));

    Workspace* ws = captured_demo(w, rm5_demo);
    ASSERT_NE(ws, nullptr);
    MainWindowStatusBar& bar = w.mainStatusBar();
    ASSERT_TRUE(test_wait::until_serving_events([&] { return !bar.captureTime().isEmpty(); }));
    const QStringList computed = {bar.samplingRate(), bar.captureTime(), bar.triggerInfo()};
    ASSERT_TRUE(computed.first().startsWith(QStringLiteral("Sampling rate")));

    // The file the window writes, holding the texts a hand-made file could.
    ws->get_ui()->set_status_info(statusbar_info_str_t{stored, stored, stored});
    const QString file = folder.filePath(QStringLiteral("status.orbel"));
    ASSERT_TRUE(w.tabBar().onSave(file));
    ASSERT_TRUE(file_job_ended(w));
    ASSERT_TRUE(w.tabBar().closeTabWithoutQuestion(0));

    ASSERT_TRUE(opened_through_the_window(w, file));
    Workspace* opened = w.tabBar().getCurrentWorkspace();
    ASSERT_NE(opened, nullptr);
    ASSERT_EQ(opened->get_file_info().path, file);

    EXPECT_EQ((QStringList{bar.samplingRate(), bar.captureTime(), bar.triggerInfo()}), computed);
    int summaries = 0;
    for (QLabel* label : bar.findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
        ++summaries;
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        EXPECT_FALSE(label->text().contains(QStringLiteral("<img")));
    }
    EXPECT_EQ(summaries, 3);
    // Laid out and painted: nothing reads the FIFO.
    const int first_theme = Vel_widgets::Vel_color::instance()->getTheme();
    for (const int theme : {Vel_widgets::Vel_color::light_theme, Vel_widgets::Vel_color::dark_theme}) {
        Vel_widgets::Vel_color::instance()->setTheme(theme);
        const bool light = theme == Vel_widgets::Vel_color::light_theme;
        bar.grab().save(pictureFile(light ? QStringLiteral("status_bar_opened_light.png")
                                          : QStringLiteral("status_bar_opened_dark.png")));
    }
    Vel_widgets::Vel_color::instance()->setTheme(first_theme);
    w.grab();
    EXPECT_EQ(fifo.readers(), 0);
}

// A file whose name holds markup, opened a second time the way a second
// launch hands it over: the "already open" box shows the name as written,
// and nothing the markup names is read (a FIFO there hung the window).
TEST_F(OutsideTexts, AFileNameInTheAlreadyOpenBoxIsShownAsWrittenAndReadsNothing)
{
    MainWindow& w = window();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The name can hold no "/": its image is found beside the process.
    const current_folder here(folder.path());
    test_fifo::feeder fifo(folder.filePath(QStringLiteral("R.png")));
    ASSERT_TRUE(fifo.made());

    Workspace* ws = captured_demo(w, rm5_demo);
    ASSERT_NE(ws, nullptr);
    const QString base = QStringLiteral("<img src=R.png>fn");
    const QString file = folder.filePath(base + QStringLiteral(".orbel"));
    ASSERT_TRUE(w.tabBar().onSave(file));
    ASSERT_TRUE(file_job_ended(w));
    const int tabs = w.tabBar().tabCount();

    QString informative;
    Qt::TextFormat format = Qt::AutoText;
    modal_answer<QMessageBox> answer([&](QMessageBox* box) {
        if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
            informative = label->text();
            format = label->textFormat();
        }
        const int first_theme = Vel_widgets::Vel_color::instance()->getTheme();
        for (const int theme : {Vel_widgets::Vel_color::light_theme, Vel_widgets::Vel_color::dark_theme}) {
            Vel_widgets::Vel_color::instance()->setTheme(theme);
            const bool light = theme == Vel_widgets::Vel_color::light_theme;
            box->grab().save(pictureFile(light ? QStringLiteral("already_open_box_light.png")
                                               : QStringLiteral("already_open_box_dark.png")));
        }
        Vel_widgets::Vel_color::instance()->setTheme(first_theme);
        click_box_button(box, QStringLiteral("Close"));
    });
    w.anotherInstanceArguments({QStringLiteral("zelvaro"), file});
    ASSERT_TRUE(test_wait::until_serving_events([&] { return answer.count() == 1; }));
    EXPECT_EQ(informative, QStringLiteral("This file %1 is already open.").arg(base));
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(w.tabBar().tabCount(), tabs);

    // The pointer resting on the tab shows the file's path as its tooltip.
    QTabBar* tabs_bar = w.tabBar().tabWidget()->tabBar();
    const QPoint on_tab = tabs_bar->tabRect(tabs_bar->currentIndex()).center();
    QHelpEvent hover(QEvent::ToolTip, on_tab, tabs_bar->mapToGlobal(on_tab));
    QApplication::sendEvent(tabs_bar, &hover);
    ASSERT_TRUE(test_wait::until_serving_events([] { return QToolTip::isVisible(); }));
    EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("fn.orbel"))) << QToolTip::text().toStdString();
    EXPECT_FALSE(QToolTip::text().contains(QStringLiteral("<img"))) << QToolTip::text().toStdString();
    QToolTip::hideText();
    EXPECT_EQ(fifo.readers(), 0);
}

// A marker a file names with markup, an override left open and a letter
// under 100,000 accents: the pointer on it shows in the status bar "M", what
// shows of the name and the marker's time, in plain text, the time read left
// to right after the name.
TEST_F(OutsideTexts, APathologicalMarkerNameShowsInTheStatusBarAsFarAsItCanShow)
{
    MainWindow& w = window();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    Workspace* ws = captured_demo(w, rm5_demo);
    ASSERT_NE(ws, nullptr);
    const QString start = QStringLiteral("<i>Clock</i> ") + QChar(0x202E) + QStringLiteral("edge a");
    const qint64 sample = ws->get_device()->get_trs_manager().get_available_samples() / 2;
    // What a hand-made file can hold: the log marker, whose circle shows
    // "L" whatever its name, so named.
    annotations::marker record;
    record.id = 1;
    record.sample = sample;
    record.name = (start + QString(100000, QChar(0x0301))).toStdString();
    record.type = annotations::marker_log_view;
    ws->get_device()->get_annotations().get_markers().replace_all({record}, -1, 1);
    const QString file = folder.filePath(QStringLiteral("marker.orbel"));
    ASSERT_TRUE(saved_to(w, file));
    ASSERT_TRUE(w.tabBar().closeTabWithoutQuestion(0));
    ASSERT_TRUE(opened_through_the_window(w, file));
    Workspace* opened = w.tabBar().getCurrentWorkspace();
    ASSERT_NE(opened, nullptr);

    WorkspacePainter& view = w.waveformView();
    view.onFitToScreen();
    ASSERT_TRUE(test_wait::until_serving_events([&] { return !view.geometry().animating(); }));
    const StatusBar_item_cursorinfo& readout = w.mainStatusBar().cursorItem();
    point_at(view, QPoint(static_cast<int>(view.sample_to_x(sample)), 100));
    ASSERT_TRUE(test_wait::until_serving_events([&] { return readout.hint().startsWith(QLatin1Char('M')); }));
    const double period = opened->get_device()->get_trs_manager().get_sampling_period();
    EXPECT_EQ(readout.hint(), QStringLiteral("M<i>Clock</i> edge a") +
                                  QString(Vel_widgets::marks_per_character, QChar(0x0301)) + QChar(0x2026) +
                                  QLatin1Char(' ') +
                                  TextFormat::formatValue(static_cast<double>(sample) * period, -1));
    EXPECT_EQ(readout.hintLine().textFormat(), Qt::PlainText);

    MainWindowStatusBar& bar = w.mainStatusBar();
    in_each_theme([&](const QString& theme) {
        point_at(view, QPoint(static_cast<int>(view.sample_to_x(sample)), 100));
        // The line laid out in the bar.
        ASSERT_TRUE(test_wait::until_serving_events([&] { return readout.hintLine().width() > 0; }));
        bar.grab().save(pictureFile(QStringLiteral("status_bar_marker_name_%1.png").arg(theme)));
    });
}
