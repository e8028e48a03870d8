// The waveform view as a user meets it in the main window: the colour set,
// the pulse read-out of the status bar, the RM5i's port headers, the device
// memory marks and the history of the signal overlay.

#include "dock_helpers.h"
#include "user_actions.h"

#include "features/scripting/decoder/decoder.h"
#include "features/trs/iterator.h"
#include "global/textformat/textformat.h"
#include "highlevel/mainwindow/devicepopups/rm5x_input_widget.h"
#include "highlevel/mainwindow/signalarea/channel_header.h"
#include "highlevel/mainwindow/splitterview/hexview/hexviewarea.h"
#include "highlevel/mainwindow/splitterview/hexview/hexviewwidget.h"
#include "highlevel/mainwindow/splitterview/splitterview.h"
#include "highlevel/mainwindow/statusbar/mainwindow_statusbar.h"
#include "highlevel/workspace/overlay_manager.h"
#include "highlevel/workspace/script_manager.h"
#include "highlevel/workspace/workspace_colors.h"
#include "highlevel/workspace/workspace_ui.h"
#include "hw/kt/kt_config.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_toggleswitch.h"
#include "vel_widgets/tabs/vel_tabbar_buttons.h"

#include <QLabel>
#include <QMouseEvent>
#include <QTabBar>
#include <QTabWidget>

#include <memory>
#include <string>

using namespace window_test;

namespace {

// A pixel of the view's ground: between the rows of channels 0 and 1, right
// of the legend.
QColor ground(MainWindow& w)
{
    WorkspacePainter& view = w.waveformView();
    const QImage image = view.grab().toImage();
    const int y = (view.channel_bottom(0) + view.channel_top(1)) / 2;
    return image.pixelColor(view.legend_width() + 40, y);
}

void settle(WorkspacePainter& view)
{
    ASSERT_TRUE(test_wait::until_serving_events([&] { return !view.geometry().animating(); }));
    view.repaint();
}

// What the read-out starts with over a sample of a channel: the level and
// the width of the segment holding it, read from the store one transition
// at a time; empty where no transition inside the data ends the segment.
QString pulse_width_text(Workspace& ws, quint64 channel, qint64 sample)
{
    trs::manager& store = ws.get_device()->get_trs_manager();
    const qint64 available = store.get_available_samples();
    if (sample < 0 || sample >= available)
        return QString();
    trs::iterator cursor = store.get_iterator(channel);
    cursor.reset(sample, 10.0, 0);
    const trs::tr at = cursor.previous();
    const trs::tr end = cursor.next();
    if (at.level > 1 || end.sample <= at.sample || end.sample > available)
        return QString();
    return (at.level == 1 ? QStringLiteral("T<SUB>H</SUB> = ") : QStringLiteral("T<SUB>L</SUB> = ")) +
           TextFormat::formatValue(static_cast<double>(end.sample - at.sample) * store.get_sampling_period(),
                                   -1);
}

bool reads(const QString& hint, const QString& expected)
{
    return expected.isEmpty() ? hint.isEmpty() : hint == expected || hint.startsWith(expected + " | ");
}

// A stroke drawn with the mouse over channel 0 from a third to a half of
// the trace area, high (near the row's top).
void draw_stroke(WorkspacePainter& view)
{
    const int y = view.channel_top(0) + 2;
    const QPoint from(view.legend_width() + view.geometry().trace_width() / 3, y);
    const QPoint to(view.legend_width() + view.geometry().trace_width() / 2, y);
    point_at(view, from);
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, from);
    // The moves of a drag carry the held button.
    for (int x = from.x(); x <= to.x(); x += 10) {
        QMouseEvent move(QEvent::MouseMove, QPointF(x, y), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &move);
    }
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, to);
}

} // namespace

