// The CSV export as a user runs it from the dock: its file dialog, the dock
// around it, and the decoded texts it writes.

#include "user_actions.h"

#include "dock_helpers.h"

#include "common/csv_records.h"
#include "features/scripting/decoder/decoder.h"
#include "features/views_storage/raw_datastorage.h"
#include "highlevel/mainwindow/splitterview/csvexport/export_to_csv_widget.h"
#include "script_library/modal_helper.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_checkbox.h"
#include "vel_widgets/controls/vel_combobox.h"
#include "vel_widgets/tabs/vel_tab.h"
#include "vel_widgets/tabs/vel_tab_item.h"

#include <QAbstractItemView>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPaintEvent>
#include <QRegion>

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

// The Workspace section's "Export as CSV", opened with a click on the
// section's header when the section is closed; null when it does not show.
QAbstractButton* export_entry(MainWindow& w)
{
    QAbstractButton* entry = tools_control<QAbstractButton>(w, QStringLiteral("Export as CSV"));
    if (entry != nullptr)
        return entry;
    if (!click_section(w, QStringLiteral("Workspace")))
        return nullptr;
    test_wait::until_serving_events([&] {
        entry = tools_control<QAbstractButton>(w, QStringLiteral("Export as CSV"));
        return entry != nullptr && entry->isVisible() && sections_settled(w.toolsPage());
    });
    return entry;
}

// An entry of a combo box chosen as a user does with the keys: a click opens
// its list, the arrows go to the entry, Return takes it.
bool choose_with_keys(QComboBox& combo, int index)
{
    QTest::mouseClick(&combo, Qt::LeftButton);
    QAbstractItemView* list = combo.view();
    if (!test_wait::until_serving_events([&] { return list->isVisible(); }))
        return false;
    for (int at = combo.currentIndex(); at < index; ++at)
        QTest::keyClick(list, Qt::Key_Down);
    for (int at = combo.currentIndex(); at > index; --at)
        QTest::keyClick(list, Qt::Key_Up);
    QTest::keyClick(list, Qt::Key_Return);
    return test_wait::until_serving_events(
        [&] { return !list->isVisible() && combo.currentIndex() == index; });
}

// The raw data of the workspace's only decoder written to `file` from the
// popup, with the separator at `separator` in its list.
void export_raw_data(MainWindow& w, int separator, const QString& file)
{
    ExportToCsvWidget* popup = w.toolsPage().csvExport();
    QAbstractButton* entry = export_entry(w);
    ASSERT_NE(entry, nullptr);
    QTest::mouseClick(entry, Qt::LeftButton);
    ASSERT_TRUE(test_wait::until_serving_events([&] { return popup->isVisible(); }));
    ASSERT_TRUE(show_csv_page(*popup, csv_page::raw_data));
    ASSERT_EQ(popup->rawBoxes().size(), 1u);
    Vel_widgets::Vel_checkbox* decoder = popup->rawBoxes().front();
    ASSERT_TRUE(test_wait::until_serving_events([&] { return decoder->isVisible(); }));
    if (!decoder->isChecked())
        QTest::mouseClick(decoder, Qt::LeftButton);
    ASSERT_TRUE(decoder->isChecked());
    ASSERT_TRUE(choose_with_keys(*popup->separatorBox(), separator));

    QFile::remove(file);
    modal_answer<QFileDialog> target([&](QFileDialog* dialog) {
        dialog->selectFile(file);
        static_cast<QDialog*>(dialog)->accept();
    });
    modal_answer<QMessageBox> done([](QMessageBox* box) { click_box_button(box, QStringLiteral("Ok")); });
    QTest::mouseClick(popup->exportButton(), Qt::LeftButton);
    ASSERT_TRUE(test_wait::until_serving_events(
        [&] { return done.count() == 1 && !popup->exportThread()->isRunning() && entry->isEnabled(); }));
    EXPECT_EQ(target.count(), 1);
    popup->window()->hide();
}

// The part of a widget painted since it was armed.
class painted_region : public QObject
{
public:
    explicit painted_region(QWidget& widget) { widget.installEventFilter(this); }

    void arm()
    {
        armed_ = true;
        region = QRegion();
    }

    QRegion region;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (armed_ && event->type() == QEvent::Paint)
            region += static_cast<QPaintEvent*>(event)->region();
        return false;
    }

private:
    bool armed_ = false;
};

} // namespace

