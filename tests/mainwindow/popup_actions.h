#pragma once

// What the popup tests do as a user would: pointer moves, clicks and keys
// as the window system delivers them (to the window under the pointer or
// to the active window, where an open popup takes them first), and popups
// of the tools page opened with a click.

#include "dock_helpers.h"
#include "window_fixture.h"

#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnetwidget.h"
#include "vel_widgets/bubbles/vel_bubblebox.h"
#include "vel_widgets/theme/vel_color.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDebug>
#include <QImage>
#include <QTest>

namespace window_test {

// Closes what a failed test left open: an open popup takes every click and
// key of the tests that follow.
struct popups_closed_at_end
{
    ~popups_closed_at_end()
    {
        for (int i = 0; i < 8 && QApplication::activePopupWidget() != nullptr; ++i)
            QApplication::activePopupWidget()->hide();
    }
};

// A pointer move as the window system delivers it: to the window under
// the pointer, where an open popup takes it first.
inline void user_move(QWidget& target, QPoint at = QPoint())
{
    if (at.isNull())
        at = target.rect().center();
    QWidget* top = target.window();
    QTest::mouseMove(top->windowHandle(), target.mapTo(top, at));
}

// A click as the window system delivers it: to the window under the
// pointer, where an open popup takes it first.
inline void user_click(QWidget& target, QPoint at = QPoint())
{
    if (at.isNull())
        at = target.rect().center();
    QWidget* top = target.window();
    user_move(target, at);
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier, target.mapTo(top, at));
}

// A key as the window system delivers it: to the active window. False
// when no window of the application is active.
inline bool user_key(Qt::Key key)
{
    QWidget* active = QApplication::activeWindow();
    if (active == nullptr)
        return false;
    QTest::keyClick(active->windowHandle(), key);
    return true;
}

// The shown button of the tools page whose text starts so.
inline QAbstractButton* dock_button(MainWindow& w, const QString& start)
{
    for (QAbstractButton* button : w.toolsPage().findChildren<QAbstractButton*>()) {
        if (button->isVisible() && button->text().startsWith(start))
            return button;
    }
    return nullptr;
}

// The shown popup anchored to a control.
inline Vel_widgets::Vel_bubblebox* shown_popup(QWidget& opener)
{
    for (Vel_widgets::Vel_bubblebox* bubble :
         opener.findChildren<Vel_widgets::Vel_bubblebox*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (bubble->isVisible())
            return bubble;
    }
    return nullptr;
}

inline bool is_open(const Vel_widgets::Vel_bubblebox* popup)
{
    return popup != nullptr && popup->isVisible();
}

// What decides where a click on the control goes, for a failure to tell
// why a click opened nothing.
inline QString click_route(QWidget& control)
{
    QWidget* top = control.window();
    const QPoint at = control.mapTo(top, control.rect().center());
    QString route;
    QDebug(&route) << "popup" << QApplication::activePopupWidget() << "modal"
                   << QApplication::activeModalWidget() << "grabber" << QWidget::mouseGrabber()
                   << "under the pointer" << top->childAt(at) << "control" << &control << "enabled"
                   << control.isEnabled() << "at" << at << "buttons" << QGuiApplication::mouseButtons()
                   << "active" << QApplication::activeWindow();
    return route;
}

// Opens the popup of a control with a click; null when none opened, with
// the route of the click before and after it in the log.
inline Vel_widgets::Vel_bubblebox* open_by_click(QWidget& opener)
{
    bring_into_view_in_place(opener);
    const QString before = click_route(opener);
    user_click(opener);
    const QString after = click_route(opener);
    Vel_widgets::Vel_bubblebox* popup = nullptr;
    test_wait::until_serving_events([&] {
        popup = shown_popup(opener);
        return is_open(popup);
    });
    if (!is_open(popup))
        qWarning().noquote() << "No popup opened. Before the click:" << before << "\nAfter it:" << after;
    return popup;
}

// Serves what the events just sent left waiting (a click passed on, a
// popup shown again).
inline void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Opens a popup of the tools page with a click on the button whose text
// starts with `opener`, the page's sections open; null when a step failed.
inline Vel_widgets::Vel_bubblebox* open_from_dock(MainWindow& w, const QString& opener)
{
    if (!window_test::open_sections(w.toolsPage()))
        return nullptr;
    QAbstractButton* button = dock_button(w, opener);
    return button ? open_by_click(*button) : nullptr;
}

// Opens the bound workspace's trigger editor with a click on "Edit trigger";
// null when it did not open.
inline VarnetWidget* open_trigger_editor(MainWindow& w, Vel_widgets::Vel_bubblebox*& popup)
{
    popup = open_from_dock(w, QStringLiteral("Edit trigger"));
    return is_open(popup) ? popup->findChild<VarnetWidget*>() : nullptr;
}

// The row draws its icon and text in the accent colour, as it does while
// the pointer is over it.
inline bool shows_accent(QWidget& row)
{
    const QImage picture = row.grab().toImage();
    const QRgb accent = Vel_widgets::Vel_color::getColor(Vel_widgets::Vel_color::Role::Accent).rgb();
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (picture.pixel(x, y) == accent)
                return true;
        }
    }
    return false;
}

} // namespace window_test
