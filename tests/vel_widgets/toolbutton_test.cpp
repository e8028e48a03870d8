/*
 * Checks three kinds of button, a tool button, a checkable selector and a warning, for their
 * width, colours, log lines and answers to mouse and keyboard. Expected widths come from one
 * formula in the fixture, and expected colours from the theme or, for the warning, from a fixed
 * orange. Events are sent straight to the widgets, with press and release apart where the order
 * matters, and signal spies and a log capture record what comes back. Several tests rest on what a
 * button lets through: a checked selector passes its click to the parent, and Return goes on to
 * the dialog.
 */
#include "test_helpers.h"

#include "common/event_counter.h"
#include "vel_widgets/controls/vel_single_new.h"
#include "vel_widgets/controls/vel_toolbutton.h"
#include "vel_widgets/controls/vel_toolbutton_editor.h"
#include "vel_widgets/controls/vel_warningbutton.h"
#include "vel_widgets/theme/vel_color.h"
#include "vel_widgets/theme/vel_font.h"
#include "vel_widgets/theme/vel_paint.h"

#include <QApplication>
#include <QDialog>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Vel_widgets;

namespace {

// Counts the mouse presses that reach it.
class PressCatcher : public QWidget
{
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        ++presses;
        // Accepting ends the event's way up the parent chain; the default handler would ignore it
        // and pass it on.
        e->accept();
    }
};

// Supplies a shown parent window 500 px wide, so the buttons placed in it have room for their
// whole text.
class ToolButtonTest : public ::testing::Test
{
protected:
    ToolButtonTest()
    {
        window.resize(500, 200);
        window.show();
    }

    // The width a button needs for its text: the text in the kit's font plus 45 px, and 22 px more
    // for a badge. A text 40 px wide gives 85, or 107 with the badge. A change to the buttons' own
    // spacing has to be matched here.
    static int fitted(const QString& text, bool badge = false)
    {
        return textWidth(kitFont(), text) + 45 + (badge ? 22 : 0);
    }

    QWidget window;
};

// Sends the double click event alone, without the press and release that surround it in real use,
// so that a test sees what this event does by itself.
void doubleClick(QWidget* widget, const QPoint& pos)
{
    QMouseEvent event(QEvent::MouseButtonDblClick, pos, widget->mapToGlobal(pos), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // sendEvent() delivers before it returns and leaves the event with the caller, so one on the
    // stack will do.
    QApplication::sendEvent(widget, &event);
}

} // namespace

TEST_F(ToolButtonTest, BuiltToItsTextAndTheParentsWidth)
{
    // On the stack despite its parent: it goes at the end of the test body, before the fixture's
    // window, and takes itself off the parent's list of children.
    Vel_toolbutton button(&window, Vel_icon_id::save, QStringLiteral("Save as"));
    EXPECT_EQ(button.height(), 35);
    EXPECT_EQ(button.font().pixelSize(), 14);
    EXPECT_EQ(button.minimumWidth(), fitted("Save as"));
    Vel_toolbutton_editor editor(&window, QStringLiteral("VT7H"), true);
    EXPECT_TRUE(editor.isCheckable());
    EXPECT_EQ(editor.minimumWidth(), fitted("VT7H", true));
    // The minimum width is measured again for each new text, and the badge's share stays in it.
    editor.setText(QStringLiteral("VT7M"));
    EXPECT_EQ(editor.minimumWidth(), fitted("VT7M", true));
    button.setText(QStringLiteral("Open"));
    EXPECT_EQ(button.minimumWidth(), fitted("Open"));
}

TEST_F(ToolButtonTest, WithoutAParentTheyKeepTheirOwnWidth)
{
    // These used to take the width of a parent they were not given.
    Vel_toolbutton button(nullptr, Vel_icon_id::save, QStringLiteral("Save"));
    Vel_toolbutton_editor editor(nullptr, QStringLiteral("VT7H"));
    Vel_warningbutton warning(nullptr, QStringLiteral("Memory incoherence"));
    // The element type is spelled out because the three addresses have different types, from which
    // none could be deduced.
    for (QWidget* widget : std::initializer_list<QWidget*>{&button, &editor, &warning}) {
        EXPECT_GE(widget->width(), widget->minimumWidth());
        // Painting is a second place where a missing parent could matter, so each one is rendered
        // too.
        renderWidget(widget);
    }
}