TEST_F(WindowTest, PrinterFriendlyColoursRepaintTheViewsAtOnce)
{
    MainWindow& w = window();
    // The shared settings keep the standard colours for the other tests.
    const std::shared_ptr<void> standard(nullptr,
                                         [](void*) { settings().setEnablePrinterFriendlyColors(false); });
    for (const QString& serial : {rm5_demo, kt4_demo}) {
        SCOPED_TRACE(serial.toStdString());
        Workspace* ws = captured_demo(w, serial, QStringLiteral("uart.js"));
        ASSERT_NE(ws, nullptr);
        const int type = static_cast<int>(ws->get_device()->get_type());
        const auto channel_colour = [&](int set) { return settings().getColor(0, type, set); };
        ASSERT_FALSE(settings().getZelvaroSet().enable_printer_friendly_colors);
        EXPECT_EQ(ground(w), QColor(0, 0, 0));

        ASSERT_NO_FATAL_FAILURE(click_printer_colours(w));
        EXPECT_TRUE(settings().getZelvaroSet().enable_printer_friendly_colors);
        EXPECT_EQ(ground(w), QColor(255, 255, 255));
        EXPECT_EQ(ground(w), settings().getBackgroundColor(type, 1));
        // The hex view and the decoders take the channel colours of the set.
        EXPECT_EQ(w.decodedDataView().hexPage()->area()->channelColors().value(0), channel_colour(1));
        script::decoder* decoder = ws->get_device()->get_script_manager().get_decoders().at(0).get();
        EXPECT_EQ(decoder->get_channel_color(0), channel_colour(1).name());

        // Another tab and back: still the printer's set.
        w.tabBar().onAdd(new Workspace(rm3_demo, nullptr));
        QTabBar* tabs = w.tabBar().tabWidget()->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(0).center());
        ASSERT_EQ(w.tabBar().getCurrentWorkspace(), ws);
        ASSERT_TRUE(w.tabBar().closeTabWithoutQuestion(1));
        EXPECT_EQ(ground(w), QColor(255, 255, 255));

        ASSERT_NO_FATAL_FAILURE(click_printer_colours(w));
        EXPECT_FALSE(settings().getZelvaroSet().enable_printer_friendly_colors);
        EXPECT_EQ(ground(w), QColor(0, 0, 0));
        EXPECT_EQ(decoder->get_channel_color(0), channel_colour(0).name());
        ASSERT_TRUE(w.tabBar().closeTabWithoutQuestion(0));
    }
}

// Over the pulses of a demo capture, fitted and then zoomed in with the
// keyboard while the pointer rests: the status bar gives the width of the
// pulse under the pointer (the figure the trace's dimension line shows on
// it) and the time at the pointer.
TEST_F(WindowTest, PulseReadOutAndPointerTimeFollowThePointerAndTheZoom)
{
    MainWindow& w = window();
    WorkspacePainter& view = w.waveformView();
    const StatusBar_item_cursorinfo& readout = w.mainStatusBar().cursorItem();
    for (const QString& serial : {rm5_demo, kt4_demo}) {
        SCOPED_TRACE(serial.toStdString());
        Workspace* ws = captured_demo(w, serial);
        ASSERT_NE(ws, nullptr);
        view.onFitToScreen();
        ASSERT_NO_FATAL_FAILURE(settle(view));
        int described = 0;
        for (const quint64 channel : {0u, 1u}) {
            const int y = (view.channel_top(channel) + view.channel_bottom(channel)) / 2;
            for (int x = view.legend_width() + 5; x < view.width() - 30; x += 23) {
                point_at(view, QPoint(x, y));
                const QString expected = pulse_width_text(*ws, channel, view.x_to_sample(x));
                EXPECT_TRUE(reads(readout.hint(), expected))
                    << "channel " << channel << " x " << x << ": " << readout.hint().toStdString() << " for "
                    << expected.toStdString();
                described += expected.isEmpty() ? 0 : 1;
            }
        }
        EXPECT_GT(described, 0);

        // Zoomed in around a resting pointer.
        const QPoint at(view.legend_width() + view.geometry().trace_width() / 3,
                        (view.channel_top(0) + view.channel_bottom(0)) / 2);
        point_at(view, at);
        const QString before = readout.time();
        ASSERT_TRUE(activate(w));
        for (int i = 0; i < 4; ++i) {
            QTest::keySequence(&w, QKeySequence(Qt::CTRL | Qt::Key_Plus));
            ASSERT_NO_FATAL_FAILURE(settle(view));
        }
        const qint64 sample = view.x_to_sample(at.x());
        EXPECT_EQ(readout.time(),
                  TextFormat::formatSamplesTime(
                      sample, ws->get_device()->get_trs_manager().get_sampling_period(), 'f', -1));
        EXPECT_NE(readout.time(), before);
        EXPECT_TRUE(reads(readout.hint(), pulse_width_text(*ws, 0, sample))) << readout.hint().toStdString();
        ASSERT_TRUE(w.tabBar().closeTabWithoutQuestion(0));
    }
}

