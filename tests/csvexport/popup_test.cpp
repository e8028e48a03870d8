/*
 * Drives the CSV export popup through its own widgets and checks the written file, the stored
 * settings, the reported messages and the lock signals. A subclass answers the file question from
 * a string and collects the messages, so an export runs without a modal window. The fixture
 * records a few known edges. An export test opens a popup on that workspace, sets its boxes,
 * presses Export and lets events run until the outcome's message has arrived, and only then reads
 * the file. Two tests hold the export thread at its start to close the workspace or destroy the
 * popup in mid-export. The rendering tests switch the theme, which the whole process shares.
 */
#include "csv_fixture.h"

#include "common/pathological_names.h"
#include "global/textformat/textformat.h"
#include "highlevel/mainwindow/splitterview/csvexport/export_to_csv_widget.h"
#include "highlevel/workspace/workspace_ui.h"
#include "script_library/modal_helper.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_checkbox.h"
#include "vel_widgets/controls/vel_combobox.h"
#include "vel_widgets/controls/vel_messagebox.h"
#include "vel_widgets/custom/velcheckbox.h"
#include "vel_widgets/tabs/vel_tab.h"
#include "vel_widgets/tabs/vel_tab_item.h"

#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QSettings>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QTest>

using namespace csv_test;
using Vel_widgets::Vel_color;

namespace {

// The popup with its file dialog and message boxes answered by the test.
class TestPopup : public ExportToCsvWidget
{
public:
    using ExportToCsvWidget::ExportToCsvWidget;

    // An empty answer stands for a cancelled dialog; exportAndWait then expects no message and
    // does not wait for one.
    QString answer;
    // Tells an export that stopped before the file question (0) from one that was cancelled or
    // failed after it (1).
    int asked = 0;
    // Message type and text in the order shown. The tests expect type 0 with the finished text and
    // type 1 with an error or an abort.
    std::vector<std::pair<int, QString>> messages;

protected:
    QString askSaveFileName() override
    {
        ++asked;
        return answer;
    }
    void showMessage(int type, const QString& text) override { messages.emplace_back(type, text); }
};

// Gives each test a workspace with known levels and helpers that work the popup as a user would.
class Popup : public CsvExportTest
{
protected:
    void SetUp() override
    {
        CsvExportTest::SetUp();
        // Each pair is a sample and the level from there on: channel 0 rises at sample 4 and
        // channel 1 falls at sample 6. The expected rows in the export tests are worked out from
        // these numbers, so a change here changes them too.
        add(0, {{0, 0}, {4, 1}});
        add(1, {{0, 1}, {6, 0}});
        // The other channels stay at 0 from the start, so they add columns but no change of level.
        for (std::uint64_t c = 2; c < channels(); ++c)
            add(c, {{0, 0}});
        end_all(10);
    }

    // Hands the popup its workspace first and then fills its lists with actualise. Markers, names
    // and decoders are set before this call, or actualise is called once more, for the popup to
    // show them.
    std::unique_ptr<TestPopup> open()
    {
        auto popup = std::make_unique<TestPopup>(nullptr);
        popup->workspaceChanged(nullptr, workspace.get());
        popup->actualise();
        return popup;
    }

    static QStringList items(Vel_widgets::Vel_combobox* box)
    {
        QStringList list;
        for (int i = 0; i < box->count(); ++i)
            list << box->itemText(i);
        return list;
    }

    // Only the first `count` channel boxes ticked.
    static void tickFirst(TestPopup& popup, std::size_t count)
    {
        // Sets each box either way, so the result does not depend on what was ticked before: a
        // count of 2 leaves boxes 0 and 1 ticked and clears the others.
        for (std::size_t i = 0; i < popup.channelBoxes().size(); ++i)
            popup.channelBoxes()[i]->setChecked(i < count);
    }

    // Presses Export and waits for the outcome's message.
    static void exportAndWait(TestPopup& popup)
    {
        // Taken before the press, so a message that arrives while the press is still being handled
        // counts as new.
        const std::size_t before = popup.messages.size();
        // Emitting the signal runs the connected slots without a visible popup or a mouse.
        emit popup.exportButton()->pressed();
        // With no question asked, or an empty answer, no outcome follows, and a wait would run to
        // its timeout. The counter covers the popup's whole life, not this press alone.
        if (popup.asked > 0 && !popup.answer.isEmpty()) {
            // The wait processes events, which lets a message queued from the export thread get
            // through. A failed ASSERT leaves this helper only, so the calling test runs on and
            // has to check the messages itself.
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return popup.messages.size() > before; }, test_wait::generous_ms));
        }
    }

    QString settingsKey(const QString& key) const
    {
        // A QSettings of its own reads the settings file by key. A key that was never stored comes
        // back as an empty string, which is how the cancel test sees that nothing was written.
        QSettings file(settings->settingsFilePath(), QSettings::IniFormat);
        return file.value(key).toString();
    }
};

