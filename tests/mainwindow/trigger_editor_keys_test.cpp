// The trigger editor's keys as a keyboard user meets them: Tab goes round
// the editor's shown controls, each showing the kit's focus frame, and no
// key reaches the dock behind the editor; the editor back from the decoder
// wizard holds the pointer and the keys as when a click opened it.

#include "keyboard_focus.h"
#include "popup_actions.h"

#include "common/each_theme.h"
#include "common/picture_file.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/pagevarnetedge.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/pagevarnetnoprotocols.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnet_modes.h"
#include "highlevel/mainwindow/signalarea/comboboxchannels.h"
#include "highlevel/scripts/wizard/decoder/decoderwizard.h"
#include "script_library/modal_helper.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_combobox.h"
#include "vel_widgets/tabs/vel_tab.h"
#include "vel_widgets/tabs/vel_tab_item.h"

#include <QCursor>
#include <QScrollArea>
#include <QScrollBar>
#include <QWindow>

using namespace window_test;
using script_library_test::modal_answer;
using Vel_widgets::Vel_bubblebox;

namespace {

// What of the window behind the editor a key could move: the dock's
// scroll position and the window's own focus.
struct dock_state
{
    explicit dock_state(MainWindow& w)
        : bar(w.toolsPage().findChild<QScrollArea*>()->verticalScrollBar()), at(bar->value()),
          focus(w.focusWidget()), window(w)
    {}

    bool unchanged() const { return bar->value() == at && window.focusWidget() == focus; }

    const QScrollBar* bar;
    int at;
    const QWidget* focus;
    const MainWindow& window;
};

// A key with modifiers as the window system delivers it: to the active
// window, where the open popup takes it first.
bool user_key_with(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QWidget* active = QApplication::activeWindow();
    if (active == nullptr)
        return false;
    QTest::keyClick(active->windowHandle(), key, modifiers);
    return true;
}

// The popup's picture where the control lies, once the popup has laid
// itself out.
QImage picture_of(Vel_bubblebox& popup, const QWidget& control)
{
    popup.grab();
    return popup.grab(QRect(control.mapTo(&popup, QPoint()), control.size())).toImage();
}

// The list's shown items, the edge page's channel and polarity, OK and
// Cancel: the editor's controls in the order they show.
QVector<QWidget*> edge_page_controls(const VarnetWidget& editor)
{
    QVector<QWidget*> controls;
    for (int i = 0; i < editor.modeList()->count(); ++i) {
        Vel_widgets::Vel_tab_item* item = editor.modeList()->getItem(i).lock().get();
        if (!item->isHidden())
            controls << item;
    }
    controls << editor.edgePage()->channelBox() << editor.edgePage()->polarityBox() << editor.okButton()
             << editor.cancelButton();
    return controls;
}

} // namespace