// The read-out over the pulses of a demo capture: the high and low times,
// then the frequency and the duty cycle of the period, each part taken while
// the line the label shows still fits the cursor item (the markup of the
// subscripts takes no room on screen). Checked at the window's first width
// and at a width just above the widest whole line seen there, so that whole
// lines show; what fits is judged by a label like the read-out's, not by
// pixel counts of a font.
TEST_F(WindowTest, PulseReadOutShowsEveryPartThatFits)
{
    MainWindow& w = window();
    WorkspacePainter& view = w.waveformView();
    const StatusBar_item_cursorinfo& readout = w.mainStatusBar().cursorItem();
    WorkspacePainter::cursor_txt record;
    const QMetaObject::Connection heard = QObject::connect(
        &view, &WorkspacePainter::cursorHint, [&](const WorkspacePainter::cursor_txt& r) { record = r; });
    const std::shared_ptr<void> restore(nullptr, [&](void*) {
        QObject::disconnect(heard);
        w.resize(firstStart().size);
    });
    // The width the label gives a line.
    QLabel probe;
    probe.setFont(readout.hintLine().font());
    probe.setTextFormat(Qt::RichText);
    const auto shown_width = [&](const QString& line) {
        probe.setText(line);
        return probe.sizeHint().width();
    };
    const auto resize_to = [&](int width) {
        w.resize(width, firstStart().size.height());
        return test_wait::until_serving_events([&] { return w.mainStatusBar().width() == width; });
    };

    for (const QString& serial : {kt4_demo, rm5_demo}) {
        SCOPED_TRACE(serial.toStdString());
        ASSERT_TRUE(resize_to(firstStart().size.width()));
        Workspace* ws = captured_demo(w, serial);
        ASSERT_NE(ws, nullptr);
        int widest_whole = 0;
        QString widest_line;
        // Rests on both channels' pulses; returns how many whole periods
        // fitted the item and showed.
        const auto rest_on_pulses = [&] {
            view.onFitToScreen();
            settle(view);
            int whole_shown = 0;
            for (const quint64 channel : {0u, 1u}) {
                const int y = (view.channel_top(channel) + view.channel_bottom(channel)) / 2;
                for (int x = view.legend_width() + 5; x < view.width() - 30; x += 13) {
                    point_at(view, QPoint(x, y));
                    const QString hint = readout.hint();
                    const int room = readout.width() - 1;
                    EXPECT_LE(shown_width(hint), room) << hint.toStdString();
                    if (record.t_high.isEmpty() || record.t_low.isEmpty() || record.frequency.isEmpty())
                        continue;
                    const QString primary = record.high_first ? record.t_high : record.t_low;
                    const QString secondary = record.high_first ? record.t_low : record.t_high;
                    const QString two = primary + QStringLiteral(" | ") + secondary;
                    const QString three = two + QStringLiteral(" | ") + record.frequency;
                    const QString whole = three + QStringLiteral(" | ") + record.duty;
                    const QString expected = shown_width(whole) <= room   ? whole
                                             : shown_width(three) <= room ? three
                                             : shown_width(two) <= room   ? two
                                                                          : primary;
                    EXPECT_EQ(hint.toStdString(), expected.toStdString()) << "x " << x << ", room " << room;
                    whole_shown += hint == whole ? 1 : 0;
                    if (shown_width(whole) > widest_whole) {
                        widest_whole = shown_width(whole);
                        widest_line = whole;
                    }
                }
            }
            return whole_shown;
        };
        rest_on_pulses();
        ASSERT_FALSE(widest_line.isEmpty()) << "no period described";

        // Just wide enough for the widest whole line.
        const int device_width = w.mainStatusBar().deviceItem().width();
        ASSERT_TRUE(resize_to(std::max(firstStart().size.width(), device_width + 3 * (widest_whole + 4))));
        EXPECT_GT(rest_on_pulses(), 0) << widest_line.toStdString();

        WorkspacePainter::cursor_txt shown;
        shown.text = widest_line;
        w.mainStatusBar().setHint(shown);
        keep_window_pictures(w, QStringLiteral("status_bar_pulse_%1").arg(serial.left(7)), &w.mainStatusBar());
        ASSERT_TRUE(w.tabBar().closeTabWithoutQuestion(0));
    }
}

