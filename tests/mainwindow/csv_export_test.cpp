// The CSV export as a user runs it from the dock: its file dialog and the
// dock around it.

#include "user_actions.h"

#include "highlevel/mainwindow/splitterview/csvexport/export_to_csv_widget.h"
#include "script_library/modal_helper.h"
#include "vel_widgets/controls/vel_button.h"

#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>

using namespace window_test;
using script_library_test::click_box_button;
using script_library_test::modal_answer;

namespace {

// Which sections of the tools page are open, by title.
QMap<QString, bool> open_sections(MainWindow& w)
{
    QMap<QString, bool> open;
    for (Vel_widgets::Vel_toolbox* box : w.toolsPage().findChildren<Vel_widgets::Vel_toolbox*>()) {
        if (box->isVisibleTo(&w.toolsPage()))
            open.insert(box->header()->text(), box->isChecked());
    }
    return open;
}

// A field with a frame of its own: its edge differs from its inside.
bool framed(QLineEdit* field)
{
    const QImage image = field->grab().toImage();
    const int y = image.height() / 2;
    return image.pixelColor(0, y) != image.pixelColor(image.width() / 2, y);
}

} // namespace

// "Export as CSV" of the Workspace section, then the popup's "Export to
// csv", a file and "Ok": the file dialog shows its name field framed, and
// the dock's sections stay as the user left them, twice in a row.
TEST_F(WindowTest, CsvExportKeepsTheDockAsItWasAndShowsAFramedFileDialog)
{
    MainWindow& w = window();
    Workspace* ws = captured_demo(w, kt4_demo);
    ASSERT_NE(ws, nullptr);
    ExportToCsvWidget* popup = w.toolsPage().csvExport();
    ASSERT_NE(popup, nullptr);
    QAbstractButton* exportEntry = tools_control<QAbstractButton>(w, QStringLiteral("Export as CSV"));
    if (exportEntry == nullptr) {
        ASSERT_TRUE(click_section(w, QStringLiteral("Workspace")));
        ASSERT_TRUE(test_wait::until_serving_events([&] {
            exportEntry = tools_control<QAbstractButton>(w, QStringLiteral("Export as CSV"));
            return exportEntry != nullptr && exportEntry->isVisible();
        }));
    }
    const QMap<QString, bool> before = open_sections(w);
    ASSERT_TRUE(before.value(QStringLiteral("Workspace")));

    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        const QString file = path(QStringLiteral("levels.csv"));
        QFile::remove(file);
        bool fieldFramed = false;
        modal_answer<QFileDialog> target([&](QFileDialog* dialog) {
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            fieldFramed = name != nullptr && framed(name);
            dialog->selectFile(file);
            static_cast<QDialog*>(dialog)->accept();
        });
        modal_answer<QMessageBox> done([](QMessageBox* box) { click_box_button(box, QStringLiteral("Ok")); });
        QTest::mouseClick(exportEntry, Qt::LeftButton);
        ASSERT_TRUE(test_wait::until_serving_events([&] { return popup->isVisible(); }));
        QTest::mouseClick(popup->exportButton(), Qt::LeftButton);
        ASSERT_TRUE(test_wait::until_serving_events([&] {
            return done.count() == 1 && !popup->exportThread()->isRunning() && exportEntry->isEnabled();
        }));
        EXPECT_EQ(target.count(), 1);
        EXPECT_TRUE(fieldFramed);
        EXPECT_TRUE(QFile::exists(file));
        EXPECT_EQ(open_sections(w), before);
        popup->window()->hide();
    }
}