TEST_F(ToolButtonTest, NarrowButtonOffersItsTextAsToolTipAndSettlesInOnePass)
{
    Vel_toolbutton button(&window, Vel_icon_id::save, QStringLiteral("Export as CSV"));
    button.show();
    // The minimum equals the text's width, and resize() respects it; without this line the button
    // could not be made too narrow.
    button.setMinimumWidth(0);
    const int text_fit = fitted("Export as CSV");
    // Set up after show(), so the resize events of the first showing are not counted.
    event_counter counter(button, QEvent::Resize);

    button.resize(text_fit - 25, 35);
    // One event means that the button accepted the narrow width and did not resize itself in
    // answer.
    EXPECT_EQ(counter.count, 1);
    EXPECT_EQ(button.width(), text_fit - 25);
    EXPECT_EQ(button.toolTip(), QStringLiteral("Export as CSV"));
    // Painting keeps the width it was given.
    renderWidget(&button);
    EXPECT_EQ(button.width(), text_fit - 25);
    EXPECT_EQ(counter.count, 1);

    // Room to spare: it shrinks to its text and drops the tool tip.
    counter.count = 0;
    button.resize(text_fit + 60, 35);
    EXPECT_EQ(button.width(), text_fit);
    EXPECT_TRUE(button.toolTip().isEmpty());
    // Two events: the width asked for, then the button's own step back to its text. A third would
    // mean that it had not settled.
    EXPECT_EQ(counter.count, 2);
}

TEST_F(ToolButtonTest, DisabledButtonReportsAtRelease)
{
    Vel_toolbutton button(&window, Vel_icon_id::save, QStringLiteral("Save"));
    button.show();
    button.setLogName(QStringLiteral("Mainwindow/Dock/Save"));
    button.setEnabled(false);
    QSignalSpy disabled_press(&button, &Vel_toolbutton::pressedWhileDisabled);
    QSignalSpy clicked(&button, &QPushButton::clicked);
    LogCapture log;
    pressMouse(&button, QPoint(10, 17));
    // The press alone reports nothing; signal and log line both wait for the release.
    EXPECT_EQ(disabled_press.count(), 0);
    EXPECT_TRUE(log.infoLines().isEmpty());
    releaseMouse(&button, QPoint(10, 17));
    EXPECT_EQ(disabled_press.count(), 1);
    // The report replaces the click: commands connected to clicked() must not run.
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_EQ(log.infoLines(),
              QStringList{QStringLiteral("\"Mainwindow/Dock/Save\" clicked while disabled")});
}

// A press whose command disables the button (a duplicate running, say) was
// a click: its release reports no press on a disabled button.
TEST_F(ToolButtonTest, APressThatDisablesTheButtonIsAClickOnly)
{
    Vel_toolbutton button(&window, Vel_icon_id::clone, QStringLiteral("Duplicate workspace"));
    button.show();
    button.setLogName(QStringLiteral("Mainwindow/Dock/Workspace/Duplicate"));
    // Runs inside the press, so the button is already disabled when the release arrives.
    QObject::connect(&button, &QPushButton::pressed, [&] { button.setEnabled(false); });
    QSignalSpy disabled_press(&button, &Vel_toolbutton::pressedWhileDisabled);
    LogCapture log;
    clickMouse(&button, QPoint(10, 17));
    // The state at the press decides, not the state at the release.
    EXPECT_EQ(disabled_press.count(), 0);
    EXPECT_EQ(log.infoLines(),
              QStringList{QStringLiteral("\"Mainwindow/Dock/Workspace/Duplicate\" clicked")});
    // Pressed again, now that it is disabled: that one is reported.
    clickMouse(&button, QPoint(10, 17));
    EXPECT_EQ(disabled_press.count(), 1);
    EXPECT_EQ(log.infoLines().size(), 2);
    // value() returns an empty string when the line is missing, so a failed size check above leads
    // to a second failure and not to a crash.
    EXPECT_EQ(log.infoLines().value(1),
              QStringLiteral("\"Mainwindow/Dock/Workspace/Duplicate\" clicked while disabled"));
}

