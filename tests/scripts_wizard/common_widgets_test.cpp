/*
 * Checks the baud-rate dialog, the browse buttons and the protocol list, each constructed directly
 * rather than through a wizard. The baud tests write evenly spaced transitions into a channel
 * store, then read the resulting rates off the dialog's two buttons. Buttons that open a file
 * dialog are clicked with a modal_answer already in place, because the answer has to arrive while
 * the click is still running. The protocol list fills from a background scan, so its tests put
 * scripts in the library first and then poll until the rows match.
 */
#include "wizard_fixture.h"

#include "features/trs/manager.h"
#include "highlevel/mainwindow/signalarea/comboboxchannels.h"
#include "highlevel/scripts/wizard/common/baudratebutton.h"
#include "highlevel/scripts/wizard/common/baudratedialog.h"
#include "highlevel/scripts/wizard/common/browsebuttons.h"
#include "vel_widgets/controls/vel_lineedit.h"

#include <QFileDialog>
#include <QSignalSpy>
#include <QTest>

using namespace wizard_test;

namespace {

class CommonWidgets : public fixture
{
protected:
    // Transitions every `step` samples on a channel, at 1 us per sample.
    static void pulses(Workspace& ws, std::uint64_t channel, std::uint64_t step)
    {
        trs::manager& store = ws.get_device()->get_trs_manager();
        store.set_sampling_period(1e-6);
        trs::channel_store_t slot = store.get_channel_store(channel);
        std::lock_guard<std::mutex> lock(*slot.mutex);
        // Transitions fall at step, 2 * step and so on up to 40 * step, with the level alternating
        // 1, 0, 1; a step of 104 ends at sample 4160. The slot's mutex stays locked for the whole
        // run of adds.
        for (std::uint64_t i = 1; i <= 40; ++i)
            slot.transitions->add(i * step, static_cast<int>(i & 1));
    }
};

TEST_F(CommonWidgets, BaudRateDialogMeasuresTheChosenChannelAndHandsTheIdAndRateBack)
{
    Workspace ws(vt7g_demo, nullptr);
    pulses(ws, 0, 104);
    BaudRateDialog dialog(&ws, QStringLiteral("baud"), 0, nullptr);
    // 104 samples at 1 us make a bit of 104 us, and 1 / 0.000104 is 9615.38, shown as 9615. The
    // standard button offers the usual rate next to it, 9600.
    EXPECT_EQ(dialog.measuredButton()->text(), QStringLiteral("9615"));
    EXPECT_EQ(dialog.standardButton()->text(), QStringLiteral("9600"));

    // Another channel recomputes at once; one without intervals gives 1 and 1.
    dialog.channelSelector()->setCurrentChannel(1);
    EXPECT_EQ(dialog.measuredButton()->text(), QStringLiteral("1"));
    EXPECT_EQ(dialog.standardButton()->text(), QStringLiteral("1"));
    // Back to the channel with pulses, so that the measured button carries 9615 again for the
    // click below.
    dialog.channelSelector()->setCurrentChannel(0);

    QSignalSpy chosen(&dialog, &BaudRateDialog::baudRateSelect);
    dialog.measuredButton()->click();
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toString(), QStringLiteral("baud"));
    EXPECT_EQ(chosen.at(0).at(1).toString(), QStringLiteral("9615"));
}

TEST_F(CommonWidgets, BaudRateDialogWithoutAChannelFieldMeasuresTheSelectorsChannel)
{
    Workspace ws(vt7g_demo, nullptr);
    pulses(ws, 0, 104);
    // -1 (the form names no channel) and a channel the selector does not
    // list: the selector's channel is measured, nothing throws.
    for (int channel : {-1, 100000}) {
        // A new dialog for each number, so nothing selected in the first pass can carry over.
        // Channel 0 is the one with pulses, so 9615 shows that the selector's own channel was
        // measured.
        BaudRateDialog dialog(&ws, QStringLiteral("baud"), channel, nullptr);
        EXPECT_EQ(dialog.channelSelector()->currentk(), 0) << channel;
        EXPECT_EQ(dialog.measuredButton()->text(), QStringLiteral("9615")) << channel;
        EXPECT_TRUE(dialog.measuredButton()->isEnabled());
    }
}

TEST_F(CommonWidgets, BaudRateDialogWithAChannelOutsideTheStoreOffersNoRates)
{
    Workspace ws(vt7g_demo, nullptr);
    BaudRateDialog dialog(&ws, QStringLiteral("baud"), 0, nullptr);
    // The dialog starts on a listed channel and the bad number goes straight to the calculation,
    // bypassing the selector. The outcome differs from a channel without intervals: a blank
    // measured button and both buttons disabled here, the text 1 there.
    dialog.onCalculBaudRate(100000);
    EXPECT_TRUE(dialog.measuredButton()->text().isEmpty());
    EXPECT_FALSE(dialog.measuredButton()->isEnabled());
    EXPECT_FALSE(dialog.standardButton()->isEnabled());
}