TEST_F(Popup, RangeListsHoldStartEndAndEachMarker)
{
    auto popup = open();
    EXPECT_EQ(items(popup->fromBox()), QStringList{"Start"});
    EXPECT_EQ(items(popup->toBox()), QStringList{"End"});

    set_markers({3, 8});
    popup->actualise();
    // The time comes from the formatter with the fixture's sample period, so the test pins the
    // layout "name (time)" and the order of the entries, not the digits.
    const auto entry = [](const char* name, qint64 sample) {
        return QStringLiteral("%1 (%2)").arg(name, TextFormat::formatSamplesTime(sample, period_s, 'f', -1));
    };
    EXPECT_EQ(items(popup->fromBox()), (QStringList{"Start", entry("M1", 3), entry("M2", 8)}));
    EXPECT_EQ(items(popup->toBox()), (QStringList{"End", entry("M1", 3), entry("M2", 8)}));
    // After a refill both lists stand on their first entry, which selects the recording from start
    // to end.
    EXPECT_EQ(popup->fromBox()->currentIndex(), 0);
    EXPECT_EQ(popup->toBox()->currentIndex(), 0);
}

// A marker and a channel a file named pathologically: each range entry and
// channel box holds what shows of the name, no more; the file written still
// gets the channel's whole title.
TEST_F(Popup, RangeEntriesAndChannelBoxesHoldWhatShowsOfANameFromAFile)
{
    Workspace_UI& ui = *workspace->get_ui();
    const QString time = TextFormat::formatSamplesTime(3, period_s, 'f', -1);
    for (const pathological_names::kind& kind : pathological_names::all()) {
        SCOPED_TRACE(kind.what);
        annotations::marker record;
        record.id = 1;
        record.sample = 3;
        record.name = kind.name.toStdString();
        // Replaces the whole set, so each pass has exactly one marker and the expected lists have
        // exactly two entries.
        device().get_annotations().get_markers().replace_all({record}, -1, -1);
        ui.set_ch_name(ui.index_of_channel(0), kind.name);
        auto popup = open();
        // The part of the name that is kept, followed by an ellipsis to show that the rest was
        // cut.
        const QString shown = kind.kept + QChar(0x2026);
        EXPECT_EQ(items(popup->fromBox()), (QStringList{"Start", shown + QStringLiteral(" (%1)").arg(time)}));
        EXPECT_EQ(items(popup->toBox()).at(1), items(popup->fromBox()).at(1));
        ASSERT_FALSE(popup->channelBoxes().empty());
        // The default channel name stays whole in front; the cut applies to the given name alone.
        EXPECT_EQ(popup->channelBoxes()[0]->text(), ui.get_default_ch_name(0) + QLatin1Char(' ') + shown);
    }
    const QString label = pathological_names::stacked_marks();
    ui.set_ch_name(ui.index_of_channel(0), label);
    auto popup = open();
    popup->answer = path("whole.csv");
    // With one channel ticked the header holds just the time column and this channel's title.
    tickFirst(*popup, 1);
    exportAndWait(*popup);
    EXPECT_TRUE(
        read(path("whole.csv"))
            .startsWith(QStringLiteral("Time;\"%1 %2\"\n").arg(ui.get_default_ch_name(0), label).toUtf8()));
}

