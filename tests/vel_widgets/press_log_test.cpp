// Every kind of kit button writes its click-log line once per press, the
// same line whatever presses it (the mouse, Space, Return, a shortcut), and
// before what the press starts: owners act on pressed() or on clicked().
// A press also takes the "new" badge away, from the keyboard as from the
// mouse.

#include "test_helpers.h"

#include "vel_widgets/bubbles/vel_bubblebox_item.h"
#include "vel_widgets/bubbles/vel_bubblelist_item.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_checkbox.h"
#include "vel_widgets/controls/vel_radiobutton.h"
#include "vel_widgets/controls/vel_toggleswitch.h"
#include "vel_widgets/controls/vel_toolbutton.h"
#include "vel_widgets/controls/vel_toolbutton_editor.h"
#include "vel_widgets/controls/vel_warningbutton.h"
#include "vel_widgets/sections/vel_toolbox_button.h"
#include "vel_widgets/tabs/vel_tab_item.h"
#include "vel_widgets/tabs/vel_tabbar_buttons.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Vel_widgets;

namespace {

// One kind of button, built in the parent with the log name "Kit/Press"
// (and the badge where it has one), and the line its first press writes.
struct ButtonKind
{
    const char* kind;
    std::function<QAbstractButton*(QWidget& parent)> make;
    QString line;
};

template <typename Button>
Button* named(Button* button)
{
    button->setLogName(QStringLiteral("Kit/Press"));
    return button;
}

const QString clicked = QStringLiteral("\"Kit/Press\" clicked");

std::vector<ButtonKind> button_kinds(QWidget& page)
{
    return {
        {"button", [](QWidget& p) { return named(new Vel_button(&p, QStringLiteral("Apply"), true)); },
         clicked},
        {"tool button",
         [](QWidget& p) {
             return named(new Vel_toolbutton(&p, Vel_icon_id::save, QStringLiteral("Save as"), true));
         },
         clicked},
        {"selector",
         [](QWidget& p) { return named(new Vel_toolbutton_editor(&p, QStringLiteral("KT4"), true)); },
         clicked},
        {"warning", [](QWidget& p) { return named(new Vel_warningbutton(&p, QStringLiteral("Timings"))); },
         clicked},
        {"tab bar plus", [](QWidget& p) { return named(new Vel_tabbar_buttonplus(&p)); }, clicked},
        {"tab bar settings", [](QWidget& p) { return named(new Vel_tabbar_buttonsettting(&p)); }, clicked},
        {"tab close", [&page](QWidget& p) { return named(new Vel_tabbarbuttonclosetab(&page, &p)); },
         clicked},
        {"tab item",
         [](QWidget& p) { return named(new Vel_tab_item_textonly(&p, 2, QStringLiteral("General"), true)); },
         QStringLiteral("\"Kit/Press\" 2 clicked")},
        {"bubble entry",
         [](QWidget& p) { return named(new Vel_bubblebox_item(&p, QStringLiteral("Rename"))); }, clicked},
        {"list entry",
         [](QWidget& p) { return named(new Vel_bubblelist_item(0, QStringLiteral("/x10"), &p)); },
         QStringLiteral("\"Kit/Press/x10\" clicked")},
        {"check box", [](QWidget& p) { return named(new Vel_checkbox(&p, QStringLiteral("Center"), true)); },
         QStringLiteral("\"Kit/Press\" checked")},
        {"switch", [](QWidget& p) { return named(new Vel_toggleswitch(&p)); },
         QStringLiteral("\"Kit/Press\" checked")},
        {"radio button",
         [](QWidget& p) { return named(new Vel_radiobutton(&p, QStringLiteral("Dark"), true)); },
         QStringLiteral("\"Kit/Press\" checked")},
        {"section header",
         [](QWidget& p) { return named(new Vel_toolbox_button(&p, QStringLiteral("Views"), true)); },
         QStringLiteral("\"Kit/Press\" expanded")},
    };
}

// Space held down: one press, the key's repeats, one release.
void holdSpace(QWidget* widget)
{
    QTest::keyPress(widget, Qt::Key_Space);
    for (int repeat = 0; repeat < 2; ++repeat) {
        QKeyEvent again(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
        QApplication::sendEvent(widget, &again);
    }
    QTest::keyRelease(widget, Qt::Key_Space);
}

// The number of times the line was logged when each of the button's
// handlers ran: pressed() and clicked(), and the kinds' own signals.
class HandlerWatch
{
public:
    HandlerWatch(QAbstractButton& button, const LogCapture& log, const QString& line)
    {
        const auto seen = [this, &log, line] { counts << log.exactCount(line); };
        QObject::connect(&button, &QAbstractButton::pressed, &receiver, seen);
        QObject::connect(&button, &QAbstractButton::clicked, &receiver, seen);
        if (auto* close = qobject_cast<Vel_tabbarbuttonclosetab*>(&button))
            QObject::connect(close, &Vel_tabbarbuttonclosetab::pressed, &receiver, seen);
        if (auto* selector = qobject_cast<Vel_toolbutton_editor*>(&button))
            QObject::connect(selector, &Vel_toolbutton_editor::clicked, &receiver, seen);
    }

    QList<int> counts;

private:
    QObject receiver;
};

} // namespace

// Each kind, fresh for each way of pressing it: a left click, a right
// click (every mouse press is logged), Space held down with the key's
// repeats, a shortcut. One line each time; every handler that runs finds
// it logged already; the badge is gone.
TEST(PressLog, EveryKindLogsEachPressOnceBeforeItsHandlers)
{
    QWidget page;
    const struct
    {
        const char* way;
        bool handlersRun;
        std::function<void(QWidget& window, QAbstractButton& button)> press;
    } ways[] = {
        {"left click", true, [](QWidget&, QAbstractButton& b) { clickMouse(&b, b.rect().center()); }},
        {"right click", false,
         [](QWidget&, QAbstractButton& b) { clickMouse(&b, b.rect().center(), Qt::RightButton); }},
        {"Space", true, [](QWidget&, QAbstractButton& b) { holdSpace(&b); }},
        {"shortcut", true,
         [](QWidget& window, QAbstractButton& b) {
             b.setShortcut(QKeySequence(Qt::ALT | Qt::Key_K));
             QTest::keyClick(&window, Qt::Key_K, Qt::AltModifier);
             // The shortcut's click lets the button up a moment later.
             ASSERT_TRUE(runEventLoopUntil([&] { return !b.isDown(); }));
         }},
    };
    for (const ButtonKind& kind : button_kinds(page)) {
        for (const auto& way : ways) {
            SCOPED_TRACE(std::string(kind.kind) + ", " + way.way);
            QWidget window;
            window.resize(300, 100);
            QAbstractButton* button = kind.make(window);
            window.show();
            window.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
            button->setFocus();
            LogCapture log;
            HandlerWatch handlers(*button, log, kind.line);

            way.press(window, *button);

            EXPECT_EQ(log.infoLines(), QStringList{kind.line});
            if (way.handlersRun) {
                EXPECT_FALSE(handlers.counts.isEmpty()) << "no handler ran";
            }
            for (const int count : handlers.counts)
                EXPECT_EQ(count, 1) << "a handler ran before the line";
            if (const auto* badge = dynamic_cast<const Vel_standardnew*>(button)) {
                EXPECT_FALSE(badge->hasNewMark());
            }
        }
    }
}

// In a dialog, Return on the focused button, and Return or Enter where the
// focus is in a field (the dialog's default button answers), log the press
// of the button they click, once, before its clicked().
TEST(PressLog, ReturnInADialogLogsThePressOfTheButtonItClicks)
{
    const struct
    {
        const char* focus;
        Qt::Key key;
        const char* line;
    } cases[] = {
        {"Apply", Qt::Key_Return, "\"Dialog/Apply\" clicked"},
        {"field", Qt::Key_Return, "\"Dialog/OK\" clicked"},
        {"field", Qt::Key_Enter, "\"Dialog/OK\" clicked"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(std::string(each.focus) + (each.key == Qt::Key_Enter ? ", Enter" : ", Return"));
        QDialog dialog;
        auto* layout = new QVBoxLayout(&dialog);
        auto* field = new QLineEdit(&dialog);
        auto* apply = new Vel_button(&dialog, QStringLiteral("Apply"));
        auto* ok = new Vel_button(&dialog, QStringLiteral("OK"));
        apply->setLogName(QStringLiteral("Dialog/Apply"));
        ok->setLogName(QStringLiteral("Dialog/OK"));
        ok->setDefault(true);
        for (QWidget* each_widget :
             {static_cast<QWidget*>(field), static_cast<QWidget*>(apply), static_cast<QWidget*>(ok)})
            layout->addWidget(each_widget);
        dialog.show();
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        QWidget* focus =
            QString::fromLatin1(each.focus) == QLatin1String("Apply") ? static_cast<QWidget*>(apply) : field;
        focus->setFocus();
        const QString line = QString::fromLatin1(each.line);
        LogCapture log;
        HandlerWatch applyHandlers(*apply, log, line);
        HandlerWatch okHandlers(*ok, log, line);

        QTest::keyClick(focus, each.key);

        EXPECT_EQ(log.infoLines(), QStringList{line});
        const QList<int> counts = applyHandlers.counts + okHandlers.counts;
        EXPECT_FALSE(counts.isEmpty()) << "no handler ran";
        for (const int count : counts)
            EXPECT_EQ(count, 1) << "a handler ran before the line";
    }
}
