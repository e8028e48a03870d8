/*
 * Renders the side panel to picture files, once per theme, for a person to look at. Each pass
 * fills a workspace's hex, packet and raw stores, waits until the models show the rows, binds the
 * panel to the workspace and grabs each page and settings bubble. A second workspace without a
 * decoder gives the last picture. The test checks that the rows arrive, the window shows and the
 * files are saved, but not what the pictures contain.
 */
#include "panel_fixture.h"

#include "common/picture_file.h"

#include "highlevel/mainwindow/splitterview/hexview/hexviewarea.h"
#include "highlevel/mainwindow/splitterview/hexview/hexviewsettingbubble.h"
#include "highlevel/mainwindow/splitterview/hexview/hexviewwidget.h"
#include "highlevel/mainwindow/splitterview/packetviewsettingbubble.h"
#include "highlevel/mainwindow/splitterview/packetviewwidget.h"
#include "highlevel/mainwindow/splitterview/splitterview.h"

#include <QSplitter>
#include <QTest>

using namespace panel_test;

namespace {

class Render : public fixture
{
protected:
    // The theme number is part of the file name, so the second pass does not overwrite the
    // pictures of the first. A failed save is reported with its path and the remaining pictures
    // are still made.
    static void save(QWidget& widget, const QString& name, int theme)
    {
        const QString file = pictureFile(QStringLiteral("panel_%1_%2.png").arg(name).arg(theme));
        EXPECT_TRUE(widget.grab().save(file)) << file.toStdString();
    }
};

// Every page of the panel and both bubbles, in the light and the dark theme,
// for a look.
TEST_F(Render, PagesAndBubblesInBothThemes)
{
    for (int theme : {Vel_widgets::Vel_color::light_theme, Vel_widgets::Vel_color::dark_theme}) {
        // The theme is global, so it is set before the widgets of this pass are built; the
        // fixture's TearDown puts the light one back.
        Vel_widgets::Vel_color::instance()->setTheme(theme);
        Workspace ws(kt4_demo, nullptr);
        Workspace bare(kt4_demo, nullptr);
        add_decoder(ws);
        Workspace_device* device = ws.get_device();
        // 27 characters, the last two of them control characters, repeated over the 300 bytes.
        const QString text = QStringLiteral("Hello from the hex view! \x01\x02");
        for (int i = 0; i < 300; ++i) {
            const ushort c = text.at(i % text.size()).unicode();
            device->get_hex_storage().append(test_source, static_cast<quint8>(c), i % 4, 10 * i, 10 * i + 9);
        }
        for (int i = 0; i < 12; ++i) {
            device->get_packet_storage().append(
                test_source, true, i % 4, 100 * i, 100 * i + 90, QStringLiteral("Frame %1").arg(i),
                QStringLiteral("0x%1").arg(i, 2, 16), QColor(0x30, 0x70, 0xA0), QColor(0xFF, 0xC1, 0x39));
            device->get_packet_storage().append(test_source, false, i % 4, 100 * i, 100 * i + 90,
                                                QStringLiteral("Data"), QStringLiteral("'%1'").arg(i),
                                                Qt::white, Qt::white);
            device->get_raw_storage().append(test_source, i % 4, 100 * i, 100 * i + 90,
                                             QStringLiteral("Raw item %1: 0x%2").arg(i).arg(i, 2, 16));
        }
        WaveformsSet view = ws.get_ui()->get_waveforms_set();
        view.view_value_1 = -200;
        view.view_value_3 = 600;
        view.view_scale = 1.0;
        ws.get_ui()->set_waveforms_set(view);
        // The rows reach the models while events are served, so a grab made before these waits
        // could show empty tables.
        ASSERT_TRUE(rows_reach(ws.get_views()->get_hex_model(), 300));
        ASSERT_TRUE(rows_reach(ws.get_views()->get_raw_model(), 12));
        ASSERT_TRUE(rows_reach(ws.get_views()->get_packet_model(), 12));

        QWidget window;
        window.resize(1000, 520);
        // Declared after its parent window, so it is destroyed first and the window does not
        // delete it a second time.
        QSplitter splitter(Qt::Horizontal, &window);
        auto* left = new QWidget(&splitter);
        left->setStyleSheet(QStringLiteral("background-color: #888888;"));
        splitter.addWidget(left);
        auto* panel = new SplitterView(&splitter, &splitter);
        splitter.addWidget(panel);
        splitter.setGeometry(0, 0, 1000, 520);
        panel->themeChanged();
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        panel->workspaceChanged(nullptr, &ws);

        set_page(ws, ws_splitter_page_t::packet);
        panel->onPacketViewExpandAll();
        QCoreApplication::processEvents();
        save(*panel, QStringLiteral("packet"), theme);
        set_page(ws, ws_splitter_page_t::hex);
        // The quotes mark ASCII text, as opposed to hex digits. The word first occurs at byte 15
        // of the data.
        panel->setHeaderText(QStringLiteral("\"hex\""));
        save(*panel, QStringLiteral("hex"), theme);
        set_page(ws, ws_splitter_page_t::raw);
        save(*panel, QStringLiteral("raw"), theme);

        set_page(ws, ws_splitter_page_t::hex);
        panel->hexBubble()->show();
        save(*panel->hexBubble(), QStringLiteral("hexbubble"), theme);
        panel->hexBubble()->hide();
        set_page(ws, ws_splitter_page_t::packet);
        panel->packetBubble()->show();
        save(*panel->packetBubble(), QStringLiteral("packetbubble"), theme);
        panel->packetBubble()->hide();

        panel->workspaceChanged(&ws, &bare);
        set_page(bare, ws_splitter_page_t::raw);
        save(*panel, QStringLiteral("nodecoder"), theme);
        // Unbinds the panel while both workspaces still exist.
        panel->workspaceChanged(&bare, nullptr);
    }
}

} // namespace
