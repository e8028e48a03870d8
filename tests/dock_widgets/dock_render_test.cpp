/*
 * Paints dock rows and lists into picture files for a person to look at; the checks only cover
 * window exposure, row counts and saving. Each pass sets a theme, puts free-standing rows into
 * their states by direct calls, moves the pointer from zone to zone and grabs a picture each time.
 * It then fills two lists through the script manager of a new workspace and grabs those.
 */
#include "dock_widgets_fixture.h"

#include "common/picture_file.h"

#include "highlevel/mainwindow/dock/customdockwidget/builderdockitem.h"
#include "highlevel/mainwindow/dock/customdockwidget/decoderdockitem.h"
#include "highlevel/mainwindow/dock/customdockwidget/decoderdocklistwidget.h"
#include "highlevel/mainwindow/dock/customdockwidget/ocibuilderdockitem.h"
#include "highlevel/mainwindow/dock/customdockwidget/ocibuilderdocklistwidget.h"

#include "highlevel/workspace/workspace_ui.h"

#include <QVBoxLayout>

using namespace dock_widgets_test;

namespace {

class DockRender : public fixture
{
protected:
    // The theme number ends the file name, so the second pass does not overwrite the pictures of
    // the first. A failed save is reported with its path but does not stop the remaining pictures.
    static void save(QWidget& widget, const QString& name, int theme)
    {
        // Rows added to a shown list show from the event loop.
        QCoreApplication::processEvents();
        // Applies outstanding layout work, so the grab sees rows at their final places.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const QString file = pictureFile(QStringLiteral("dock_%1_%2.png").arg(name).arg(theme));
        EXPECT_TRUE(widget.grab().save(file)) << file.toStdString();
    }
};

// The three rows idle, hovered, running and stopping, and a list, in the
// light and the dark theme, for a look.
TEST_F(DockRender, RowsAndListsInBothThemes)
{
    for (int theme : {Vel_widgets::Vel_color::light_theme, Vel_widgets::Vel_color::dark_theme}) {
        // Set before any widget is built, so none of them needs a themeChanged call.
        Vel_widgets::Vel_color::instance()->setTheme(theme);
        QWidget column;
        // Six rows of 35 make 210 pixels; with margins and spacing at zero they fill the column
        // exactly.
        column.setGeometry(100, 100, 260, 6 * 35);
        column.setStyleSheet(
            QStringLiteral("background-color: %1;").arg(Vel_widgets::Vel_color::getColor(0).name()));
        auto* layout = new QVBoxLayout(&column);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        // Rows take made-up ids here and have no script behind them, so their states are set by
        // calling their slots.
        auto* idle = new DecoderDockItem(&column, 1, QStringLiteral("I2C  SDA CH1  SCL CH2"));
        auto* hidden = new DecoderDockItem(&column, 2, QStringLiteral("SPI"));
        hidden->visibleChanged(false);
        auto* running = new DecoderDockItem(&column, 3, QStringLiteral("UART  CH3  115200 bauds, 8 data bits"));
        auto* stopping = new BuilderDockItem(&column, 4, QStringLiteral("Clock generator"));
        auto* builder = new BuilderDockItem(&column, 5, QStringLiteral("Counter"));
        auto* pattern = new OCIBuilderDockItem(&column, 6, QStringLiteral("Pattern"));
        for (ScriptDockItem* row : std::initializer_list<ScriptDockItem*>{idle, hidden, running, stopping, builder,
                                                                         pattern})
            layout->addWidget(row);
        column.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&column));
        running->statusChanged(script::status::running);
        stopping->statusChanged(script::status::stopping);
        pattern->statusChanged(script::status::running);
        // Steps the stopping row by hand, so the picture does not depend on timers. The slot is
        // found by its name at run time: the compiler will not notice a rename.
        for (int i = 0; i < 40; ++i)
            QMetaObject::invokeMethod(stopping, "notch_calculation");
        point_at(*running, QPoint(running->width() - 28, 17));
        save(column, QStringLiteral("rows_stop_hovered"), theme);
        point_at(*builder, QPoint(20, 17));
        save(column, QStringLiteral("rows_name_hovered"), theme);
        point_at(*idle, QPoint(idle->width() - 9, 17));
        save(column, QStringLiteral("rows_remove_hovered"), theme);
        point_away(column);

        // A new workspace for each theme; with a shared one the second pass would list four
        // decoders and fail the check for two.
        Workspace* ws = new_workspace();
        DecoderDockListWidget decoders(nullptr);
        decoders.setGeometry(100, 400, 260, 10);
        decoders.initialize(ws);
        for (const char* name : {"First", "Second with a rather long name"})
            scripts(ws).add_decoder(QStringLiteral("quiet.js"))->set_script_instance_name(QString::fromLatin1(name));
        for (const auto& d : scripts(ws).get_decoders()) {
            d->hold_restarts(true);
            ws->get_ui()->add_decoder_entry(static_cast<qint64>(d->get_id()));
        }
        // Brings the names given after the decoders were added into their rows.
        decoders.actualizeList();
        ASSERT_EQ(decoders.rowCount(), 2);
        save(decoders, QStringLiteral("decoder_list"), theme);

        OCIBuilderDockListWidget patterns(nullptr);
        // The 10 is only a start: the list sets its own height to 35 once it has its row.
        patterns.setGeometry(100, 500, 260, 10);
        patterns.initialize(ws);
        scripts(ws).add_oci_builder(QStringLiteral("pg.js"));
        ASSERT_EQ(patterns.rowCount(), 1);
        save(patterns, QStringLiteral("pattern_list"), theme);
    }
}

} // namespace
