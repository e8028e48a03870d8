// The waveform view as a user meets it in the main window: the colour set,
// the pulse read-out of the status bar, the device memory marks and the
// history of the signal overlay.

#include "demo_capture.h"

#include "features/scripting/decoder/decoder.h"
#include "highlevel/mainwindow/menu/workspace_setting_bubble.h"
#include "highlevel/mainwindow/splitterview/hexview/hexviewarea.h"
#include "highlevel/mainwindow/splitterview/hexview/hexviewwidget.h"
#include "highlevel/mainwindow/splitterview/splitterview.h"
#include "highlevel/workspace/script_manager.h"
#include "highlevel/workspace/workspace_colors.h"
#include "vel_widgets/tabs/vel_tabbar_buttons.h"

#include <QTabBar>
#include <QTabWidget>

#include <memory>

using namespace window_test;

namespace {

// "Use printer friendly colors" of the main menu, as a user ticks it.
void click_printer_colours(MainWindow& w)
{
    WorkspaceSettingBubble& menu = w.tabBar().settingBubble();
    if (!menu.isVisible())
        QTest::mouseClick(w.tabBar().settingsButton(), Qt::LeftButton);
    ASSERT_TRUE(test_wait::until_serving_events([&] { return menu.printerColorsBox().isVisible(); }));
    QTest::mouseClick(&menu.printerColorsBox(), Qt::LeftButton);
    menu.hide();
}

// A pixel of the view's ground: between the rows of channels 0 and 1, right
// of the legend.
QColor ground(MainWindow& w)
{
    WorkspacePainter& view = w.waveformView();
    const QImage image = view.grab().toImage();
    const int y = (view.channel_bottom(0) + view.channel_top(1)) / 2;
    return image.pixelColor(view.legend_width() + 40, y);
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
        auto* ws = new Workspace(serial, nullptr);
        w.tabBar().onAdd(ws);
        ws->get_device()->get_script_manager().add_decoder(QStringLiteral("uart.js"));
        ASSERT_TRUE(run_demo(w, *ws));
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