TEST_F(CommonWidgets, BaudRateButtonHandsItsTwoStringsBack)
{
    // The first two strings come back unchanged and in this order with the click; the third is the
    // caption.
    BaudRateButton button(nullptr, QStringLiteral("baud"), QStringLiteral("ch"), QStringLiteral("Auto detect"));
    QSignalSpy clicks(&button, &BaudRateButton::clicked);
    button.click();
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_EQ(clicks.at(0).at(0).toString(), QStringLiteral("baud"));
    EXPECT_EQ(clicks.at(0).at(1).toString(), QStringLiteral("ch"));
    EXPECT_EQ(button.text(), QStringLiteral("Auto detect"));
}

// The order of the signals of one click: the bubble is kept around the
// dialog, then the path (empty when cancelled) comes with the id.
TEST_F(CommonWidgets, BrowseButtonsKeepTheBubbleAroundTheDialogThenHandBackIdAndPath)
{
    const QString chosen = data.path() + QStringLiteral("/out.csv");
    struct click_case
    {
        const char* name;
        bool accept;
        QString expected;
    };
    // The cancelled case expects an empty path, so its last event is just "save|"; the accepted
    // one expects the full path of out.csv after the bar.
    for (const click_case& c : {click_case{"cancel", false, QString()}, click_case{"accept", true, chosen}}) {
        SaveButton button(QStringLiteral("save"), QStringLiteral("CSV (*.csv)"), nullptr);
        QStringList events;
        // Both signals append to one list, which is what lets the final comparison check their
        // order and not just their content.
        QObject::connect(&button, &BrowseButton::maintainThisBubbleShown,
                         [&](bool shown) { events << (shown ? QStringLiteral("true") : QStringLiteral("false")); });
        QObject::connect(&button, &BrowseButton::clicked,
                         [&](const QString& id, const QString& path) { events << id + QLatin1Char('|') + path; });
        modal_answer<QFileDialog> answer([&](QFileDialog* dialog) {
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Save file"));
            if (c.accept) {
                dialog->selectFile(chosen);
                // accept() is protected in QFileDialog, so it is called by name through the
                // meta-object; the direct connection runs it before this line returns. reject() is
                // public and needs no such detour.
                QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
            } else {
                dialog->reject();
            }
        });
        button.click();
        EXPECT_EQ(answer.count(), 1) << c.name;
        EXPECT_EQ(events, QStringList({QStringLiteral("true"), QStringLiteral("false"),
                                       QStringLiteral("save|") + c.expected}))
            << c.name;
    }
}

TEST_F(CommonWidgets, LoadAndPathButtonsOpenTheirDialogs)
{
    LoadButton load(QStringLiteral("load"), QString(), nullptr);
    PathButton path(QStringLiteral("dir"), nullptr);
    QStringList titles;
    // The casts give both buttons one pointer type, which the braced list needs, and the titles
    // are then collected in loop order.
    for (Vel_widgets::Vel_button* button : {static_cast<Vel_widgets::Vel_button*>(&load),
                                            static_cast<Vel_widgets::Vel_button*>(&path)}) {
        modal_answer<QFileDialog> answer([&](QFileDialog* dialog) {
            titles << dialog->windowTitle();
            dialog->reject();
        });
        button->click();
    }
    EXPECT_EQ(titles, QStringList({QStringLiteral("Load file"), QStringLiteral("Choose a directory")}));
    EXPECT_EQ(load.text(), QStringLiteral("Browse"));
}

// Puts three decoders and one generator in the library. The expected rows follow the file name
// prefixes, b_ to d_, and a later f_ script lands at the end.
class ProtocolList : public fixture
{
protected:
    void SetUp() override
    {
        fixture::SetUp();
        write(QStringLiteral("b_i2c.js"), decoder_script(QStringLiteral("I2C"), QString()), false);
        write(QStringLiteral("c_uart.js"), decoder_script(QStringLiteral("UART"), QString()), false);
        write(QStringLiteral("d_spi9.js"), decoder_script(QStringLiteral("SPI9"), QString()), false);
        // Has on_build_signals and no decoder part, so a list asked for decoders must leave it
        // out.
        write(QStringLiteral("e_gen.js"), "/*\n<NAME>Generator</NAME>\n*/\nfunction on_build_signals() {}\n");
    }

    // Names in row order; no model shown counts as no rows.
    static QStringList names(const ProtocolsSupportedListView& list)
    {
        QStringList result;
        if (QStandardItemModel* rows = list.treeView()->shownModel()) {
            for (int r = 0; r < rows->rowCount(); ++r)
                result << rows->item(r, 0)->text();
        }
        return result;
    }

    static bool shows(const ProtocolsSupportedListView& list, const QStringList& expected)
    {
        return test_wait::until_serving_events([&] { return names(list) == expected; });
    }