TEST_F(ToolButtonTest, EnabledPressLogsAndDropsTheBadge)
{
    Vel_toolbutton button(&window, Vel_icon_id::save, QStringLiteral("Save"), true);
    button.show();
    // The signal comes from the shared instance and not from the button, so the spy has to sit
    // there.
    QSignalSpy badge(Vel_single_new::instance(), &Vel_single_new::newMarkChanged);
    LogCapture log;
    clickMouse(&button, QPoint(10, 17));
    // Without a log name the press is silent, yet it still clears the badge.
    EXPECT_TRUE(log.infoLines().isEmpty());
    EXPECT_EQ(badge.count(), 1);
    EXPECT_FALSE(button.hasNewMark());
    button.setLogName(QStringLiteral("Mainwindow/Dock/Save"));
    clickMouse(&button, QPoint(10, 17));
    // Exactly one line, although the button was clicked twice: the click before the naming left
    // none.
    EXPECT_EQ(log.infoLines(), QStringList{QStringLiteral("\"Mainwindow/Dock/Save\" clicked")});
}

TEST_F(ToolButtonTest, PaintsIconTextAndBadgeInTheStatesColour)
{
    Vel_toolbutton button(&window, Vel_icon_id::save, QStringLiteral("IIII"), true);
    button.show();
    const QColor background = Vel_color::getColor(Vel_color::Role::Background);
    QImage image = renderWidget(&button);
    EXPECT_EQ(button.width(), fitted("IIII", true));
    // The first 34 columns hold the icon. Its pixels are checked apart from the badge, whose
    // orange would not match.
    EXPECT_TRUE(
        inkIsColour(image, background, Vel_color::getColor(Vel_color::Role::Text), QRect(0, 0, 34, 35)));
    // The badge lies in a square of 20 px that ends 5 px short of the right edge.
    EXPECT_TRUE(containsColor(image, Vel_color::getColor(Vel_color::Role::Orange),
                              QRect(button.width() - 25, 7, 20, 20)));
    setHovered(&button, true);
    image = renderWidget(&button);
    EXPECT_TRUE(
        inkIsColour(image, background, Vel_color::getColor(Vel_color::Role::Accent), QRect(0, 0, 34, 35)));
    // The hover is not taken back first, so the disabled colour must win over the accent.
    button.setEnabled(false);
    image = renderWidget(&button);
    EXPECT_TRUE(
        inkIsColour(image, background, Vel_color::getColor(Vel_color::Role::Disabled), QRect(0, 0, 34, 35)));
}

TEST_F(ToolButtonTest, EditorPressChecksAndReportsItself)
{
    // Stands in for whatever holds the selector, and shows which presses get through to it.
    PressCatcher parent;
    parent.resize(300, 100);
    auto* editor = new Vel_toolbutton_editor(&parent, QStringLiteral("VT7H"));
    parent.show();
    QSignalSpy clicked(editor, &Vel_toolbutton_editor::clicked);

    pressMouse(editor, QPoint(10, 17), Qt::RightButton); // not the left button alone
    releaseMouse(editor, QPoint(10, 17), Qt::RightButton);
    EXPECT_EQ(clicked.count(), 0);
    parent.presses = 0; // a button leaves other buttons' presses to its parent

    clickMouse(editor, QPoint(10, 17));
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.at(0).at(0).value<Vel_toolbutton_editor*>(), editor);
    EXPECT_TRUE(editor->isChecked());
    // The press that checked the selector was used up there and did not reach the parent as well.
    EXPECT_EQ(parent.presses, 0);

    // Checked: the click changes nothing and goes on to the parent.
    clickMouse(editor, QPoint(10, 17));
    EXPECT_TRUE(editor->isChecked());
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(parent.presses, 1);
}

// Space on the focused selector does what a press does: it checks an
// unchecked one and reports it once, and leaves a checked one alone.
// Return is the dialog's: its default button answers, the selector stays.
TEST_F(ToolButtonTest, EditorSpaceChecksLikeAPressAndReturnIsLeftToTheDialog)
{
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* editor = new Vel_toolbutton_editor(&dialog, QStringLiteral("VT7H"));
    auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
    // QDialog clicks its default button on a Return that the focused widget leaves unhandled.
    // Nothing connects this button to accept(), so the dialog stays open for the checks.
    ok->setDefault(true);
    layout->addWidget(editor);
    layout->addWidget(ok);
    dialog.show();
    QSignalSpy clicked(editor, &Vel_toolbutton_editor::clicked);
    QSignalSpy accepted(ok, &QPushButton::clicked);
    editor->setFocus();

    QTest::keyClick(editor, Qt::Key_Space);
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.at(0).at(0).value<Vel_toolbutton_editor*>(), editor);
    EXPECT_TRUE(editor->isChecked());
    QTest::keyClick(editor, Qt::Key_Space);
    // The second Space neither unchecks the selector nor reports it again.
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_TRUE(editor->isChecked());
    QTest::keyClick(editor, Qt::Key_Return);
    // Proves that the selector let Return through: the click on OK can come about only by way of
    // the dialog.
    EXPECT_EQ(accepted.count(), 1);
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_TRUE(editor->isChecked());
}