TEST_F(Popup, FromMarkerAfterToMarkerExportsTheRangeBetween)
{
    set_markers({3, 8});
    auto popup = open();
    popup->answer = path("range.csv");
    tickFirst(*popup, 2);
    // Entry 0 is Start or End, so markers begin at 1: From is M2 at sample 8 and To is M1 at
    // sample 3. The export has to put the two in order, or the range would be empty.
    popup->fromBox()->setCurrentIndex(2);
    popup->toBox()->setCurrentIndex(1);
    exportAndWait(*popup);
    ASSERT_EQ(popup->messages.size(), 1u);
    EXPECT_EQ(popup->messages.front(), std::make_pair(0, QStringLiteral("Export finished")));
    const QString a = workspace->get_ui()->get_channel_title(0);
    const QString b = workspace->get_ui()->get_channel_title(1);
    // A row stands at the first sample of the range, at each change inside it and at its last
    // sample. At 3 the levels are 0 and 1, at 4 channel 0 rises, at 6 channel 1 falls, and the row
    // at 8 repeats the levels to close the range. One sample is a microsecond, so sample 3 reads
    // 0.000003000.
    EXPECT_EQ(read(path("range.csv")),
              QStringLiteral(
                  "Time;\"%1\";\"%2\"\n0.000003000;0;1\n0.000004000;1;1\n0.000006000;1;0\n0.000008000;1;0\n")
                  .arg(a, b)
                  .toUtf8());
}

TEST_F(Popup, AllChannelsFollowsTheChannelBoxes)
{
    auto popup = open();
    const auto& boxes = popup->channelBoxes();
    ASSERT_EQ(boxes.size(), static_cast<std::size_t>(workspace->get_ui()->get_channels(2).size()));
    // Boxes 1 and 2 are used by index below.
    ASSERT_GE(boxes.size(), 3u);
    Vel_widgets::Vel_checkbox* all = popup->allChannelsBox();
    EXPECT_TRUE(all->isChecked());

    boxes[1]->click();
    EXPECT_FALSE(boxes[1]->isChecked());
    EXPECT_FALSE(all->isChecked());
    // Box 2 goes off and on again while box 1 is still off. The last click is a tick, yet "All
    // channels" must stay off, so its state has to come from all the boxes and not from the one
    // clicked last.
    boxes[2]->click();
    boxes[2]->click();
    EXPECT_FALSE(all->isChecked()) << "box 1 is still unticked";
    boxes[1]->click();
    EXPECT_TRUE(all->isChecked());

    // "All channels" is ticked at this point, so the first click clears every box and the second
    // ticks them again.
    all->click();
    for (VelCheckBox* box : boxes)
        EXPECT_FALSE(box->isChecked());
    all->click();
    for (VelCheckBox* box : boxes)
        EXPECT_TRUE(box->isChecked());

    // Reopened: every channel ticked again, "All channels" as it was left.
    boxes[0]->click();
    popup->actualise();
    // The boxes are asked for anew, so the loop does not depend on the refill keeping the earlier
    // ones.
    for (VelCheckBox* box : popup->channelBoxes())
        EXPECT_TRUE(box->isChecked());
    EXPECT_FALSE(popup->allChannelsBox()->isChecked());
}

TEST_F(Popup, ExportWithNoChannelTickedReportsItAndUnlocks)
{
    auto popup = open();
    // A spy records only what is emitted after it was made, so it has to exist before the press.
    QSignalSpy lock(popup.get(), &ExportToCsvWidget::lockWSPainter);
    // A newly opened popup has every channel ticked, so one click clears them all.
    popup->allChannelsBox()->click();
    popup->answer = path("none.csv");
    exportAndWait(*popup);
    // The file question comes before the check for ticked channels: it was asked once although the
    // export could not start.
    EXPECT_EQ(popup->asked, 1);
    ASSERT_EQ(popup->messages.size(), 1u);
    EXPECT_EQ(
        popup->messages.front(),
        std::make_pair(1, QStringLiteral("The current export returned an error:\nNo channels are selected")));
    // Only the ends are fixed: the first signal locks and the last one unlocks. How many come
    // between is left open, but a run that ended on true would leave the painter locked.
    ASSERT_GE(lock.size(), 2);
    EXPECT_TRUE(lock.first().at(0).toBool());
    EXPECT_FALSE(lock.last().at(0).toBool());
    EXPECT_FALSE(QFileInfo::exists(path("none.csv")));
}

