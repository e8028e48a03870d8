// The texts the waveform view writes straight on its ground, as a user meets
// them: the note of a capture stopped before it kept anything, and the
// status screen of a busy device (its progress figure and the device's
// message). Each stands out from the ground of the colours in use, the
// printer-friendly ones included, in both themes.

#include "dock_helpers.h"
#include "user_actions.h"

#include "common/picture_file.h"
#include "common/script_gate.h"
#include "common/text_ink.h"
#include "highlevel/mainwindow/signalarea/workspace_painter.h"
#include "highlevel/workspace/script_manager.h"
#include "highlevel/workspace/workspace_device.h"
#include "hw/status.h"
#include "vel_widgets/theme/vel_color.h"

#include <QImage>
#include <QTest>

#include <cstdlib>
#include <functional>
#include <memory>

using namespace window_test;
using Vel_widgets::Vel_color;

namespace {

// Antialiasing leaves the strongest pixel of a glyph a few levels short of
// the text's colour.
constexpr int antialiasing_levels = 6;

// How far the theme's text stands out from the theme's own background, in
// grey levels.
int theme_contrast()
{
    return std::abs(qGray(Vel_color::getColor(Vel_color::Role::Text).rgb()) -
                    qGray(Vel_color::getColor(Vel_color::Role::Background).rgb()));
}

// How far the text of an area stands out from the ground behind it.
int text_contrast(const QImage& image, const QRect& area, const QColor& ground)
{
    return std::abs(qGray(text_ink::strongest(image, area, ground).rgb()) - qGray(ground.rgb()));
}

// The view as painted, without its children (the status screen's spinner
// turns over the figure).
QImage painted(WorkspacePainter& view)
{
    QImage image(view.size(), QImage::Format_RGB32);
    view.render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    return image;
}

class StatusScreenTest : public WindowTest
{
protected:
    void TearDown() override
    {
        Vel_color::instance()->setTheme(first_theme_);
        settings().setEnablePrinterFriendlyColors(false);
        WindowTest::TearDown();
    }

    // Runs the check in each look: the standard colours, then the
    // printer-friendly ones ticked in the main menu, each in both themes.
    void in_every_look(MainWindow& w, const std::function<void(const QString& look)>& check)
    {
        for (const bool printer : {false, true}) {
            if (settings().getZelvaroSet().enable_printer_friendly_colors != printer) {
                ASSERT_NO_FATAL_FAILURE(click_printer_colours(w));
            }
            ASSERT_EQ(settings().getZelvaroSet().enable_printer_friendly_colors, printer);
            for (const int theme : {Vel_color::light_theme, Vel_color::dark_theme}) {
                Vel_color::instance()->setTheme(theme);
                const QString look = QStringLiteral("%1_%2").arg(
                    theme == Vel_color::dark_theme ? QStringLiteral("dark") : QStringLiteral("light"),
                    printer ? QStringLiteral("printer") : QStringLiteral("standard"));
                SCOPED_TRACE(look.toStdString());
                check(look);
            }
        }
    }

private:
    const int first_theme_ = Vel_color::instance()->getTheme();
};

// An RM3 demo started and stopped at once keeps nothing, and the trace area
// says so; then the device reports each of its busy states, and the status
// screen shows the progress figure and the device's message instead of the
// waveforms.
TEST_F(StatusScreenTest, MessagesStandOutFromTheGroundOfEveryThemeAndColourSet)
{
    MainWindow& w = window();
    WorkspacePainter& view = w.waveformView();
    script_gate gate;
    ASSERT_TRUE(gate.valid());
    ASSERT_TRUE(gate.write_held_demo_decoder(settings().userScriptFolder()));
    auto* ws = new Workspace(rm3_demo, nullptr);
    Workspace_device& device = *ws->get_device();
    // Its demo signals are held at the gate: the Stop comes before any.
    device.get_script_manager().add_decoder(QStringLiteral("held.js"));
    w.tabBar().onAdd(ws);
    ButtonStartStop* button = start_button(w);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(test_wait::until_serving_events([&] { return button->isEnabled() && !button->isChecked(); }));
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(test_wait::until_serving_events([&] { return gate.reached() && button->isChecked(); }));
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(gate.open());
    ASSERT_TRUE(test_wait::until_serving_events([&] { return !device.has_running_job(); }));
    ASSERT_EQ(view.stopped_note(), QStringLiteral("Capture stopped: nothing was kept"));

    const int type = static_cast<int>(device.get_type());
    // The ground of the palette in use.
    const auto palette_ground = [&] {
        return settings().getBackgroundColor(
            type, settings().getZelvaroSet().enable_printer_friendly_colors ? 1 : 0);
    };
    in_every_look(w, [&](const QString& look) {
        const QImage image = view.grab().toImage();
        image.save(pictureFile(QStringLiteral("stopped_note_%1.png").arg(look)));
        // The note is centred in the rows' area, over the rows' bands, on a
        // patch of the palette's ground; this strip lies inside its line.
        const QRect rows(QPoint(view.legend_width(), 50),
                         QPoint(view.width(), view.height() - view.rows().bottom_height));
        const QRect line(rows.center().x() - 110, rows.center().y() - 9, 220, 18);
        const QColor ground = text_ink::ground(image, line);
        EXPECT_EQ(ground, palette_ground());
        EXPECT_GE(text_contrast(image, line, ground), theme_contrast() - antialiasing_levels);
    });

    for (const hw::state_t state :
         {hw::state_t::preparing, hw::state_t::waiting_trigger, hw::state_t::triggered,
          hw::state_t::downloading, hw::state_t::uploading, hw::state_t::aborting,
          hw::state_t::updating_firmware, hw::state_t::unknown_error}) {
        const QString message =
            QString::fromLatin1(hw::default_status_text(static_cast<std::uint8_t>(state)));
        SCOPED_TRACE(message.toStdString());
        device.get_hw_status().set(state);
        in_every_look(w, [&](const QString& look) {
            const QImage image = painted(view);
            if (state == hw::state_t::waiting_trigger)
                view.grab().save(pictureFile(QStringLiteral("status_screen_%1.png").arg(look)));
            // The status screen's ground is the palette's.
            const QColor ground = palette_ground();
            ASSERT_EQ(image.pixelColor(2, 2), ground);
            const QPoint centre = QRect(QPoint(), view.size()).center();
            const QRect figure(centre - QPoint(100, 100), centre + QPoint(100, 100));
            const QRect text(QPoint(0, centre.y() + 100), QPoint(view.width() - 1, view.height() - 1));
            EXPECT_GE(text_contrast(image, figure, ground), theme_contrast() - antialiasing_levels);
            EXPECT_GE(text_contrast(image, text, ground), theme_contrast() - antialiasing_levels);
        });
    }
    device.get_hw_status().set(hw::state_t::idle);
    ws->set_modified(false);
    ASSERT_TRUE(w.tabBar().closeTabWithoutQuestion(0));
}

} // namespace
