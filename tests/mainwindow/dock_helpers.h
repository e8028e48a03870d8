#pragma once

// What the window tests do with the dock as a user, beside user_actions.h:
// a demo tab with triggers set, every section opened with a click on its
// header, and the markers a user placed.

#include "user_actions.h"

#include "common/wait_serving_events.h"
#include "features/annotations/manager.h"
#include "features/annotations/marker.h"
#include "features/annotations/markers.h"
#include "features/trs/manager.h"
#include "features/varnet/vnt_mode.h"
#include "global/workspace_settings/trigger_set.h"
#include "highlevel/mainwindow/dock/button_start_stop.h"
#include "highlevel/mainwindow/mainwindow.h"
#include "highlevel/mainwindow/splitterview/csvexport/export_to_csv_widget.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_status.h"
#include "vel_widgets/sections/vel_toolbox.h"
#include "vel_widgets/sections/vel_toolbox_button.h"
#include "vel_widgets/tabs/vel_tab.h"
#include "vel_widgets/tabs/vel_tab_item.h"
#include "vel_widgets/theme/vel_color.h"

#include <QCoreApplication>
#include <QScrollArea>
#include <QTest>

namespace window_test {

// A demo workspace in a new tab, with an edge on each trigger slot: the
// trigger summaries show their longest lines.
inline Workspace* open_demo(MainWindow& window, const QString& serial)
{
    auto* ws = new Workspace(serial, nullptr);
    TriggerSet a;
    a.mode = static_cast<quint8>(vnt::mode_t::edge_rising);
    a.channel = 2;
    TriggerSet b = a;
    b.mode = static_cast<quint8>(vnt::mode_t::edge_falling);
    b.channel = 0;
    ws->get_device()->set_trigger_set(a, 0);
    ws->get_device()->set_trigger_set(b, 1);
    window.tabBar().onAdd(ws);
    return ws;
}

// No section of the page is opening or closing.
inline bool sections_settled(DockPageTools& page)
{
    for (auto* box : page.findChildren<Vel_widgets::Vel_toolbox*>()) {
        if (box->isAnimating())
            return false;
    }
    return true;
}

// Opens each shown, usable, closed section with a click on its header, but
// "Signal overlay": opening it starts the overlay editing, which greys the
// family's sections. Returns once the page is laid out as they leave it: a
// click aimed before would land where a control was.
inline bool open_sections(DockPageTools& page)
{
    for (auto* box : page.findChildren<Vel_widgets::Vel_toolbox*>()) {
        if (box->isVisible() && box->isEnabled() && !box->isChecked() &&
            box->header()->text() != QStringLiteral("Signal overlay"))
            QTest::mouseClick(box->header(), Qt::LeftButton);
    }
    return test_wait::until_serving_events([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        return sections_settled(page);
    });
}

// The pages of the open "Export as CSV" popup, in their tabs' order.
enum class csv_page { channels = 0, raw_data = 1, packets = 2 };

// Shows that page of the open "Export as CSV" popup with a click on its tab.
// The popup serves every workspace and keeps the page chosen last, so a
// test that exports starts by choosing its page, as a user would.
inline bool show_csv_page(ExportToCsvWidget& popup, csv_page page)
{
    const std::shared_ptr<Vel_widgets::Vel_tab_item> item = popup.tab()->getItem(static_cast<int>(page)).lock();
    if (item == nullptr)
        return false;
    QTest::mouseClick(item.get(), Qt::LeftButton);
    return popup.tab()->getCurrentItem() == static_cast<int>(page);
}

// A picture of the window, or of a part of it, in each theme, into
// ZELVARO_RENDER_DIR when it is set.
inline void keep_window_pictures(MainWindow& w, const QString& name, QWidget* part = nullptr)
{
    const QByteArray out = qgetenv("ZELVARO_RENDER_DIR");
    if (out.isEmpty())
        return;
    Vel_widgets::Vel_color* colours = Vel_widgets::Vel_color::instance();
    const int first = colours->getTheme();
    for (const int theme : {first, 1 - first}) {
        colours->setTheme(theme);
        test_wait::until_serving_events([&] { return sections_settled(w.toolsPage()); });
        const QString suffix =
            theme == Vel_widgets::Vel_color::light_theme ? QStringLiteral("light") : QStringLiteral("dark");
        (part != nullptr ? static_cast<QWidget&>(*part) : w)
            .grab()
            .save(QString::fromLocal8Bit(out) + QStringLiteral("/%1_%2.png").arg(name, suffix));
    }
    colours->setTheme(first);
}

// The markers a user placed (not the trigger's or the log's).
inline std::uint32_t ordinary_markers(Workspace& ws)
{
    annotations::markers& list = ws.get_device()->get_annotations().get_markers();
    std::uint32_t count = 0;
    for (std::size_t i = 0; i < list.count(); ++i)
        count += list.at(static_cast<std::uint32_t>(i)).type == annotations::marker_ordinary ? 1 : 0;
    return count;
}

// Scrolls the dock's column, as a user does, until the control shows.
inline void bring_into_view(QWidget& control)
{
    for (QWidget* w = control.parentWidget(); w != nullptr; w = w->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(w)) {
            area->ensureWidgetVisible(&control, 0, 0);
            return;
        }
    }
}

// Waits until the control stays where it is: what changed before (a theme,
// a section opening or closing, a list built again) has been laid out.
// Pending layouts are done while a click is delivered, and a click aimed
// before them lands where the control was.
inline bool settle_in_place(QWidget& control)
{
    auto* window = qobject_cast<MainWindow*>(control.window());
    QPoint previous(-1, -1);
    return test_wait::until_serving_events([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const QPoint now = control.mapTo(control.window(), QPoint());
        const bool stayed = now == previous;
        previous = now;
        return stayed && (window == nullptr || window_test::sections_settled(window->toolsPage()));
    });
}

// Scrolls the control into view once it stays where it is, and waits until
// it stays there again: a click aimed then lands on it.
inline void bring_into_view_in_place(QWidget& control)
{
    settle_in_place(control);
    bring_into_view(control);
    settle_in_place(control);
}

} // namespace window_test