TEST_F(Popup, CancelledFileDialogChangesNothing)
{
    auto popup = open();
    QSignalSpy lock(popup.get(), &ExportToCsvWidget::lockWSPainter);
    // Entry 2 is the one a stored "Tabulation" selects, and entry 0 of the decimal box is stored
    // as "false". Choosing both means that a write made before the dialog's answer would show in
    // the checks below.
    popup->separatorBox()->setCurrentIndex(2);
    popup->decimalBox()->setCurrentIndex(0);
    const QString folder = settings->getInitialDir(AppSettings::file_type::generator_ssd);
    popup->answer.clear();
    exportAndWait(*popup);
    EXPECT_EQ(popup->asked, 1);
    // The lock is taken only once a file name is there, so a cancelled dialog leaves no unlock to
    // be sent.
    EXPECT_EQ(lock.size(), 0);
    EXPECT_TRUE(popup->messages.empty());
    EXPECT_EQ(settingsKey("CSV/separator"), QString());
    EXPECT_EQ(settingsKey("CSV/decimal"), QString());
    EXPECT_EQ(settings->getInitialDir(AppSettings::file_type::generator_ssd), folder);
}

// The list shows translated names; the stored value is the untranslated one,
// and a stored value matching no entry selects ";".
TEST_F(Popup, SeparatorIsChosenByPositionAndStoredUntranslated)
{
    // A stored separator and the position the list must show for it.
    struct row
    {
        QString stored;
        int shown;
    };
    // "Leerzeichen" is a translated name for a space. It must not match, because only untranslated
    // values are stored, and so it falls back to position 0.
    for (const row& r :
         {row{"Tabulation", 2}, row{"Space", 3}, row{",", 1}, row{"Leerzeichen", 0}, row{"", 0}}) {
        // The setting is stored before the popup is opened, and each row gets a popup of its own,
        // because the selection is made while the popup is filled.
        settings->setCsvSeparator(r.stored);
        EXPECT_EQ(open()->separatorBox()->currentIndex(), r.shown) << r.stored.toStdString();
    }

    auto popup = open();
    tickFirst(*popup, 2);
    // Renames the entry as a translation would. "Space" must still be stored, which works only if
    // the position decides and not the text shown.
    popup->separatorBox()->setItemText(3, QStringLiteral("Espace"));
    popup->separatorBox()->setCurrentIndex(3);
    popup->decimalBox()->setCurrentIndex(0);
    popup->answer = path("space.csv");
    exportAndWait(*popup);
    EXPECT_EQ(settingsKey("CSV/separator"), QStringLiteral("Space"));
    EXPECT_EQ(settingsKey("CSV/decimal"), QStringLiteral("false"));
    // A confirmed export also remembers the folder of the chosen file for the next dialog.
    EXPECT_EQ(settings->getInitialDir(AppSettings::file_type::generator_ssd), folder.path());
    const QByteArray text = read(path("space.csv"));
    // The row for sample 0: a comma as the decimal sign, nine decimals, a space between fields,
    // channel 0 low and channel 1 high.
    EXPECT_TRUE(text.contains("\n0,000000000 0 1\n")) << text.toStdString();
}

// Each decoder box carries its decoder's id: a decoder removed after the
// popup was filled is skipped, the others keep their boxes.
TEST_F(Popup, DecoderBoxesFollowTheirDecoders)
{
    const auto a = add_decoder(QStringLiteral("A"));
    const auto b = add_decoder(QStringLiteral("B"));
    // Only B is entered and shown in the workspace, so B's box starts ticked and A's does not.
    workspace->get_ui()->add_decoder_entry(static_cast<qint64>(b->get_id()));
    workspace->get_ui()->set_decoder_shown(static_cast<qint64>(b->get_id()), true);
    device().get_raw_storage().append(a->get_id(), 0, 2, 3, QStringLiteral("a"));
    device().get_raw_storage().append(b->get_id(), 0, 5, 6, QStringLiteral("b"));
    auto popup = open();
    ASSERT_EQ(popup->rawBoxes().size(), 2u);
    ASSERT_EQ(popup->packetBoxes().size(), 2u);
    EXPECT_EQ(popup->rawBoxes()[0]->text(), QStringLiteral("A"));
    EXPECT_FALSE(popup->rawBoxes()[0]->isChecked());
    EXPECT_TRUE(popup->rawBoxes()[1]->isChecked());

    // A is ticked and then removed, so the popup still holds a ticked box for a decoder that is
    // gone. Matching boxes to decoders by position would pair the boxes with the wrong decoders
    // here.
    popup->rawBoxes()[0]->setChecked(true);
    device().get_script_manager().remove_decoder(a->get_id());
    // Item 1 is the raw data page; the page that is current decides which kind of export the
    // button starts.
    popup->tab()->setCurrentItem(1);
    popup->answer = path("raw.csv");
    exportAndWait(*popup);
    // Neither a column for A nor its item at sample 2 is left. The one row carries the start of
    // B's item, sample 5, and ends with a separator that the header line does not have.
    EXPECT_EQ(read(path("raw.csv")), QByteArray("Time;B\n0.000005000;b;\n"));
}

