// The window's popups as a user meets them: the dock's list, slider, device
// and trigger-editor bubbles, the export bubble, the packet page's settings
// and the main menu at the top right. Clicks and keys arrive as the window
// system delivers them, to the window under the pointer or to the active
// window, where an open popup takes them first.

#include "user_actions.h"

#include "dock_helpers.h"
#include "popup_actions.h"

#include "common/bubble_look.h"
#include "common/each_theme.h"
#include "common/picture_file.h"
#include "common/wait_serving_events.h"
#include "features/scripting/decoder/decoder.h"
#include "highlevel/mainwindow/devicepopups/capture_period_widget.h"
#include "highlevel/mainwindow/devicepopups/vt7g_logic_level_widget.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/pagevarnetedge.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/pagevarnetnoprotocols.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/pagevarnetprotocols.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnet_modes.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnetprotocolwidget.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnetwidget.h"
#include "highlevel/mainwindow/signalarea/comboboxchannels.h"
#include "highlevel/mainwindow/signalarea/workspace_painter.h"
#include "highlevel/mainwindow/splitterview/headerviewwidget.h"
#include "highlevel/mainwindow/splitterview/splitterview.h"
#include "highlevel/scripts/wizard/decoder/decoderwizard.h"
#include "highlevel/workspace/script_manager.h"
#include "script_library/modal_helper.h"
#include "scripts_wizard/finish_decoder_wizard.h"
#include "vel_widgets/bubbles/vel_bubble_manager.h"
#include "vel_widgets/bubbles/vel_bubblebox.h"
#include "vel_widgets/bubbles/vel_bubblelist.h"
#include "vel_widgets/bubbles/vel_bubblelist_item.h"
#include "vel_widgets/bubbles/vel_bubbleslider.h"
#include "vel_widgets/controls/vel_searchbox.h"
#include "vel_widgets/controls/vel_slider.h"
#include "vel_widgets/tabs/vel_tab.h"
#include "vel_widgets/tabs/vel_tab_item.h"
#include "vel_widgets/tabs/vel_tabbar_buttons.h"
#include "vel_widgets/theme/vel_color.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCursor>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QRegion>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

#include <cmath>
#include <functional>
#include <vector>

using namespace window_test;
using script_library_test::modal_answer;
using Vel_widgets::Vel_bubblebox;

namespace {

// A wheel turn as the window system delivers it: to the widget under the
// pointer, in the open popup when there is one.
void user_wheel(QWidget& target, QPoint at, int delta)
{
    QWidget* top =
        QApplication::activePopupWidget() != nullptr ? QApplication::activePopupWidget() : target.window();
    const QPoint global = target.mapToGlobal(at);
    QWidget* under = top->childAt(top->mapFromGlobal(global));
    QWidget* receiver = under != nullptr ? under : top;
    QWheelEvent turn(QPointF(receiver->mapFromGlobal(global)), QPointF(global), QPoint(), QPoint(0, delta),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&turn);
    qApp->notify(receiver, &turn);
}

// The popup as its window shows it: a window with a mask shows nothing
// outside it (the desktop shows what lies there).
QImage window_picture(QWidget& popup)
{
    QImage picture = popup.grab().toImage();
    const QRegion mask = popup.mask();
    if (!mask.isEmpty()) {
        QPainter painter(&picture);
        painter.setClipRegion(QRegion(popup.rect()).subtracted(mask));
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(popup.rect(), Qt::transparent);
    }
    return picture;
}

// The window's picture with the popup's picture over it where the popup
// shows, as a user sees the two, saved under that name for a look.
void save_over_window(MainWindow& w, const QWidget& popup, const QImage& popup_picture, const QString& name)
{
    QImage shown = w.grab().toImage();
    QPainter painter(&shown);
    painter.drawImage(w.mapFromGlobal(popup.mapToGlobal(QPoint())), popup_picture);
    painter.end();
    shown.save(pictureFile(name));
}

// Chooses an entry of a combo box with the mouse: a click opens its list,
// a click on the entry chooses it.
bool choose_with_mouse(QComboBox& combo, int index)
{
    user_click(combo);
    QAbstractItemView* list = combo.view();
    if (!test_wait::until_serving_events([&] { return list->isVisible(); }))
        return false;
    const QRect entry = list->visualRect(list->model()->index(index, 0));
    user_click(*list->viewport(), entry.center());
    return test_wait::until_serving_events(
        [&] { return !list->isVisible() && combo.currentIndex() == index; });
}

// A KT4 demo capture decoded as UART, the packet page open and its filter
// empty; null when that did not come.
QLineEdit* packet_filter_of_decoded_capture(MainWindow& w)
{
    Workspace* ws = captured_demo(w, kt4_demo, QStringLiteral("uart.js"));
    if (ws == nullptr || !window_test::open_sections(w.toolsPage()))
        return nullptr;
    QAbstractButton* packets = dock_button(w, QStringLiteral("PacketView"));
    if (packets == nullptr)
        return nullptr;
    // The sections just opened: the button moves once they are laid out.
    bring_into_view_in_place(*packets);
    user_click(*packets);
    SplitterView& panel = w.decodedDataView();
    if (!test_wait::until_serving_events([&] { return panel.packetPage()->isVisible(); }))
        return nullptr;
    return panel.header()->searchBox()->findChild<QLineEdit*>();
}

// A click into the packet filter and a key typed: true when the key landed.
bool key_reaches_the_filter(QLineEdit& filter)
{
    filter.clear();
    user_click(filter);
    if (!test_wait::until_serving_events([&] { return QApplication::focusWidget() == &filter; }))
        return false;
    const bool sent = user_key(Qt::Key_K);
    const bool landed = sent && filter.text() == QStringLiteral("k");
    filter.clear();
    return landed;
}

struct popup_kind
{
    const char* name;
    std::function<QWidget*(MainWindow&)> opener;
};

const popup_kind popup_kinds[] = {
    {"list", [](MainWindow& w) { return dock_button(w, QStringLiteral("Mode:")); }},
    {"slider", [](MainWindow& w) { return dock_button(w, QStringLiteral("Sampling rate:")); }},
    {"device", [](MainWindow& w) { return dock_button(w, QStringLiteral("Memory configuration")); }},
    {"trigger editor", [](MainWindow& w) { return dock_button(w, QStringLiteral("Edit trigger")); }},
    {"export", [](MainWindow& w) { return dock_button(w, QStringLiteral("Export as CSV")); }},
    {"packet settings",
     [](MainWindow& w) -> QWidget* { return w.decodedDataView().header()->settingButton(); }},
    {"main menu", [](MainWindow& w) -> QWidget* { return w.tabBar().settingsButton(); }},
};

} // namespace