    // Index into the library's whole snapshot, generator included, or -1 when no file name ends
    // with file. A filtered list's row number is a different thing: UART is row 0 under the filter
    // "uA".
    static int position_of(const QString& file)
    {
        const auto snapshot = script::library::instance().get_scripts(false);
        for (std::size_t i = 0; i < snapshot.size(); ++i) {
            if (snapshot[i].file_name.endsWith(file))
                return static_cast<int>(i);
        }
        return -1;
    }
};

TEST_F(ProtocolList, ListsTheDecodersAndFiltersByPartOfTheNameInAnyCase)
{
    ProtocolsSupportedListView list(nullptr, script::capability::decoder);
    QSignalSpy ready(&list, &ProtocolsSupportedListView::readyForNext);
    ASSERT_TRUE(shows(list, {QStringLiteral("I2C"), QStringLiteral("UART"), QStringLiteral("SPI9")}));
    // The count is tested first because last() must not be called on an empty spy.
    EXPECT_TRUE(ready.count() > 0 && ready.last().at(0).toBool());

    list.filterEdit()->setText(QStringLiteral("uA"));
    ASSERT_TRUE(shows(list, {QStringLiteral("UART")}));
    // The position in the whole snapshot, not the row.
    EXPECT_EQ(list.variant().toInt(), position_of(QStringLiteral("c_uart.js")));
    EXPECT_TRUE(list.scriptPath(list.variant().toInt()).endsWith(QStringLiteral("c_uart.js")));

    list.filterEdit()->setText(QStringLiteral("zzz"));
    // With no match there is nothing to choose: readyForNext reports false and variant() turns
    // invalid.
    ASSERT_TRUE(shows(list, {}));
    EXPECT_FALSE(ready.last().at(0).toBool());
    EXPECT_FALSE(list.variant().isValid());
    EXPECT_EQ(list.treeView()->emptyText(), QStringLiteral("No protocols found."));

    list.filterEdit()->clear();
    EXPECT_TRUE(shows(list, {QStringLiteral("I2C"), QStringLiteral("UART"), QStringLiteral("SPI9")}));
}

TEST_F(ProtocolList, ANewScriptShowsAfterTheRescanAndTypedKeysLandInTheFilter)
{
    ProtocolsSupportedListView list(nullptr, script::capability::decoder);
    list.show();
    ASSERT_TRUE(shows(list, {QStringLiteral("I2C"), QStringLiteral("UART"), QStringLiteral("SPI9")}));
    write(QStringLiteral("f_can.js"), decoder_script(QStringLiteral("CAN"), QString()));
    EXPECT_TRUE(shows(list, {QStringLiteral("I2C"), QStringLiteral("UART"), QStringLiteral("SPI9"),
                             QStringLiteral("CAN")}));

    // The key goes to the list widget, not to the filter's edit, and must still arrive there as
    // text. Of the four names only SPI9 contains a 9.
    QTest::keyClick(&list, Qt::Key_9);
    EXPECT_TRUE(test_wait::until_serving_events([&] { return list.filterEdit()->text() == QStringLiteral("9"); }));
    EXPECT_TRUE(shows(list, {QStringLiteral("SPI9")}));

    // Up on the first row and Down on the last change nothing.
    QTest::keyClick(&list, Qt::Key_Up);
    QTest::keyClick(&list, Qt::Key_Down);
    // A single row is left, so it is first and last at once and both keys must leave row 0
    // current.
    EXPECT_EQ(list.treeView()->currentIndex().row(), 0);
}

TEST_F(ProtocolList, TheChosenRowKeepsItsScriptWhenTheLibraryChangesUnderneath)
{
    ProtocolsSupportedListView list(nullptr, script::capability::decoder);
    ASSERT_TRUE(shows(list, {QStringLiteral("I2C"), QStringLiteral("UART"), QStringLiteral("SPI9")}));
    list.treeView()->setCurrentIndex(list.treeView()->model()->index(1, 0));
    const int chosen = list.variant().toInt();
    // Pausing keeps the list's thread from rescanning, so its rows stay as they were while the
    // library gains a script. The pause takes effect on the thread in its own time, hence the wait
    // before writing.
    list.thread()->pause();
    ASSERT_TRUE(test_wait::until_serving_events([&] { return list.thread()->isPaused(); }));
    write(QStringLiteral("a_first.js"), decoder_script(QStringLiteral("First"), QString()));
    // Makes the next check mean something: a_first.js sorts before the others, so the remembered
    // index now names another script in the library, while the list must still resolve it to
    // c_uart.js.
    ASSERT_FALSE(script::library::instance().get_scripts(false)[static_cast<std::size_t>(chosen)]
                     .file_name.endsWith(QStringLiteral("c_uart.js")));
    EXPECT_TRUE(list.scriptPath(chosen).endsWith(QStringLiteral("c_uart.js")));
    list.thread()->resume();
}

} // namespace
