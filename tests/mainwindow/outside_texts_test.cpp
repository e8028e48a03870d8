// Texts a workspace file brings are shown as written and never as markup:
// rich text in a label reads the images it names on the GUI thread (a FIFO
// froze the window for good, /dev/zero made it read 2 GB).

#include "user_actions.h"

#include "common/fifo_feeder.h"
#include "common/picture_file.h"
#include "highlevel/mainwindow/statusbar/mainwindow_statusbar.h"
#include "highlevel/workspace/workspace_ui.h"
#include "script_library/modal_helper.h"
#include "vel_widgets/theme/vel_color.h"

#include <QFileDialog>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

using namespace window_test;
using script_library_test::modal_answer;

namespace {

class OutsideTexts : public WindowTest
{
};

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

    {
        modal_answer<QFileDialog> dialog([&](QFileDialog* chooser) {
            chooser->selectFile(file);
            static_cast<QDialog*>(chooser)->accept();
        });
        QTest::mouseClick(w.toolsPage().openButton(), Qt::LeftButton);
        ASSERT_TRUE(test_wait::until_serving_events([&] { return dialog.count() == 1; }));
    }
    ASSERT_TRUE(file_job_ended(w));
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