// Each popup closes by a second press on its own button, by Escape and by a
// click outside it; after each the window has the keys again.
TEST_F(WindowTest, EveryPopupClosesByItsButtonEscapeOrAClickOutside)
{
    popups_closed_at_end guard;
    MainWindow& w = window();
    ASSERT_TRUE(activate(w));
    QLineEdit* filter = packet_filter_of_decoded_capture(w);
    ASSERT_NE(filter, nullptr);
    QWidget& elsewhere = w.mainStatusBar();

    for (const popup_kind& kind : popup_kinds) {
        SCOPED_TRACE(kind.name);
        QWidget* opener = kind.opener(w);
        ASSERT_NE(opener, nullptr);

        Vel_bubblebox* popup = open_by_click(*opener);
        ASSERT_TRUE(is_open(popup));
        user_click(*opener);
        settle();
        EXPECT_FALSE(popup->isVisible()) << "its own button opened it again";
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        EXPECT_TRUE(key_reaches_the_filter(*filter));

        popup = open_by_click(*opener);
        ASSERT_TRUE(is_open(popup));
        ASSERT_TRUE(user_key(Qt::Key_Escape));
        EXPECT_FALSE(popup->isVisible());
        EXPECT_TRUE(key_reaches_the_filter(*filter));

        popup = open_by_click(*opener);
        ASSERT_TRUE(is_open(popup));
        ASSERT_FALSE(popup->frameGeometry().contains(elsewhere.mapToGlobal(elsewhere.rect().center())));
        user_click(elsewhere);
        settle();
        EXPECT_FALSE(popup->isVisible());
        EXPECT_EQ(QApplication::activeWindow(), &w);
        EXPECT_TRUE(key_reaches_the_filter(*filter));
    }
}

namespace {

// The visible button of a popup with that text; null when there is none.
QAbstractButton* popup_button(Vel_bubblebox& popup, const QString& text)
{
    for (QAbstractButton* button : popup.findChildren<QAbstractButton*>()) {
        if (button->isVisible() && button->text() == text)
            return button;
    }
    return nullptr;
}

} // namespace

// The dock rows of a VT7L capture whose popups close by Escape, by a choice
// in a list and by Apply, the pointer having gone from the row into the
// popup as a user's does: once the popup has gone, the row shows as it did
// before the pointer came (no accent colour), here and in the next tab of
// the family, which the same rows serve.
TEST_F(WindowTest, ADockRowShowsNoHighlightOnceItsPopupHasClosed)
{
    popups_closed_at_end guard;
    // The pointer starts outside every window, wherever an earlier test
    // left it: the moves below go through the window system's events only.
    QCursor::setPos(QPoint(-5000, -5000));
    MainWindow& w = window();
    ASSERT_TRUE(activate(w));
    ASSERT_NE(captured_demo(w, vt7l_demo), nullptr);
    // The sections of the rows alone: an open "Pattern generator" section
    // holds the inputs as they are.
    for (const QString& title : {QStringLiteral("Workspace"), QStringLiteral("Device")}) {
        Vel_widgets::Vel_toolbox* section = window_test::shown_section(w, title);
        ASSERT_NE(section, nullptr);
        if (!section->isChecked())
            user_click(*section->header());
    }
    const auto escape = [](Vel_bubblebox&) { return user_key(Qt::Key_Escape); };
    const auto apply = [](Vel_bubblebox& popup) {
        QAbstractButton* button = popup_button(popup, QStringLiteral("Apply"));
        if (button != nullptr)
            user_click(*button);
        return button != nullptr;
    };
    const auto choose_another = [](Vel_bubblebox& popup) {
        auto* list = qobject_cast<Vel_widgets::Vel_bubblelist*>(&popup);
        if (list == nullptr || list->count() < 2)
            return false;
        user_click(*list->item(list->getCurrentIndex() == 1 ? 0 : 1));
        return true;
    };
    const struct
    {
        const char* way;
        QString row;
        std::function<bool(Vel_bubblebox&)> close;
    } cases[] = {
        {"escape", QStringLiteral("Capture period"), escape},
        {"escape", QStringLiteral("Input threshold"), escape},
        {"escape", QStringLiteral("Configure inputs"), escape},
        {"escape", QStringLiteral("Export as CSV"), escape},
        {"a choice", QStringLiteral("Sampling clock"), choose_another},
        {"apply", QStringLiteral("Input threshold"), apply},
        {"apply", QStringLiteral("Configure inputs"), apply},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row.toStdString() + " by " + c.way);
        QAbstractButton* row = dock_button(w, c.row);
        ASSERT_NE(row, nullptr);
        bring_into_view_in_place(*row);
        user_move(w.mainStatusBar());
        ASSERT_FALSE(shows_accent(*row));

        Vel_bubblebox* popup = open_by_click(*row);
        ASSERT_TRUE(is_open(popup));
        ASSERT_TRUE(shows_accent(*row));
        user_move(*popup, popup->rect().center());
        ASSERT_TRUE(c.close(*popup));
        settle();
        ASSERT_FALSE(popup->isVisible());
        ASSERT_FALSE(row->rect().contains(row->mapFromGlobal(QCursor::pos())));
        EXPECT_FALSE(row->underMouse());
        EXPECT_FALSE(shows_accent(*row)) << "the row still shows the pointer over it";
    }

    // The next tab of the family shows the same rows, none highlighted.
    ASSERT_NE(captured_demo(w, vt7l_demo), nullptr);
    for (const auto& c : cases) {
        QAbstractButton* row = dock_button(w, c.row);
        ASSERT_NE(row, nullptr);
        EXPECT_FALSE(shows_accent(*row)) << c.row.toStdString();
    }
    ASSERT_TRUE(w.tabBar().closeTabWithoutQuestion(1));
    ASSERT_TRUE(w.tabBar().closeTabWithoutQuestion(0));
}