// The RM5i's port switches of "Configure inputs", one at a time, applied and
// captured: the channel of the switch's row is named after its port and its
// legend header names the same port; the other channels keep their number
// and the logic level of their group.
TEST_F(WindowTest, Rm5iPortSwitchesNameAndHeadTheSameChannel)
{
    struct row
    {
        int channel; // also the popup's row, "CH 1" being row 0
        const char* name;
        const char* header;
    };
    const row rows[] = {
        {0, "CAN", "CAN"},           {1, "RS485 1", "RS485-1"},   {2, "RS485 2", "RS485-2"},
        {3, "RS232 Rx1", "RS252-1"}, {4, "RS232 Rx2", "RS252-2"}, {5, "LIN", "LIN"},
    };
    MainWindow& w = window();
    WorkspacePainter& view = w.waveformView();
    Workspace* ws = captured_demo(w, rm5i_demo);
    ASSERT_NE(ws, nullptr);
    Vel_widgets::Vel_toolbox* device = shown_section(w, QStringLiteral("Device"));
    ASSERT_NE(device, nullptr);
    if (!device->isChecked())
        QTest::mouseClick(device->header(), Qt::LeftButton);
    QAbstractButton* configure = nullptr;
    ASSERT_TRUE(test_wait::until_serving_events([&] {
        configure = tools_control<QAbstractButton>(w, QStringLiteral("Configure inputs"));
        return configure != nullptr && configure->isVisible() && !device->isAnimating();
    }));
    Workspace_UI* ui = ws->get_ui();
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        QTest::mouseClick(configure, Qt::LeftButton);
        Rm5xInputWidget* popup = nullptr;
        ASSERT_TRUE(test_wait::until_serving_events([&] {
            popup = w.findChild<Rm5xInputWidget*>();
            return popup != nullptr && popup->isVisible();
        }));
        for (int each = 0; each < 6; ++each) {
            if (popup->portSwitch(each)->isChecked() != (each == r.channel))
                QTest::mouseClick(popup->portSwitch(each), Qt::LeftButton);
        }
        QTest::mouseClick(popup->applyButton(), Qt::LeftButton);
        ASSERT_TRUE(test_wait::until_serving_events([&] { return !popup->isVisible(); }));
        ASSERT_TRUE(run_demo(w, *ws));
        view.repaint();
        for (quint64 channel = 0; channel < 6; ++channel) {
            const bool port = static_cast<int>(channel) == r.channel;
            const QString number = QString::number(channel + 1);
            EXPECT_EQ(ui->get_default_ch_name(channel).toStdString(),
                      port ? r.name : ("CH " + number).toStdString());
            EXPECT_EQ(view.centredHeader(channel).left.toStdString(), port ? r.header : "3.3 V") << channel;
        }
        if (r.channel == 4)
            keep_window_pictures(w, QStringLiteral("rm5i_legend_rs232_rx2"), &view);
    }
    ws->set_modified(false);
}

// A KT4 whose first channel drives its pin: the device memory marks lie
// under that channel's trace, as its legend marks it an output, and under
// no input channel.
TEST_F(WindowTest, DeviceMemoryMarksLieOnTheOutputChannelsOnly)
{
    MainWindow& w = window();
    WorkspacePainter& view = w.waveformView();
    Workspace* ws = captured_demo(w, kt4_demo);
    ASSERT_NE(ws, nullptr);
    kt::config config = ws->get_device()->get_kt_config();
    config.probe_mode = {1, 0, 0, 0};
    config.cap_depth = ws->get_device()->get_trs_manager().get_available_samples() / 2;
    config.gen_depth = 0;
    ws->get_device()->set_kt_config(config);
    view.onFitToScreen();
    ASSERT_NO_FATAL_FAILURE(settle(view));
    const QImage image = view.grab().toImage();
    const int x = view.legend_width() + 20;
    for (const quint64 channel : {0u, 1u, 2u, 3u}) {
        const bool green = image.pixelColor(x, view.channel_bottom(channel) - 3) == QColor(163, 217, 119);
        EXPECT_EQ(green, channel == 0) << "capture bar under channel " << channel;
    }
}