// The focus frame shows where the keyboard put the focus, on no other row.
TEST_F(ToolButtonTest, EditorFrameShowsWhereTabPutTheFocus)
{
    auto* layout = new QVBoxLayout(&window);
    auto* first = new Vel_toolbutton_editor(&window, QStringLiteral("KT4"));
    auto* second = new Vel_toolbutton_editor(&window, QStringLiteral("RM3"));
    layout->addWidget(first);
    layout->addWidget(second);
    // The window was shown before these rows existed, so they need a show() of their own.
    first->show();
    second->show();
    window.activateWindow();
    // Without an active window QApplication::focusWidget() stays null, and the check after Tab
    // would fail for the wrong reason.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    first->setFocus();
    // A real Tab key, so that the focus arrives with a keyboard reason; setFocus() gives no such
    // reason by default.
    QTest::keyClick(first, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), second);
    const QColor accent = Vel_color::getColor(Vel_color::Role::Accent);
    // Samples the middle of the topmost pixel row, which lies on the frame and away from its
    // corners.
    const auto topEdge = [](QWidget* row) {
        const QImage image = renderWidget(row);
        return image.pixelColor(image.width() / 2, 0);
    };
    EXPECT_EQ(topEdge(second), accent);
    // The row that lost the focus must show plain background there again.
    EXPECT_EQ(topEdge(first), Vel_color::getColor(Vel_color::Role::Background));
}

TEST_F(ToolButtonTest, EditorDoubleClickReportsEvenWhenChecked)
{
    Vel_toolbutton_editor editor(&window, QStringLiteral("VT7H"));
    editor.show();
    QSignalSpy doubled(&editor, &Vel_toolbutton_editor::double_clicked);
    QSignalSpy clicked(&editor, &Vel_toolbutton_editor::clicked);
    LogCapture log;
    doubleClick(&editor, QPoint(10, 17));
    EXPECT_EQ(doubled.count(), 1);
    EXPECT_EQ(clicked.count(), 0); // a double click is no click of its own
    editor.setChecked(true);
    doubleClick(&editor, QPoint(10, 17));
    ASSERT_EQ(doubled.count(), 2);
    EXPECT_EQ(doubled.at(1).at(0).value<Vel_toolbutton_editor*>(), &editor);
    // No log name was set; the line carries the selector's text and goes to the debug level.
    EXPECT_TRUE(log.debugLines().contains(QStringLiteral("\"VT7H\" DblClicked")));
}

TEST_F(ToolButtonTest, EditorHighlightDotOnlyWhileUnchecked)
{
    Vel_toolbutton_editor editor(&window, Vel_icon_id::table, QStringLiteral("Packet view"));
    editor.show();
    const QColor orange = Vel_color::getColor(Vel_color::Role::Orange);
    const QColor background = Vel_color::getColor(Vel_color::Role::Background);
    editor.setHighlight(true);
    EXPECT_TRUE(editor.getHighlight());
    QImage image = renderWidget(&editor);
    // 6 px disc from x 19 and y ((35 - 13) * 7) / 8 = 19, over the icon's corner.
    QRect dot;
    // Collects the bounding box of all orange pixels in the icon's columns. The colour range is
    // wide enough for blended edge pixels, so the box shows the disc's full extent.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < 34; ++x) {
            const QColor p = image.pixelColor(x, y);
            if (p.red() > 200 && p.green() > 60 && p.green() < 160 && p.blue() < 100)
                dot |= QRect(x, y, 1, 1);
        }
    }
    EXPECT_EQ(dot, QRect(19, 19, 6, 6));
    // Inside the disc, which spans 19 to 24 both ways, the colour must be exact.
    EXPECT_EQ(pixelAt(image, 21, 21), orange);

    clickMouse(&editor, QPoint(60, 17)); // checking clears it
    EXPECT_FALSE(editor.getHighlight());
    editor.setHighlight(true); // refused while checked
    EXPECT_FALSE(editor.getHighlight());
    image = renderWidget(&editor);
    EXPECT_FALSE(containsColor(image, orange));
    // The checked bar at the left edge.
    EXPECT_EQ(pixelAt(image, 1, 17), Vel_color::getColor(Vel_color::Role::Accent));
    // Accent at x 1 and background at x 3: the bar ends after 3 px at the latest.
    EXPECT_EQ(pixelAt(image, 3, 17), background);
}