// Each popup opened by a click, in either theme, with and without a
// compositing manager. With one: a bubble of the theme's background with
// nothing drawn beside its body. Without one the desktop shows transparent
// pixels black: the popup's window is its body and arrow, every pixel of it
// opaque, and the body's corners are square. The pictures go to
// pictures/popup_<kind>_<theme>[_no_compositor].png for a look.
TEST_F(WindowTest, PopupsKeepTheirLookInBothThemesWithOrWithoutACompositor)
{
    popups_closed_at_end guard;
    desktop_answer desktop(true);
    MainWindow& w = window();
    ASSERT_TRUE(activate(w));
    ASSERT_NE(packet_filter_of_decoded_capture(w), nullptr);
    in_each_theme([&](const QString& theme_name) {
        const QColor background = Vel_widgets::Vel_color::getColor(Vel_widgets::Vel_color::Role::Background);
        const QColor outline = Vel_widgets::Vel_color::getColor(Vel_widgets::Vel_color::Role::Text);
        for (const bool composites : {true, false}) {
            desktop.composites = composites;
            for (const popup_kind& kind : popup_kinds) {
                SCOPED_TRACE(std::string(kind.name) + " " + theme_name.toStdString() +
                             (composites ? " compositor" : " no compositor"));
                QWidget* opener = kind.opener(w);
                ASSERT_NE(opener, nullptr);
                Vel_bubblebox* popup = open_by_click(*opener);
                ASSERT_TRUE(is_open(popup));
                const QImage picture = window_picture(*popup);
                picture.save(pictureFile(
                    QStringLiteral("popup_%1_%2%3.png")
                        .arg(QString::fromLatin1(kind.name).replace(QLatin1Char(' '), QLatin1Char('_')),
                             theme_name, composites ? QString() : QStringLiteral("_no_compositor"))));
                if (composites) {
                    // Beside the arrow, outside the body: transparent. Under
                    // the content, inside the body's margin: the background.
                    EXPECT_EQ(picture.pixelColor(2, 2).alpha(), 0);
                    EXPECT_EQ(picture.pixelColor(picture.width() / 2, picture.height() - 4).rgb(),
                              background.rgb());
                } else {
                    const QRect body = bubble_body(*popup);
                    const QRect inside = body.adjusted(1, 1, -1, -1);
                    for (const QPoint& corner :
                         {body.topLeft(), body.topRight(), body.bottomLeft(), body.bottomRight()})
                        EXPECT_EQ(picture.pixelColor(corner), outline) << corner.x() << "," << corner.y();
                    for (const QPoint& corner :
                         {inside.topLeft(), inside.topRight(), inside.bottomLeft(), inside.bottomRight()})
                        EXPECT_EQ(picture.pixelColor(corner), background) << corner.x() << "," << corner.y();
                    const QRegion shown = popup->mask();
                    EXPECT_TRUE(shown.contains(body));
                    EXPECT_FALSE(shown.contains(bubble_strip_corner(*popup)));
                    int see_through = 0;
                    for (const QRect& part : shown) {
                        for (int y = part.top(); y <= part.bottom(); ++y) {
                            for (int x = part.left(); x <= part.right(); ++x)
                                see_through += picture.pixelColor(x, y).alpha() < 255 ? 1 : 0;
                        }
                    }
                    EXPECT_EQ(see_through, 0);
                }
                ASSERT_TRUE(user_key(Qt::Key_Escape));
                ASSERT_FALSE(popup->isVisible());
            }
        }
    });
}

namespace {

// Escape closes the popup, the window has the keys again, and the tab of
// the case goes.
void escape_closes(MainWindow& w, Vel_bubblebox& popup)
{
    ASSERT_TRUE(user_key(Qt::Key_Escape));
    settle();
    EXPECT_FALSE(popup.isVisible());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(QApplication::activeWindow(), &w);
    ASSERT_TRUE(w.tabBar().closeTabWithoutQuestion(0));
}

// The trigger editor's protocol page (the decoder's, I2C here), chosen in
// the editor's list with a click; null when it did not show.
PageVarnetProtocols* show_protocol_page(Vel_bubblebox& popup)
{
    auto* editor = popup.findChild<VarnetWidget*>();
    if (editor == nullptr || editor->protocolPages().empty())
        return nullptr;
    user_click(*editor->modeList()->getItem(editor->modeList()->count() - 1).lock());
    PageVarnetProtocols* page = editor->protocolPages().front().get();
    return test_wait::until_serving_events([&] { return page->isVisible(); }) ? page : nullptr;
}

} // namespace