// Drawing an overlay, discarding it and drawing again: the second edition
// offers nothing to undo from the first, and undoes its own strokes; on
// each family the overlay serves.
struct overlay_family
{
    const char* serial;
    const char* name;
};

class OverlayEditions : public WindowTest, public ::testing::WithParamInterface<overlay_family>
{
};

TEST_P(OverlayEditions, ANewOverlayEditionStartsWithoutUndo)
{
    MainWindow& w = window();
    WorkspacePainter& view = w.waveformView();
    Workspace* ws = captured_demo(w, QString::fromLatin1(GetParam().serial));
    ASSERT_NE(ws, nullptr);
    Overlay_manager& overlay = ws->get_device()->get_trs_editor();
    const auto drawn = [&] {
        std::size_t entries = 0;
        for (const auto& editor : overlay.get_editors())
            entries += editor->size();
        return entries;
    };

    ASSERT_TRUE(click_section(w, QStringLiteral("Signal overlay")));
    ASSERT_TRUE(test_wait::until_serving_events([&] { return overlay.is_enabled(); }));
    QAbstractButton* draw = tools_control<QAbstractButton>(w, QStringLiteral("Draw overlay"));
    ASSERT_NE(draw, nullptr);
    QTest::mouseClick(draw, Qt::LeftButton);
    ASSERT_EQ(overlay.get_tool(), Overlay_manager::tool_edit);
    ASSERT_NO_FATAL_FAILURE(draw_stroke(view));
    ASSERT_GT(drawn(), 0u);
    QAbstractButton* undo = tools_control<QAbstractButton>(w, QStringLiteral("Undo"));
    ASSERT_NE(undo, nullptr);
    EXPECT_TRUE(undo->isEnabled());

    QAbstractButton* discard = tools_control<QAbstractButton>(w, QStringLiteral("Discard overlay"));
    ASSERT_NE(discard, nullptr);
    QTest::mouseClick(discard, Qt::LeftButton);
    ASSERT_FALSE(overlay.is_enabled());

    // The second edition.
    ASSERT_TRUE(click_section(w, QStringLiteral("Signal overlay")));
    ASSERT_TRUE(test_wait::until_serving_events([&] { return overlay.is_enabled(); }));
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_FALSE(overlay.can_undo());
    ASSERT_TRUE(activate(w));
    QTest::keySequence(&w, QKeySequence(Qt::CTRL | Qt::Key_Z));
    EXPECT_EQ(drawn(), 0u);
    EXPECT_FALSE(overlay.can_redo()) << "nothing was undone";

    QTest::mouseClick(draw, Qt::LeftButton);
    ASSERT_EQ(overlay.get_tool(), Overlay_manager::tool_edit);
    ASSERT_NO_FATAL_FAILURE(draw_stroke(view));
    ASSERT_GT(drawn(), 0u);
    EXPECT_TRUE(undo->isEnabled());
    QTest::keySequence(&w, QKeySequence(Qt::CTRL | Qt::Key_Z));
    EXPECT_EQ(drawn(), 0u);
    EXPECT_FALSE(undo->isEnabled());
    QTest::mouseClick(discard, Qt::LeftButton);
}

INSTANTIATE_TEST_SUITE_P(
    Families, OverlayEditions,
    ::testing::Values(overlay_family{"6403124-DEMO", "Kt4"}, overlay_family{"6404610-DEMO", "Rm3"},
                      overlay_family{"6404611-DEMO", "Rm3i"}, overlay_family{"6405733-DEMO", "Vt7h"}),
    [](const ::testing::TestParamInfo<overlay_family>& info) { return std::string(info.param.name); });