TEST_F(Popup, CancelAndHidingAskForTheBubbleToHide)
{
    auto popup = open();
    QSignalSpy hide(popup.get(), &ExportToCsvWidget::onHide);
    emit popup->cancelButton()->pressed();
    EXPECT_EQ(hide.size(), 1);
    // Only a widget that is visible gets a hide event, so the popup is shown first. Cancel above
    // was counted while it was still unshown, which keeps the two causes apart.
    popup->show();
    popup->hide();
    EXPECT_EQ(hide.size(), 2);
}

// Only "Channels" and "Raw data" show; the packet page exists all the same.
TEST_F(Popup, PacketTabIsHidden)
{
    auto popup = open();
    // isVisible is true only when the parents are shown too, so the popup must be on screen before
    // its tab items are asked.
    popup->show();
    QApplication::processEvents();
    // Ends the test on a wrong count, since the weak pointers of all three items are locked and
    // used below.
    ASSERT_EQ(popup->tab()->count(), 3);
    EXPECT_TRUE(popup->tab()->getItem(0).lock()->isVisible());
    EXPECT_TRUE(popup->tab()->getItem(1).lock()->isVisible());
    EXPECT_FALSE(popup->tab()->getItem(2).lock()->isVisible());
    EXPECT_EQ(popup->tab()->getCurrentItem(), 0);
}

// Closing the exported workspace stops the export first; the popup lets go
// of the workspace.
TEST_F(Popup, ClosingTheWorkspaceStopsItsExport)
{
    auto popup = open();
    ExportToCsvThread* thread = popup->exportThread();
    Gate paused;
    // The export pauses itself first and opens the gate after that. In the other order the test
    // could go on before the pause took hold, and the export might finish before the workspace
    // closes.
    thread->setRunObserver([thread, &paused](MODE_EXPORT) {
        thread->pause();
        paused.open();
    });
    popup->answer = path("closing.csv");
    emit popup->exportButton()->pressed();
    paused.pass();
    // Must come before the workspace is destroyed, because the export reads from it. The thread
    // has already stopped when the call returns, as the next check requires.
    popup->workspaceClosing(workspace.get());
    EXPECT_FALSE(thread->isRunning());
    workspace.reset();
    // The thread has ended by now, but its outcome reaches the popup through the event loop, here
    // after the workspace is gone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !popup->messages.empty(); }, test_wait::generous_ms));
    EXPECT_EQ(popup->messages.front(), std::make_pair(1, QStringLiteral("The current export was abort")));
    EXPECT_FALSE(QFileInfo::exists(path("closing.csv")));
    // No workspace any more: nothing happens.
    popup->actualise();
    emit popup->exportButton()->pressed();
    // Still the one question from the first press.
    EXPECT_EQ(popup->asked, 1);
}

TEST_F(Popup, DestroyingThePopupAbortsItsExportAndKeepsTheOlderFile)
{
    const QString file = path("kept.csv");
    write(file, "older");
    auto popup = open();
    ExportToCsvThread* thread = popup->exportThread();
    Gate paused;
    thread->setRunObserver([thread, &paused](MODE_EXPORT) {
        thread->pause();
        paused.open();
    });
    popup->answer = file;
    emit popup->exportButton()->pressed();
    paused.pass();
    // Destroys the popup while its export is paused, so the destructor has to end a thread that is
    // not moving. It is done by hand because `paused` is declared after the popup: at the end of
    // the scope it would go first, while the observer still refers to it.
    popup.reset();
    EXPECT_EQ(read(file), QByteArray("older"));
}

namespace {
// Kept outside the test because a Qt message handler is a plain function pointer and cannot
// capture anything.
QStringList logged_lines;
void keepInfoLines(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    // Other kinds of message are dropped while this handler is installed, since it does not pass
    // them on.
    if (type == QtInfoMsg)
        logged_lines << text;
}
} // namespace