// The threshold popup's "Logic level" and the I2C page's "Trigger on" in the
// trigger editor, chosen with the mouse: the popup stays open with the new
// choice until Escape.
TEST_F(WindowTest, ChoosingInAComboBoxOfAPopupKeepsThePopupOpen)
{
    popups_closed_at_end guard;
    MainWindow& w = window();
    ASSERT_TRUE(activate(w));
    const struct
    {
        const char* name;
        QString serial;
        QString opener;
        std::function<QComboBox*(Vel_bubblebox&)> combo;
    } cases[] = {
        {"threshold", vt7l_demo, QStringLiteral("Input threshold"),
         [](Vel_bubblebox& popup) -> QComboBox* {
             auto* page = popup.findChild<Vt7GLogicLevelWidget*>();
             return page != nullptr ? page->presets() : nullptr;
         }},
        {"i2c trigger", kt4_demo, QStringLiteral("Edit trigger"),
         [](Vel_bubblebox& popup) -> QComboBox* {
             PageVarnetProtocols* page = show_protocol_page(popup);
             return page != nullptr
                        ? qobject_cast<QComboBox*>(page->form()->field(QStringLiteral("trig_type")))
                        : nullptr;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* ws = new Workspace(c.serial, nullptr);
        w.tabBar().onAdd(ws);
        if (c.serial == kt4_demo)
            ws->get_device()->get_script_manager().add_decoder(QStringLiteral("i2c.js"));
        Vel_bubblebox* popup = open_from_dock(w, c.opener);
        ASSERT_TRUE(is_open(popup));
        QComboBox* combo = c.combo(*popup);
        ASSERT_NE(combo, nullptr);
        ASSERT_GE(combo->count(), 3);

        const int other = combo->currentIndex() == 2 ? 1 : 2;
        EXPECT_TRUE(choose_with_mouse(*combo, other));
        settle();
        EXPECT_TRUE(is_open(popup));
        EXPECT_EQ(combo->currentIndex(), other);

        ASSERT_NO_FATAL_FAILURE(escape_closes(w, *popup));
    }
}

// Escape in the open list of a combo box inside a popup closes the list
// alone: the popup stays open with its edits (a preset chosen, an address
// typed) and the window gets no Escape; the next Escape closes the popup.
// The threshold popup of a VT7L and the I2C page of a VT7H's trigger editor.
TEST_F(WindowTest, EscapeInAComboListOfAPopupClosesOnlyTheList)
{
    popups_closed_at_end guard;
    MainWindow& w = window();
    ASSERT_TRUE(activate(w));
    const struct
    {
        const char* name;
        QString serial;
        QString opener;
        // Makes an edit in the popup and gives the combo box whose list is
        // opened next, with a check that the edit is still there.
        std::function<QComboBox*(Vel_bubblebox&, std::function<bool()>&)> edit;
    } cases[] = {
        {"threshold", vt7l_demo, QStringLiteral("Input threshold"),
         [](Vel_bubblebox& popup, std::function<bool()>& kept) -> QComboBox* {
             auto* page = popup.findChild<Vt7GLogicLevelWidget*>();
             if (page == nullptr)
                 return nullptr;
             QComboBox* presets = page->presets();
             const int other = presets->currentIndex() == 2 ? 1 : 2;
             if (!choose_with_mouse(*presets, other))
                 return nullptr;
             const int millivolts = page->slider()->value();
             kept = [=] { return presets->currentIndex() == other && page->slider()->value() == millivolts; };
             return presets;
         }},
        {"i2c trigger", vt7h_demo, QStringLiteral("Edit trigger"),
         [](Vel_bubblebox& popup, std::function<bool()>& kept) -> QComboBox* {
             PageVarnetProtocols* page = show_protocol_page(popup);
             if (page == nullptr)
                 return nullptr;
             auto* address = qobject_cast<QLineEdit*>(page->form()->field(QStringLiteral("trig_address")));
             if (address == nullptr || address->text() != QStringLiteral("0x50"))
                 return nullptr;
             user_click(*address);
             if (!test_wait::until_serving_events([&] { return address->hasFocus(); }))
                 return nullptr;
             user_key(Qt::Key_End);
             user_key(Qt::Key_Backspace);
             user_key(Qt::Key_1);
             kept = [=] { return address->text() == QStringLiteral("0x51"); };
             return qobject_cast<QComboBox*>(page->form()->field(QStringLiteral("trig_type")));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* ws = new Workspace(c.serial, nullptr);
        w.tabBar().onAdd(ws);
        ws->get_device()->get_script_manager().add_decoder(QStringLiteral("i2c.js"));
        Vel_bubblebox* popup = open_from_dock(w, c.opener);
        ASSERT_TRUE(is_open(popup));
        std::function<bool()> kept;
        QComboBox* combo = c.edit(*popup, kept);
        ASSERT_NE(combo, nullptr);
        ASSERT_TRUE(kept());

        user_click(*combo);
        QAbstractItemView* list = combo->view();
        ASSERT_TRUE(test_wait::until_serving_events([&] { return list->isVisible(); }));
        ASSERT_TRUE(user_key(Qt::Key_Escape));
        settle();
        EXPECT_FALSE(list->isVisible());
        EXPECT_TRUE(is_open(popup)) << "one Escape closed the list and the popup";
        EXPECT_EQ(QApplication::activePopupWidget(), popup);
        EXPECT_TRUE(kept());

        ASSERT_NO_FATAL_FAILURE(escape_closes(w, *popup));
    }
}

// With a popup open, the pointer moving onto the waveform view fades the
// popup, so that the signals under it show, and moving onto the popup
// brings it back. The open popup holds the pointer meanwhile: the moves
// come as the window system sends them, to the window under the pointer.
// The faded popup over the window goes to pictures/popup_faded_<theme>.png.
TEST_F(WindowTest, APopupFadesWhileThePointerIsOverTheWaveformView)
{
    popups_closed_at_end guard;
    MainWindow& w = window();
    ASSERT_TRUE(activate(w));
    ASSERT_NE(captured_demo(w, vt7l_demo), nullptr);
    in_each_theme([&](const QString& theme_name) {
        Vel_bubblebox* popup = open_from_dock(w, QStringLiteral("Input threshold"));
        ASSERT_TRUE(is_open(popup));
        const auto faded = [&] {
            return std::abs(popup->currentOpacity() - Vel_bubblebox::faded_opacity) < 1e-6;
        };
        const auto opaque = [&] {
            return std::abs(popup->currentOpacity() - Vel_bubblebox::full_opacity) < 1e-9;
        };
        ASSERT_TRUE(opaque());
        QSignalSpy fades(Vel_widgets::Vel_bubble_manager::instance(),
                         &Vel_widgets::Vel_bubble_manager::opacityBubbles);
        WorkspacePainter& view = w.waveformView();
        const QPoint on_view = view.rect().center();
        ASSERT_FALSE(popup->frameGeometry().contains(view.mapToGlobal(on_view)));

        // Elsewhere in the window: nothing fades.
        user_move(w.mainStatusBar());
        EXPECT_EQ(fades.count(), 0);

        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            user_move(view, on_view);
            user_move(view, on_view + QPoint(5, 5));
            EXPECT_EQ(fades.count(), round + 1) << "one fade per entry";
            EXPECT_TRUE(test_wait::until_serving_events(faded)) << popup->currentOpacity();
            EXPECT_TRUE(is_open(popup));
            if (round == 0) {
                // The popup as it shows over the window, through its opacity.
                save_over_window(w, *popup, popup->grab().toImage(),
                                 QStringLiteral("popup_faded_%1.png").arg(theme_name));
            }

            user_move(*popup, popup->rect().center());
            EXPECT_TRUE(test_wait::until_serving_events(opaque)) << popup->currentOpacity();
        }
        ASSERT_TRUE(user_key(Qt::Key_Escape));
        EXPECT_FALSE(popup->isVisible());
    });
    ASSERT_TRUE(w.tabBar().closeTabWithoutQuestion(0));
}

// Without a compositing manager a faded popup would show its colour over
// black, not the signals: the pointer moving onto the waveform view starts
// no fade, and the popup shows opaque over the view. The picture goes to
// pictures/popup_over_view_no_compositor_<theme>.png.
TEST_F(WindowTest, APopupStaysOpaqueOverTheWaveformViewWithoutACompositor)
{
    popups_closed_at_end guard;
    desktop_answer desktop(false);
    MainWindow& w = window();
    ASSERT_TRUE(activate(w));
    ASSERT_NE(captured_demo(w, vt7l_demo), nullptr);
    in_each_theme([&](const QString& theme_name) {
        Vel_bubblebox* popup = open_from_dock(w, QStringLiteral("Input threshold"));
        ASSERT_TRUE(is_open(popup));
        auto* fade = popup->findChild<QPropertyAnimation*>();
        ASSERT_NE(fade, nullptr);
        QSignalSpy fades(Vel_widgets::Vel_bubble_manager::instance(),
                         &Vel_widgets::Vel_bubble_manager::opacityBubbles);
        WorkspacePainter& view = w.waveformView();
        const QPoint on_view = view.rect().center();
        ASSERT_FALSE(popup->frameGeometry().contains(view.mapToGlobal(on_view)));
        // From elsewhere in the window onto the view: one entry.
        user_move(w.mainStatusBar());
        user_move(view, on_view);
        user_move(view, on_view + QPoint(5, 5));
        ASSERT_EQ(fades.count(), 1);
        EXPECT_FALSE(fade->state() == QAbstractAnimation::Running &&
                     std::abs(fade->endValue().toDouble() - Vel_bubblebox::faded_opacity) < 1e-6)
            << "a fade started";
        EXPECT_DOUBLE_EQ(popup->currentOpacity(), Vel_bubblebox::full_opacity);

        // The popup as it shows over the window: the window beside its arrow.
        const QImage own = window_picture(*popup);
        save_over_window(w, *popup, own,
                         QStringLiteral("popup_over_view_no_compositor_%1.png").arg(theme_name));
        const QRect body = bubble_body(*popup);
        EXPECT_EQ(own.pixelColor(body.center().x(), body.bottom() - 3),
                  Vel_widgets::Vel_color::getColor(Vel_widgets::Vel_color::Role::Background));

        ASSERT_TRUE(user_key(Qt::Key_Escape));
        EXPECT_FALSE(popup->isVisible());
    });
    ASSERT_TRUE(w.tabBar().closeTabWithoutQuestion(0));
}

// An edit on the I2C page of the trigger editor has the page judge the
// entries a moment later. The tab closed right then, with the editor still
// open, takes the page's workspace away: the page's pending judgement comes
// and touches nothing of the workspace gone.
TEST_F(WindowTest, ClosingATabRightAfterAnEditOnAProtocolPageLeavesThePageIdle)
{
    popups_closed_at_end guard;
    MainWindow& w = window();
    ASSERT_TRUE(activate(w));
    auto* ws = new Workspace(kt4_demo, nullptr);
    w.tabBar().onAdd(ws);
    ws->get_device()->get_script_manager().add_decoder(QStringLiteral("i2c.js"));
    Vel_bubblebox* popup = nullptr;
    VarnetWidget* editor = open_trigger_editor(w, popup);
    ASSERT_NE(editor, nullptr);
    ASSERT_FALSE(editor->protocolPages().empty());
    user_click(*editor->modeList()->getItem(editor->modeList()->count() - 1).lock());
    const QPointer<PageVarnetProtocols> page = editor->protocolPages().front().get();
    ASSERT_TRUE(test_wait::until_serving_events([&] { return page->isVisible(); }));
    auto* combo = qobject_cast<QComboBox*>(page->form()->field(QStringLiteral("trig_type")));
    ASSERT_NE(combo, nullptr);
    ASSERT_GE(combo->count(), 3);
    // The timer that coalesces the page's judgements of a burst of edits.
    const QPointer<QTimer> judgement = page->findChild<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_FALSE(judgement.isNull());
    // Its short delay could pass while a slow machine serves the click: the
    // judgement waits until the test lets it come.
    judgement->setInterval(test_wait::generous_ms);

    // The entry chosen with the mouse; the tab closed before any event is
    // served, while the judgement of that choice is still to come.
    const int other = combo->currentIndex() == 2 ? 1 : 2;
    user_click(*combo);
    QAbstractItemView* list = combo->view();
    ASSERT_TRUE(test_wait::until_serving_events([&] { return list->isVisible(); }));
    user_click(*list->viewport(), list->visualRect(list->model()->index(other, 0)).center());
    ASSERT_EQ(combo->currentIndex(), other);
    ASSERT_TRUE(judgement->isActive());
    ASSERT_TRUE(w.tabBar().closeTabWithoutQuestion(0));
    ASSERT_TRUE(test_wait::until_serving_events([&] { return w.tabBar().closingCount() == 0; }));

    // The judgement's time passes (at once, if it is still pending); the
    // page is left without a form or a reason to show.
    if (!judgement.isNull() && judgement->isActive())
        judgement->setInterval(0);
    EXPECT_TRUE(
        test_wait::until_serving_events([&] { return judgement.isNull() || !judgement->isActive(); }));
    if (!page.isNull()) {
        EXPECT_TRUE(page->isValid());
        EXPECT_FALSE(page->reasonBox()->isVisibleTo(page));
    }
}

// A workspace that arrives while the trigger editor is open (a file opened
// from elsewhere, a device plugged in) is bound at once: the editor, whose
// pages hold the values of the workspace left, closes as Cancel would, and
// nothing of it reaches the new workspace.
TEST_F(WindowTest, AWorkspaceBoundWhileTheTriggerEditorIsOpenClosesItUnapplied)
{
    popups_closed_at_end guard;
    MainWindow& w = window();
    ASSERT_TRUE(activate(w));
    auto* first = new Workspace(kt4_demo, nullptr);
    w.tabBar().onAdd(first);
    Vel_bubblebox* popup = nullptr;
    VarnetWidget* editor = open_trigger_editor(w, popup);
    ASSERT_NE(editor, nullptr);
    // An edge on CH3, chosen but not applied.
    user_click(*editor->modeList()->getItem(1).lock());
    ASSERT_EQ(editor->pages()->currentIndex(), 1);
    editor->edgePage()->channelBox()->setCurrentChannel(2);

    auto* second = new Workspace(kt4_demo, nullptr);
    const TriggerSet before = second->get_device()->get_trigger_set(0);
    w.tabBar().onAdd(second);
    EXPECT_TRUE(test_wait::until_serving_events([&] { return !popup->isVisible(); }));
    if (popup->isVisible())
        user_click(*editor->okButton());
    const TriggerSet after = second->get_device()->get_trigger_set(0);
    EXPECT_EQ(after.mode, before.mode);
    EXPECT_EQ(after.channel, before.channel);
}

namespace {

// The popups with a slider: the dock's slider bubble, the shared list of
// sample counts and a device popup's own slider.
struct slider_popup
{
    const char* name;
    QString serial;
    QString opener;
    std::function<Vel_widgets::Vel_slider*(Vel_bubblebox&)> slider;
    // What the user clicks to choose the slider: a label of its scale, a
    // count of the list, the slider itself.
    std::function<QWidget*(Vel_bubblebox&)> scale;
};

std::vector<slider_popup> slider_popups()
{
    return {
        {"kt4 sampling rate", kt4_demo, QStringLiteral("Sampling rate:"),
         [](Vel_bubblebox& popup) {
             return static_cast<Vel_widgets::Vel_bubbleslider&>(popup).sliderWidget();
         },
         [](Vel_bubblebox& popup) -> QWidget* {
             return static_cast<Vel_widgets::Vel_bubbleslider&>(popup).label(3);
         }},
        {"rm5 number of samples", rm5_demo, QStringLiteral("Number of samples"),
         [](Vel_bubblebox& popup) { return popup.findChild<CapturePeriodWidget*>()->slider(); },
         [](Vel_bubblebox& popup) -> QWidget* { return popup.findChild<CapturePeriodWidget*>()->label(3); }},
        {"vt7l threshold", vt7l_demo, QStringLiteral("Input threshold"),
         [](Vel_bubblebox& popup) { return popup.findChild<Vel_widgets::Vel_slider*>(); },
         [](Vel_bubblebox& popup) -> QWidget* { return popup.findChild<Vel_widgets::Vel_slider*>(); }},
    };
}

// A click on the popup's scale chooses its slider: the slider, once it has
// the focus; null when it did not take it.
Vel_widgets::Vel_slider* choose_slider(const slider_popup& c, Vel_bubblebox& popup)
{
    Vel_widgets::Vel_slider* slider = c.slider(popup);
    QWidget* scale = c.scale(popup);
    if (slider == nullptr || scale == nullptr)
        return nullptr;
    user_click(*scale);
    return test_wait::until_serving_events([&] { return slider->hasFocus(); }) ? slider : nullptr;
}

} // namespace

// A wheel turn over a popup's slider that the user has not chosen changes
// nothing: the pointer only passes over it. A click on its scale chooses it,
// and the wheel moves it then.
TEST_F(WindowTest, WheelOverAPopupSliderMovesItOnlyOnceChosen)
{
    popups_closed_at_end guard;
    MainWindow& w = window();
    ASSERT_TRUE(activate(w));
    for (const slider_popup& c : slider_popups()) {
        SCOPED_TRACE(c.name);
        w.tabBar().onAdd(new Workspace(c.serial, nullptr));
        Vel_bubblebox* popup = open_from_dock(w, c.opener);
        ASSERT_TRUE(is_open(popup));
        Vel_widgets::Vel_slider* slider = c.slider(*popup);
        ASSERT_NE(slider, nullptr);
        ASSERT_FALSE(slider->hasFocus());

        const int before = slider->value();
        const QPoint middle = slider->rect().center();
        user_wheel(*slider, middle, 120);
        user_wheel(*slider, middle, -120);
        user_wheel(*popup, QPoint(popup->width() / 2, popup->height() / 2), -120);
        EXPECT_EQ(slider->value(), before);
        EXPECT_TRUE(is_open(popup));

        ASSERT_EQ(choose_slider(c, *popup), slider);
        const int chosen = slider->value();
        const int step = chosen > slider->minimum() ? -120 : 120;
        user_wheel(*slider, middle, step);
        EXPECT_EQ(slider->value(), chosen + (step > 0 ? 1 : -1));

        ASSERT_TRUE(user_key(Qt::Key_Escape));
        EXPECT_FALSE(popup->isVisible());
        ASSERT_TRUE(w.tabBar().closeTabWithoutQuestion(0));
    }
}

// The popups are shared by every tab and reused: one opened again, after a
// click on its scale chose its slider (a count clicked in the list of sample
// counts), starts as on its first opening, its slider not chosen, in the
// same tab and in the next one.
TEST_F(WindowTest, APopupOpenedAgainHasNotChosenItsSliderYet)
{
    popups_closed_at_end guard;
    MainWindow& w = window();
    ASSERT_TRUE(activate(w));
    for (const slider_popup& c : slider_popups()) {
        SCOPED_TRACE(c.name);
        w.tabBar().onAdd(new Workspace(c.serial, nullptr));
        Vel_bubblebox* popup = open_from_dock(w, c.opener);
        ASSERT_TRUE(is_open(popup));
        ASSERT_NE(choose_slider(c, *popup), nullptr);
        ASSERT_TRUE(user_key(Qt::Key_Escape));
        ASSERT_FALSE(popup->isVisible());

        const auto reopened_unchosen = [&](const char* when) {
            SCOPED_TRACE(when);
            Vel_bubblebox* again = open_from_dock(w, c.opener);
            ASSERT_TRUE(is_open(again));
            Vel_widgets::Vel_slider* shown = c.slider(*again);
            ASSERT_NE(shown, nullptr);
            EXPECT_FALSE(shown->hasFocus());
            const int before = shown->value();
            user_wheel(*shown, shown->rect().center(), before > shown->minimum() ? -120 : 120);
            EXPECT_EQ(shown->value(), before);
            ASSERT_TRUE(user_key(Qt::Key_Escape));
            EXPECT_FALSE(again->isVisible());
        };
        reopened_unchosen("same tab");
        w.tabBar().onAdd(new Workspace(c.serial, nullptr));
        reopened_unchosen("next tab");
        ASSERT_TRUE(w.tabBar().closeTabWithoutQuestion(1));
        ASSERT_TRUE(w.tabBar().closeTabWithoutQuestion(0));
    }
}

// A dialog opened from a popup gets the pointer and the keys: the trigger
// editor steps aside for the decoder wizard and comes back after it; the
// main menu closes for the dialog of its entry, and the window has the keys
// once the dialog has gone.
TEST_F(WindowTest, DialogsOpenedFromPopupsTakeTheInputAndGiveItBack)
{
    popups_closed_at_end guard;
    MainWindow& w = window();
    ASSERT_TRUE(activate(w));
    QLineEdit* filter = packet_filter_of_decoded_capture(w);
    ASSERT_NE(filter, nullptr);

    // "Protocol trigger" of an editor whose workspace has no decoder left.
    Workspace* ws = w.tabBar().getCurrentWorkspace();
    ASSERT_NE(ws, nullptr);
    Script_manager& scripts = ws->get_device()->get_script_manager();
    while (!scripts.get_decoders().empty())
        scripts.remove_decoder(scripts.get_decoders().front()->get_id());
    QAbstractButton* edit = dock_button(w, QStringLiteral("Edit trigger"));
    ASSERT_NE(edit, nullptr);
    Vel_bubblebox* editor_popup = open_by_click(*edit);
    ASSERT_TRUE(is_open(editor_popup));
    auto* editor = editor_popup->findChild<VarnetWidget*>();
    ASSERT_NE(editor, nullptr);
    QAbstractButton* add = nullptr;
    for (int i = 0; i < editor->modeList()->count() && add == nullptr; ++i) {
        user_click(*editor->modeList()->getItem(i).lock());
        settle();
        for (QAbstractButton* b : editor->findChildren<QAbstractButton*>()) {
            if (b->isVisible() && b->text() == QStringLiteral("Add a protocol decoder now"))
                add = b;
        }
    }
    ASSERT_NE(add, nullptr);

    bool stepped_aside = false;
    bool wizard_active = false;
    modal_answer<DecoderWizard> wizard([&](DecoderWizard* dialog) {
        stepped_aside = !editor_popup->isVisible() && QApplication::activePopupWidget() == nullptr;
        wizard_active =
            test_wait::until_serving_events([&] { return QApplication::activeWindow() == dialog; });
        dialog->reject();
    });
    user_click(*add);
    ASSERT_TRUE(
        test_wait::until_serving_events([&] { return wizard.count() == 1 && is_open(editor_popup); }));
    EXPECT_TRUE(stepped_aside);
    EXPECT_TRUE(wizard_active);
    ASSERT_TRUE(user_key(Qt::Key_Escape));
    EXPECT_FALSE(editor_popup->isVisible());
    EXPECT_TRUE(key_reaches_the_filter(*filter));

    // "About" in the main menu.
    Vel_bubblebox* menu = open_by_click(*w.tabBar().settingsButton());
    ASSERT_TRUE(is_open(menu));
    QAbstractButton* about = nullptr;
    for (QAbstractButton* b : menu->findChildren<QAbstractButton*>()) {
        if (b->text() == QStringLiteral("About"))
            about = b;
    }
    ASSERT_NE(about, nullptr);
    bool menu_closed = false;
    bool box_active = false;
    modal_answer<QDialog> about_box([&](QDialog* dialog) {
        menu_closed = !menu->isVisible() && QApplication::activePopupWidget() == nullptr;
        box_active = test_wait::until_serving_events([&] { return QApplication::activeWindow() == dialog; });
        dialog->reject();
    });
    user_click(*about);
    ASSERT_TRUE(test_wait::until_serving_events([&] { return about_box.count() == 1; }));
    EXPECT_TRUE(menu_closed);
    EXPECT_TRUE(box_active);
    settle();
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    // The window manager hands the activation back once the dialog has gone;
    // offscreen there is none.
    ASSERT_TRUE(activate(w));
    EXPECT_TRUE(key_reaches_the_filter(*filter));
}

// "Add a protocol decoder now" on the protocol page of a VT7H demo's trigger
// editor A, the wizard finished with I2C: the open editor lists the decoder
// and shows its page, ready to apply, without being opened again. The edge
// polarity chosen before and not applied is still there. In the light and
// the dark theme, and with the printer-friendly colours.
TEST_F(WindowTest, ADecoderAddedFromTheProtocolPageShowsItsPageInTheOpenEditor)
{
    popups_closed_at_end guard;
    MainWindow& w = window();
    ASSERT_TRUE(activate(w));
    using Vel_widgets::Vel_color;
    const int first_theme = Vel_color::instance()->getTheme();
    const std::shared_ptr<void> restore(nullptr, [first_theme](void*) {
        Vel_color::instance()->setTheme(first_theme);
        settings().setEnablePrinterFriendlyColors(false);
    });
    const struct
    {
        int theme;
        bool printer;
        const char* name;
    } looks[] = {{Vel_color::light_theme, false, "light"},
                 {Vel_color::dark_theme, false, "dark"},
                 {Vel_color::dark_theme, true, "dark_printer"}};
    for (const auto& look : looks) {
        SCOPED_TRACE(look.name);
        // The editor takes the look when it opens.
        Vel_color::instance()->setTheme(look.theme);
        settings().setEnablePrinterFriendlyColors(look.printer);
        auto* ws = new Workspace(vt7h_demo, nullptr);
        w.tabBar().onAdd(ws);
        Script_manager& scripts = ws->get_device()->get_script_manager();
        ASSERT_EQ(scripts.decoders_count(), 0);
        Vel_bubblebox* popup = nullptr;
        VarnetWidget* editor = open_trigger_editor(w, popup);
        ASSERT_NE(editor, nullptr);
        auto item = [&](int index) { return editor->modeList()->getItem(index).lock(); };

        user_click(*item(1));
        PageVarnetEdge* edge = editor->edgePage();
        ASSERT_TRUE(test_wait::until_serving_events([&] { return edge->isVisible(); }));
        const int polarity = edge->polarityBox()->currentIndex() == 0 ? 1 : 0;
        ASSERT_TRUE(choose_with_mouse(*edge->polarityBox(), polarity));

        user_click(*item(varnet::page_no_protocols));
        PageVarnetNoProtocols* none = editor->noProtocolsPage();
        ASSERT_TRUE(test_wait::until_serving_events([&] { return none->isVisible(); }));
        EXPECT_FALSE(editor->okButton()->isEnabled());
        popup->grab().save(pictureFile(QStringLiteral("protocol_page_before_wizard_%1.png").arg(look.name)));

        modal_answer<DecoderWizard> wizard([](DecoderWizard* dialog) {
            if (!wizard_test::finish_with_script(*dialog, QStringLiteral("i2c.js")))
                dialog->reject();
        });
        user_click(*none->addButton());
        ASSERT_TRUE(test_wait::until_serving_events([&] { return wizard.count() == 1 && is_open(popup); }));
        ASSERT_EQ(scripts.decoders_count(), 1);
        const std::shared_ptr<script::decoder> decoder = scripts.get_decoders().front();

        // The decoder's item after the fixed ones, chosen, and its page
        // shown; "Protocol trigger" (for a workspace without decoders) gone.
        ASSERT_EQ(editor->protocolPages().size(), 1u);
        PageVarnetProtocols* page = editor->protocolPages().front().get();
        EXPECT_EQ(editor->modeList()->getCurrentItem(), varnet::first_protocol_page);
        EXPECT_TRUE(
            test_wait::until_serving_events([&] { return page->isVisible() && !none->isVisible(); }));
        EXPECT_EQ(item(varnet::first_protocol_page)->text(), decoder->get_script_instance_name());
        EXPECT_EQ(page->title()->text(), decoder->get_script_instance_name());
        EXPECT_NE(page->form(), nullptr);
        EXPECT_TRUE(item(varnet::page_no_protocols)->isHidden());
        EXPECT_TRUE(test_wait::until_serving_events([&] { return editor->okButton()->isEnabled(); }));
        popup->grab().save(pictureFile(QStringLiteral("protocol_page_after_wizard_%1.png").arg(look.name)));

        user_click(*item(1));
        ASSERT_TRUE(test_wait::until_serving_events([&] { return edge->isVisible(); }));
        EXPECT_EQ(edge->polarityBox()->currentIndex(), polarity);
        ASSERT_NO_FATAL_FAILURE(escape_closes(w, *popup));
    }
}