// "Export as CSV" of the Workspace section, then the popup's "Export to
// csv", a file and "Ok": the file dialog shows its name field framed, the
// waveforms are back behind the "Export finished" box (the view kept the
// export's picture, black but where a popup had been), and the dock's
// sections stay as the user left them, twice in a row.
TEST_F(WindowTest, CsvExportKeepsTheDockAsItWasAndShowsAFramedFileDialog)
{
    MainWindow& w = window();
    Workspace* ws = captured_demo(w, kt4_demo);
    ASSERT_NE(ws, nullptr);
    ExportToCsvWidget* popup = w.toolsPage().csvExport();
    ASSERT_NE(popup, nullptr);
    WorkspacePainter& view = w.waveformView();
    painted_region repainted(view);
    QObject::connect(popup, &ExportToCsvWidget::lockWSPainter, &repainted, [&](bool locked) {
        if (!locked)
            repainted.arm();
    });
    QAbstractButton* exportEntry = export_entry(w);
    ASSERT_NE(exportEntry, nullptr);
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
        bool viewShownBehindBox = false;
        modal_answer<QMessageBox> done([&](QMessageBox* box) {
            viewShownBehindBox = test_wait::until_serving_events(
                [&] { return (QRegion(view.rect()) - repainted.region).isEmpty(); });
            keep_window_pictures(w, QStringLiteral("view_behind_export_finished"), &view);
            click_box_button(box, QStringLiteral("Ok"));
        });
        QTest::mouseClick(exportEntry, Qt::LeftButton);
        ASSERT_TRUE(test_wait::until_serving_events([&] { return popup->isVisible(); }));
        ASSERT_TRUE(show_csv_page(*popup, csv_page::channels));
        QTest::mouseClick(popup->exportButton(), Qt::LeftButton);
        ASSERT_TRUE(test_wait::until_serving_events([&] {
            return done.count() == 1 && !popup->exportThread()->isRunning() && exportEntry->isEnabled();
        }));
        EXPECT_EQ(target.count(), 1);
        EXPECT_TRUE(fieldFramed);
        EXPECT_TRUE(viewShownBehindBox);
        EXPECT_TRUE(QFile::exists(file));
        EXPECT_EQ(open_sections(w), before);
        popup->window()->hide();
    }
}

// Texts a decoder wrote, exported from the dock's "Export as CSV" with each
// separator and read back with it: each is as the decoder wrote it, but for
// a "'" where a spreadsheet would start a formula (before the text, or after
// a "," or ";" the file was not written with).
TEST_F(WindowTest, CsvExportWritesDecodedTextsAsTheyAre)
{
    MainWindow& w = window();
    Workspace* ws = captured_demo(w, kt4_demo, QStringLiteral("uart.js"));
    ASSERT_NE(ws, nullptr);
    RawDatastorage& raw = ws->get_device()->get_raw_storage();
    const std::shared_ptr<script::decoder> decoder =
        ws->get_device()->get_script_manager().get_decoders().front();
    ASSERT_TRUE(test_wait::until_serving_events([&] { return !decoder->is_running() && raw.count() > 0; }));
    // The texts below stay the decoder's last items: no run clears them.
    decoder->hold_restarts(true);
    decoder->stop();

    const csv_records::text_back rows[] = {
        {"Temp -5", {}},
        {"ADDR + W", {}},
        {"x @y", {}},
        {"Read -> 0x12", {}},
        {"ends with,", {}},
        {"ends with;", {}},
        {"ends with ", {}},
        {"ends with\n", {}},
        {"ends with\r", {}},
        {"+1,", {}},
        {"=cmd", {"'=cmd", "'=cmd", "'=cmd", "'=cmd"}},
        {"a,-5", {"a,'-5", nullptr, "a,'-5", "a,'-5"}},
        {"a;@b", {nullptr, "a;'@b", "a;'@b", "a;'@b"}},
    };
    const int channel = raw.records().front().channel;
    qint64 sample = 10;
    for (const csv_records::text_back& r : rows) {
        raw.append(decoder->get_id(), channel, sample, sample + 5, QString::fromUtf8(r.text));
        sample += 10;
    }

    const char separators[] = {';', ',', '\t', ' '};
    for (std::size_t s = 0; s < std::size(separators); ++s) {
        SCOPED_TRACE(s);
        const QString file = path(QStringLiteral("texts.csv"));
        ASSERT_NO_FATAL_FAILURE(export_raw_data(w, static_cast<int>(s), file));
        QFile in(file);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        const auto records = csv_records::read(in.readAll(), separators[s]);
        // The decoder's own items, then the texts, last in the store.
        ASSERT_GE(records.size(), std::size(rows) + 1);
        const std::size_t first = records.size() - std::size(rows);
        for (std::size_t i = 0; i < std::size(rows); ++i) {
            ASSERT_GE(records[first + i].size(), 2u);
            EXPECT_EQ(records[first + i].at(1).toStdString(), std::string(rows[i].with(s)));
        }
    }
    decoder->hold_restarts(false);
    ws->set_modified(false);
}