TEST_F(Popup, ClicksWriteTheirActionNames)
{
    auto popup = open();
    popup->show();
    QApplication::processEvents();
    // Cleared once the popup is on screen, so only lines written by the clicks are looked at.
    logged_lines.clear();
    const QtMessageHandler previousHandler = qInstallMessageHandler(keepInfoLines);
    // Item 0 is current when the popup opens, so item 1 is clicked first; that way both clicks
    // change the page, and the test ends on item 0 again.
    QTest::mouseClick(popup->tab()->getItem(1).lock().get(), Qt::LeftButton);
    QTest::mouseClick(popup->tab()->getItem(0).lock().get(), Qt::LeftButton);
    QTest::mouseClick(popup->allChannelsBox(), Qt::LeftButton);
    QTest::mouseClick(popup->cancelButton(), Qt::LeftButton);
    // Put back before the checks, so messages go their usual way from here on.
    qInstallMessageHandler(previousHandler);
    const QString all = logged_lines.join(QLatin1Char('\n'));
    for (const char* name : {"Mainwindow/Dock/Workspace/Export_as_CSV/Raw_Data",
                             "Mainwindow/Dock/Workspace/Export_as_CSV/Channels",
                             "Mainwindow/Dock/Workspace/Export_as_CSV/Channels/All_Channels",
                             "Mainwindow/Dock/Workspace/Export_as_CSV/Cancel"})
        EXPECT_TRUE(all.contains(QLatin1String(name))) << name << " in\n" << all.toStdString();
    EXPECT_EQ(popup->tab()->getCurrentItem(), 0);
}

// Both themes: the popup's background and text follow the theme's roles.
// The pictures go to ZELVARO_CSV_PICTURES when it names a folder.
// The popup's own file dialog, opened from the popup inside a window of its
// own as the dock shows it: its name field keeps its frame, whose edge
// stands out from its inside, in both themes (the popup's style sheet
// takes every frame off the widgets below it).
TEST_F(Popup, TheFileDialogKeepsItsFramesInBothThemes)
{
    const QString folderName = qEnvironmentVariable("ZELVARO_CSV_PICTURES");
    for (int theme : {Vel_color::light_theme, Vel_color::dark_theme}) {
        SCOPED_TRACE(theme);
        Vel_color::instance()->setTheme(theme);
        // The parents are declared before their children, so the children are destroyed first and
        // detach themselves. Otherwise a parent would delete an object that lives on the stack.
        QWidget top;
        QWidget bubble(&top, Qt::Popup);
        // The real popup and not TestPopup, whose override would answer without opening a dialog.
        ExportToCsvWidget popup(&bubble);
        popup.workspaceChanged(nullptr, workspace.get());
        popup.actualise();
        popup.themeChanged();
        top.show();
        bubble.show();
        bool framed = false;
        QWidget* owner = nullptr;
        // Set up before the click, because the click does not return until the dialog is closed.
        // The results are kept in outer variables and checked afterwards.
        script_library_test::modal_answer<QFileDialog> dialog([&](QFileDialog* shown) {
            owner = shown->parentWidget();
            // This is the object name of the name field in Qt's own dialog. A native dialog has no
            // such child; `framed` would then stay false and the test would fail.
            auto* name = shown->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (name != nullptr) {
                const QImage field = name->grab().toImage();
                const int y = field.height() / 2;
                // On the middle row, compares the leftmost pixel, which belongs to the frame, with
                // one halfway across. In a field 200 by 24 pixels these are (0, 12) and (100, 12).
                framed = field.pixelColor(0, y) != field.pixelColor(field.width() / 2, y);
            }
            if (!folderName.isEmpty())
                shown->grab().save(QStringLiteral("%1/csv_export_dialog_%2.png").arg(folderName).arg(theme));
            // Closes the dialog; without this the click below would not return.
            shown->reject();
        });
        QTest::mouseClick(popup.exportButton(), Qt::LeftButton);
        EXPECT_EQ(dialog.count(), 1);
        EXPECT_TRUE(framed);
        // The dialog belongs to the window, not to the popup: a Qt style sheet reaches the
        // children of its widget, so a dialog under the popup would lose its frames.
        EXPECT_EQ(owner, &top);
    }
}