// The editor of an edge trigger opened with a click on "Edit trigger", in
// either theme: Tab from the opening goes round the shown controls in the
// order they show, each framed in the editor's picture, and Shift+Tab goes
// back; Return, the arrows and Page Up and Down stay in the editor too. The
// dock behind keeps its place and its focus all along. Pictures go to
// pictures/trigger_editor_tab_<theme>.png.
TEST_F(WindowTest, TabGoesRoundTheTriggerEditorsShownControlsEachFramed)
{
    popups_closed_at_end guard;
    MainWindow& w = window();
    ASSERT_TRUE(activate(w));
    Workspace* ws = captured_demo(w, kt4_demo);
    ASSERT_NE(ws, nullptr);
    Vel_bubblebox* popup = nullptr;
    VarnetWidget* editor = open_trigger_editor(w, popup);
    ASSERT_NE(editor, nullptr);
    user_click(*editor->modeList()->getItem(varnet::page_edge).lock());
    user_click(*editor->okButton());
    ASSERT_TRUE(test_wait::until_serving_events([&] { return !popup->isVisible(); }));

    in_each_theme([&](const QString& theme) {
        // The editor takes the look when it opens.
        editor = open_trigger_editor(w, popup);
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(test_wait::until_serving_events([&] { return editor->edgePage()->isVisible(); }));
        const QVector<QWidget*> controls = edge_page_controls(*editor);
        const dock_state dock(w);

        QVector<QWidget*> stops;
        for (int press = 0; press <= controls.size(); ++press) {
            ASSERT_TRUE(user_key_with(Qt::Key_Tab, Qt::NoModifier));
            QWidget* focus = QApplication::focusWidget();
            ASSERT_NE(focus, nullptr);
            ASSERT_TRUE(popup->isAncestorOf(focus))
                << described(*focus).toStdString() << " is behind the editor";
            EXPECT_TRUE(focus->isVisible()) << described(*focus).toStdString();
            EXPECT_TRUE(outline_in_accent(picture_of(*popup, *focus), 1))
                << described(*focus).toStdString() << " shows no frame";
            EXPECT_TRUE(dock.unchanged())
                << "Tab to " << described(*focus).toStdString() << " moved the dock";
            stops << focus;
        }
        EXPECT_EQ(stops.mid(0, controls.size()), controls);
        EXPECT_EQ(stops.last(), controls.first()) << "Tab does not go round";
        popup->grab().save(pictureFile(QStringLiteral("trigger_editor_tab_%1.png").arg(theme)));

        ASSERT_TRUE(user_key_with(Qt::Key_Tab, Qt::ShiftModifier));
        EXPECT_EQ(QApplication::focusWidget(), controls.last()) << "Shift+Tab does not go back round";
        ASSERT_TRUE(user_key_with(Qt::Key_Tab, Qt::ShiftModifier));
        EXPECT_EQ(QApplication::focusWidget(), controls.at(controls.size() - 2));

        // The other keys, on the list's first item.
        for (int press = 0; press < 2; ++press)
            ASSERT_TRUE(user_key_with(Qt::Key_Tab, Qt::NoModifier));
        ASSERT_EQ(QApplication::focusWidget(), controls.first());
        for (const Qt::Key key :
             {Qt::Key_Return, Qt::Key_Down, Qt::Key_Up, Qt::Key_PageDown, Qt::Key_PageUp}) {
            SCOPED_TRACE(QKeySequence(key).toString().toStdString());
            ASSERT_TRUE(user_key_with(key, Qt::NoModifier));
            EXPECT_TRUE(popup->isVisible());
            EXPECT_TRUE(popup->isAncestorOf(QApplication::focusWidget()));
            EXPECT_TRUE(dock.unchanged());
        }
        ASSERT_TRUE(user_key_with(Qt::Key_Escape, Qt::NoModifier));
        ASSERT_TRUE(test_wait::until_serving_events([&] { return !popup->isVisible(); }));
    });
    ws->set_modified(false);
    ASSERT_TRUE(w.tabBar().closeTabWithoutQuestion(0));
}

// Every page a KT4 decoding I2C offers, chosen in the editor's list with a
// click: Tab from there goes round stops that each show the frame (boxes of
// a list, time fields, the fields of the protocol's form), passes by the
// areas that only scroll them and comes back to where it started; the dock
// behind keeps its place and its focus.
TEST_F(WindowTest, EachPageOfTheTriggerEditorTabsRoundFramedStops)
{
    popups_closed_at_end guard;
    MainWindow& w = window();
    ASSERT_TRUE(activate(w));
    Workspace* ws = captured_demo(w, kt4_demo, QStringLiteral("i2c.js"));
    ASSERT_NE(ws, nullptr);
    Vel_bubblebox* popup = nullptr;
    VarnetWidget* editor = open_trigger_editor(w, popup);
    ASSERT_NE(editor, nullptr);
    const dock_state dock(w);
    for (int index = 0; index < editor->modeList()->count(); ++index) {
        Vel_widgets::Vel_tab_item* item = editor->modeList()->getItem(index).lock().get();
        if (item->isHidden())
            continue;
        SCOPED_TRACE(item->text().toStdString());
        user_click(*item);
        ASSERT_TRUE(
            test_wait::until_serving_events([&] { return editor->pages()->currentIndex() == index; }));
        QVector<QWidget*> stops;
        for (int press = 0; press < 60; ++press) {
            ASSERT_TRUE(user_key_with(Qt::Key_Tab, Qt::NoModifier));
            QWidget* focus = QApplication::focusWidget();
            ASSERT_NE(focus, nullptr);
            ASSERT_TRUE(popup->isAncestorOf(focus))
                << described(*focus).toStdString() << " is behind the editor";
            if (focus == item)
                break;
            ASSERT_FALSE(stops.contains(focus)) << "Tab came back to " << described(*focus).toStdString();
            stops << focus;
            EXPECT_TRUE(outline_in_accent(picture_of(*popup, *focus), 1))
                << described(*focus).toStdString() << " shows no frame";
        }
        EXPECT_EQ(QApplication::focusWidget(), item) << "Tab does not go round";
        EXPECT_TRUE(dock.unchanged());
    }
    ASSERT_TRUE(user_key_with(Qt::Key_Escape, Qt::NoModifier));
    ws->set_modified(false);
    ASSERT_TRUE(w.tabBar().closeTabWithoutQuestion(0));
}