TEST_F(ToolButtonTest, WarningAnnouncesEveryVisibilityCall)
{
    Vel_warningbutton warning(&window, QStringLiteral("Timings incoherence"));
    QSignalSpy adjusted(&warning, &Vel_warningbutton::sizeAdjusted);
    warning.setVisible(true);
    warning.hide();
    warning.hide(); // hidden already: announced all the same
    warning.show();
    // Four calls, four signals. The second hide() changes nothing and brings no hide event, so the
    // signal must come from the call itself and not from show and hide events.
    EXPECT_EQ(adjusted.count(), 4);
}

TEST_F(ToolButtonTest, WarningIsOrangeInBothThemesAndAccentUnderTheMouse)
{
    for (int theme : {Vel_color::light_theme, Vel_color::dark_theme}) {
        ThemeGuard guard(theme);
        Vel_warningbutton warning(&window, QStringLiteral("IIII"));
        warning.updateColors();
        warning.show();
        EXPECT_EQ(warning.height(), 40);
        // Looked up inside the loop, because the role's colour depends on the theme in force.
        const QColor background = Vel_color::getColor(Vel_color::Role::Background);
        QImage image = renderWidget(&warning);
        // A literal instead of a theme role: the same orange is expected in both rounds.
        EXPECT_TRUE(inkIsColour(image, background, QColor(0xff, 0x66, 0x00), QRect(0, 0, 34, 40)));
        // The icon ends before x 35, so this area answers for the text.
        EXPECT_TRUE(containsColor(image, QColor(0xff, 0x66, 0x00), QRect(35, 0, 60, 40)));
        setHovered(&warning, true);
        image = renderWidget(&warning);
        EXPECT_TRUE(containsColor(image, Vel_color::getColor(Vel_color::Role::Accent), QRect(35, 0, 60, 40)));
    }
}

TEST_F(ToolButtonTest, WarningPressLogsEvenWithoutAName)
{
    Vel_warningbutton warning(&window, QStringLiteral("Incompatible trigger"));
    warning.show();
    LogCapture log;
    clickMouse(&warning, QPoint(10, 20));
    warning.setLogName(QStringLiteral("Mainwindow/Dock/Warning_BadTrigger"));
    clickMouse(&warning, QPoint(10, 20));
    // An empty name still yields a line, with empty quotes; the tool button stays silent in that
    // case.
    EXPECT_EQ(log.infoLines(),
              (QStringList{QStringLiteral("\"\" clicked"),
                           QStringLiteral("\"Mainwindow/Dock/Warning_BadTrigger\" clicked")}));
}

TEST_F(ToolButtonTest, NarrowWarningKeepsItsWidthWithoutToolTip)
{
    Vel_warningbutton warning(&window, QStringLiteral("Incompatible protocoles"));
    warning.setText(QStringLiteral("Incompatible protocoles"));
    warning.show();
    // As with the tool button, the minimum has to go before the warning can be made too narrow.
    warning.setMinimumWidth(0);
    const int text_fit = fitted("Incompatible protocoles");
    event_counter counter(warning, QEvent::Resize);
    warning.resize(text_fit - 40, 40);
    renderWidget(&warning);
    EXPECT_EQ(counter.count, 1);
    EXPECT_EQ(warning.width(), text_fit - 40);
    // Here it differs from the tool button, which offers its cut text as a tool tip.
    EXPECT_TRUE(warning.toolTip().isEmpty());
    warning.resize(text_fit + 40, 40);
    // With room to spare it goes back to its text's width, just as the tool button does.
    EXPECT_EQ(warning.width(), text_fit);
}

TEST_F(ToolButtonTest, WarningInARoomyLayoutShowsItsWholeText)
{
    QWidget dock;
    auto* layout = new QVBoxLayout(&dock);
    // Built without a parent, it becomes the dock's child when its layout takes it in, and is
    // deleted with the dock.
    auto* warning = new Vel_warningbutton(nullptr, QStringLiteral("Incompatible busses"));
    // The alignment makes the layout give the warning its preferred width instead of stretching it
    // across the 400 px.
    layout->addWidget(warning, 0, Qt::AlignLeft);
    dock.resize(400, 100);
    dock.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(warning->width(), fitted("Incompatible busses"));
}