TEST_F(Popup, RendersInBothThemes)
{
    set_markers({3, 8});
    const auto a = add_decoder(QStringLiteral("I2C  CH1"));
    (void)a;
    const QString folderName = qEnvironmentVariable("ZELVARO_CSV_PICTURES");
    for (int theme : {Vel_color::light_theme, Vel_color::dark_theme}) {
        Vel_color::instance()->setTheme(theme);
        auto popup = open();
        popup->themeChanged();
        popup->adjustSize();
        popup->show();
        QApplication::processEvents();
        const QImage image = popup->grab().toImage();
        ASSERT_FALSE(image.isNull());
        // A point just inside the corner, where no control lies, shows the plain background.
        EXPECT_EQ(image.pixelColor(2, 2), Vel_color::getColor(Vel_color::Role::Background));
        EXPECT_GT(image.width(), 300);
        if (!folderName.isEmpty()) {
            image.save(QStringLiteral("%1/csv_export_%2.png").arg(folderName).arg(theme));
            popup->tab()->setCurrentItem(1);
            QApplication::processEvents();
            popup->grab().toImage().save(
                QStringLiteral("%1/csv_export_raw_%2.png").arg(folderName).arg(theme));
        }
    }
}

} // namespace

namespace {

// The popup's own message box, built as the export's outcome shows it.
class BoxPopup : public ExportToCsvWidget
{
public:
    using ExportToCsvWidget::ExportToCsvWidget;
    using ExportToCsvWidget::makeMessage;
};

// A title bar as the style draws one of a top-level window, with its system
// menu and its minimize, maximize and close buttons, `width` pixels wide.
QStyleOptionTitleBar title_bar(const QWidget& window, int width)
{
    QStyleOptionTitleBar bar;
    // initFrom sets the state, the rectangle and the font metrics from the window, so it has to
    // run before the lines that replace them.
    bar.initFrom(&window);
    bar.text = window.windowTitle();
    bar.titleBarFlags = Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                        Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint;
    bar.titleBarState = Qt::WindowActive;
    bar.state |= QStyle::State_Active;
    // The height is asked for once the flags and the state are set, because the style is handed
    // the option and may look at them.
    bar.rect = QRect(0, 0, width, window.style()->pixelMetric(QStyle::PM_TitleBarHeight, &bar, &window));
    // The same font the picture below is painted with, so the measured title width fits what is
    // drawn.
    bar.fontMetrics = QFontMetrics(QApplication::font("QMdiSubWindowTitleBar"));
    return bar;
}

// "Export finished", a short text under a longer title: the box is wide
// enough for its title beside a title bar's buttons.
TEST_F(Popup, TheExportFinishedBoxHasRoomForItsWholeTitle)
{
    BoxPopup popup(nullptr);
    for (int theme : {Vel_color::light_theme, Vel_color::dark_theme}) {
        Vel_color::instance()->setTheme(theme);
        auto box =
            popup.makeMessage(Vel_widgets::Vel_messagebox::Information, QStringLiteral("Export finished"));
        box->show();
        // The box has its final size only once it is on screen, and its width is what is measured.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Export as csv"));
        const QStyleOptionTitleBar bar = title_bar(*box, box->width());
        // The style works out what is left for the title once the menu and the buttons have taken
        // their places.
        const QRect label =
            box->style()->subControlRect(QStyle::CC_TitleBar, &bar, QStyle::SC_TitleBarLabel, box.get());
        EXPECT_LE(bar.fontMetrics.horizontalAdvance(box->windowTitle()), label.width())
            << "box " << box->width() << " px, title room " << label.width() << " px";

        const QString folder = qEnvironmentVariable("ZELVARO_RENDER_DIR");
        if (!folder.isEmpty()) {
            // The box under its title bar, as a window system would frame it.
            const QImage content = box->grab().toImage();
            QImage framed(content.width(), content.height() + bar.rect.height(), QImage::Format_ARGB32);
            framed.fill(Qt::white);
            QPainter painter(&framed);
            painter.setFont(QApplication::font("QMdiSubWindowTitleBar"));
            box->style()->drawComplexControl(QStyle::CC_TitleBar, &bar, &painter, box.get());
            painter.drawImage(0, bar.rect.height(), content);
            painter.end();
            EXPECT_TRUE(
                framed.save(QStringLiteral("%1/export_finished_box_%2.png")
                                .arg(folder, theme == Vel_color::dark_theme ? QStringLiteral("dark")
                                                                            : QStringLiteral("light"))));
        }
    }
    // The loop ends on the dark theme, and the theme is shared by the whole process, so the light
    // one is set again for the tests that follow.
    Vel_color::instance()->setTheme(Vel_color::light_theme);
}

} // namespace