// "Add a protocol decoder now" on the editor's protocol page, the wizard
// cancelled with the pointer then over the waveform view where the editor
// stood: back, the editor holds the pointer as when a click on "Edit
// trigger" opened it. The row stays lit, the status bar shows no time of
// the waveform under the editor, and Tab and Return stay in the editor.
TEST_F(WindowTest, TheTriggerEditorBackFromTheDecoderWizardIsAsWhenAClickOpenedIt)
{
    popups_closed_at_end guard;
    // The pointer starts outside every window, wherever an earlier test
    // left it: the moves below go through the window system's events only.
    QCursor::setPos(QPoint(-5000, -5000));
    MainWindow& w = window();
    ASSERT_TRUE(activate(w));
    ASSERT_NE(captured_demo(w, kt4_demo), nullptr);
    ASSERT_TRUE(open_sections(w.toolsPage()));
    QAbstractButton* edit = dock_button(w, QStringLiteral("Edit trigger"));
    ASSERT_NE(edit, nullptr);
    bring_into_view_in_place(*edit);
    user_move(w.mainStatusBar());
    Vel_bubblebox* popup = open_by_click(*edit);
    ASSERT_TRUE(is_open(popup));
    auto* editor = popup->findChild<VarnetWidget*>();
    ASSERT_NE(editor, nullptr);
    const QString time_shown = w.mainStatusBar().cursorItem().time();
    ASSERT_TRUE(shows_accent(*edit));
    user_click(*editor->modeList()->getItem(varnet::page_no_protocols).lock());
    PageVarnetNoProtocols* page = editor->noProtocolsPage();
    ASSERT_TRUE(test_wait::until_serving_events([&] { return page->isVisible(); }));

    WorkspacePainter& view = w.waveformView();
    const QPoint over_view = popup->geometry().center();
    ASSERT_TRUE(view.rect().contains(view.mapFromGlobal(over_view)));
    modal_answer<DecoderWizard> wizard([&](DecoderWizard* dialog) {
        dialog->reject();
        // The dialog has gone and the editor is not back yet: the pointer,
        // where it was, is over the view for the window behind.
        QTest::mouseMove(w.windowHandle(), w.mapFromGlobal(over_view));
    });
    user_click(*page->addButton());
    ASSERT_TRUE(test_wait::until_serving_events([&] { return wizard.count() == 1 && is_open(popup); }));
    settle();

    EXPECT_TRUE(shows_accent(*edit)) << "the row is not lit";
    EXPECT_EQ(w.mainStatusBar().cursorItem().time(), time_shown) << "a time of the view under the editor";
    const dock_state dock(w);
    for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Return}) {
        ASSERT_TRUE(user_key_with(key, Qt::NoModifier));
        EXPECT_TRUE(popup->isAncestorOf(QApplication::focusWidget()));
        EXPECT_TRUE(dock.unchanged());
    }
    ASSERT_TRUE(user_key_with(Qt::Key_Escape, Qt::NoModifier));
    settle();
    EXPECT_FALSE(popup->isVisible());
    EXPECT_FALSE(shows_accent(*edit)) << "the row is lit once the editor has gone";
    w.tabBar().getCurrentWorkspace()->set_modified(false);
    ASSERT_TRUE(w.tabBar().closeTabWithoutQuestion(0));
}
