// Every control of the dock that a user can press, pressed as a user does,
// each checked for what it must do: a device or trigger control opens its
// list, slider or popup; "Center on trigger" and the position slider change
// the trigger; the workspace, protocol, view and annotation controls open
// their dialog or change what the window shows.

#include "window_fixture.h"

#include "dock_helpers.h"

#include "common/wait_serving_events.h"
#include "features/annotations/manager.h"
#include "features/annotations/marker.h"
#include "features/annotations/markers.h"
#include "global/workspace_settings/trigger_set.h"
#include "highlevel/mainwindow/dock/item_triggerposition.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_ui.h"
#include "vel_widgets/bubbles/vel_bubblebox.h"
#include "vel_widgets/controls/vel_infobox.h"
#include "vel_widgets/controls/vel_slider.h"
#include "vel_widgets/controls/vel_statebox.h"
#include "vel_widgets/sections/vel_toolbox.h"
#include "vel_widgets/sections/vel_toolbox_button.h"

#include <QApplication>
#include <QDialog>
#include <QScrollArea>
#include <QTest>
#include <QTimer>

#include <functional>
#include <map>

using namespace window_test;

namespace {

// Closes every modal window that shows, as a user would with "Cancel", and
// keeps the class names of those it closed.
class modal_closer
{
public:
    // The timer polls for the active modal window because a dialog run with exec() holds up the
    // click that opened it: the caller cannot go on to answer it, but the dialog's own event loop
    // still serves this timer. The callback captures this, and since timer_ is a member, the
    // connection ends with the object.
    modal_closer()
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            // The cast gives null both when no modal window is active and when the active one is
            // not a QDialog. In either case this tick does nothing and a later one looks again.
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr || !dialog->isVisible())
                return;
            // The class name is noted before reject(), which ends the dialog and may let its
            // opener destroy it.
            closed << QString::fromLatin1(dialog->metaObject()->className());
            dialog->reject();
        });
        // The timer repeats, so a dialog that opens after another was rejected is closed too.
        timer_.start(5);
    }

    // The names pile up until the test clears the list, which it does before a press. A name found
    // afterwards therefore belongs to that press.
    QStringList closed;

private:
    QTimer timer_;
};

// A row's popup is looked for among its direct children alone, so a bubble nested deeper or owned
// by another control does not count as opened by this row.
bool any_bubble_shown(QAbstractButton* button)
{
    for (auto* bubble :
         button->findChildren<Vel_widgets::Vel_bubblebox*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (bubble->isVisible())
            return true;
    }
    return false;
}

// Puts away what a press opened, so that the next row is pressed with this popup gone.
void hide_bubbles(QAbstractButton* button)
{
    for (auto* bubble :
         button->findChildren<Vel_widgets::Vel_bubblebox*>(QString(), Qt::FindDirectChildrenOnly))
        bubble->hide();
}

// The usable rows of the open sections with that title, top to bottom.
QList<QAbstractButton*> rows_of(DockPageTools& page, const QString& title)
{
    // The list is a snapshot of raw pointers: it holds while the page keeps these rows and must be
    // asked for again once the sections are rebuilt.
    QList<QAbstractButton*> rows;
    for (auto* box : page.findChildren<Vel_widgets::Vel_toolbox*>()) {
        // A section that is hidden or still closed gives no rows and no error. The callers notice
        // this through the number of rows they pressed.
        if (!box->isVisible() || !box->isChecked() || box->header()->text() != title)
            continue;
        for (QAbstractButton* button : box->findChildren<QAbstractButton*>()) {
            // The header is left out because a press on it would close the section under test. The
            // trigger position's own button is left out because the test drives that control
            // through its slider.
            if (button->isVisible() && button->isEnabled() && button != box->header() &&
                !qobject_cast<item_triggerposition_button*>(button))
                rows << button;
        }
    }
    return rows;
}

// Scrolls the row into the visible part of the dock, then clicks its centre. The page must hold a
// scroll area.
void press(DockPageTools& page, QAbstractButton* button)
{
    page.findChild<QScrollArea*>()->ensureWidgetVisible(button);
    QTest::mouseClick(button, Qt::LeftButton);
}

// A second click on the same row, away from the first: not a double click.
void press_again(QAbstractButton* button)
{
    // press() clicks the centre, and this clicks 8 pixels from the right edge. On a row of 200 by
    // 30 pixels that is (192, 15) against (100, 15), too far apart for a double click.
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier,
                      QPoint(button->width() - 8, button->height() / 2));
}

} // namespace

// For each demo model a tab is opened, its device and trigger rows are pressed one after another,
// the position slider is moved one step, and the tab is closed again. The dock page is the same
// one throughout and shows the tab that is current.
TEST_F(WindowTest, EachDeviceAndTriggerControlOfEachModelDoesWhatItNames)
{
    MainWindow& w = window();
    DockPageTools& page = w.toolsPage();
    for (const QString& serial :
         {kt4_demo, rm3_demo, rm3i_demo, rm5_demo, rm5i_demo, pe6_demo, vt7l_demo, vt7h_demo}) {
        SCOPED_TRACE(serial.toStdString());
        Workspace* ws = open_demo(w, serial);
        EXPECT_TRUE(open_sections(page));
        // Collects the row texts, for the minimum count below and for its failure message.
        QStringList pressed;
        for (const QString& title : {QStringLiteral("Device"), QStringLiteral("Trigger")}) {
            for (QAbstractButton* row : rows_of(page, title)) {
                const QString text = row->text();
                pressed << text;
                // A state box switches a setting in place and opens no bubble, so it is checked
                // against the trigger set instead.
                if (qobject_cast<Vel_widgets::Vel_statebox*>(row)) {
                    // "Center on trigger": trigger A's settings follow the box.
                    const bool before = ws->get_device()->get_trigger_set(0).center_on_trigger;
                    press(page, row);
                    EXPECT_NE(ws->get_device()->get_trigger_set(0).center_on_trigger, before)
                        << text.toStdString();
                    // The second press checks the way back and leaves the trigger as it was for
                    // the rows that follow.
                    press(page, row);
                    EXPECT_EQ(ws->get_device()->get_trigger_set(0).center_on_trigger, before)
                        << text.toStdString();
                    continue;
                }
                press(page, row);
                // The bubble need not be there when the click returns, so the check serves events
                // until it shows.
                EXPECT_TRUE(test_wait::until_serving_events([&] { return any_bubble_shown(row); }))
                    << "\"" << text.toStdString() << "\" opens nothing";
                hide_bubbles(row);
            }
        }
        // Without a minimum the loop would pass with nothing checked if the sections had stayed
        // closed, since rows_of() then returns empty lists.
        EXPECT_GE(pressed.size(), 4) << pressed.join(QStringLiteral(", ")).toStdString();

        // The position slider, one step with the keyboard: the summary's
        // pre-trigger share follows.
        item_triggerposition* position = nullptr;
        // The page may hold position items that are not shown, so the visible one is picked. The
        // pointer stays null if there is none, and the assertion below ends the test.
        for (auto* item : page.findChildren<item_triggerposition*>()) {
            if (item->isVisible())
                position = item;
        }
        ASSERT_NE(position, nullptr);
        const int step = position->value();
        // The presses above may have marked the workspace as modified. The mark is cleared so that
        // finding it set again is the work of the key.
        ws->set_modified(false);
        // The key adds one step, so the position must start below the slider's upper end.
        QTest::keyClick(position->slider(), Qt::Key_Right);
        EXPECT_EQ(position->value(), step + 1);
        EXPECT_TRUE(modified(*ws));
        // The summary gives the share in tens of percent: if the slider stood at 4, the key takes
        // it to 5 and the text must contain "Pre trigger samples: 50%". Hidden info boxes are
        // passed over, as they may hold an outdated text.
        bool shown = false;
        for (auto* info : page.findChildren<Vel_widgets::Vel_infobox*>()) {
            if (info->isVisible() &&
                info->text().contains(QStringLiteral("Pre trigger samples: %1%").arg((step + 1) * 10)))
                shown = true;
        }
        // Gathered for the failure message alone: what the visible summaries said instead.
        QStringList texts;
        for (auto* info : page.findChildren<Vel_widgets::Vel_infobox*>()) {
            if (info->isVisible())
                texts << info->text();
        }
        EXPECT_TRUE(shown) << "position " << step + 1 << ": "
                           << texts.join(QStringLiteral(" | ")).toStdString();
        // The changes above left the workspace modified, so the tab is closed without the question
        // about saving.
        w.tabBar().closeTabWithoutQuestion(0);
    }
}

// A table maps the text of a row to a check of its effect. The test presses the rows section by
// section, looks up the check and runs it after the press. The checks also undo what the press
// did, because the rows share one workspace and one window.
TEST_F(WindowTest, EachWorkspaceProtocolViewAndAnnotationControlDoesWhatItNames)
{
    MainWindow& w = window();
    DockPageTools& page = w.toolsPage();
    auto* ws = new Workspace(rm5_demo, nullptr);
    w.tabBar().onAdd(ws);
    // The capture comes first so that the rows are pressed with data present. A row that were
    // still disabled would be skipped by rows_of() and missed in the count at the end.
    ASSERT_TRUE(run_demo(w, *ws));
    EXPECT_TRUE(open_sections(page));
    // From here on a dialog that blocks inside a click is rejected by the timer, so press()
    // returns. The closer must outlive the presses.
    modal_closer modals;
    // Waits rather than looking once, so that a dialog opened only after the click has returned is
    // found as well.
    const auto closed = [&](const char* name) {
        return test_wait::until_serving_events([&] { return modals.closed.contains(QLatin1String(name)); });
    };

    // Set by the loop just before a press. The checks hold it by reference and so compare with the
    // count of that moment.
    std::uint32_t markers_before = 0;
    // Escape to the widget with the focus: the view, which took it for the
    // placing, once the window is active again after the dialogs.
    const auto escape = [&] {
        w.activateWindow();
        if (test_wait::until_serving_events([&] { return QApplication::focusWidget() != nullptr; }))
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    };
    // What each row must do, by its text; a row missing here fails the test.
    std::map<QString, std::function<bool(QAbstractButton*)>> effects = {
        {"New", [&](QAbstractButton*) { return closed("WorkspaceAddDialog"); }},
        {"Open", [&](QAbstractButton*) { return closed("QFileDialog"); }},
        {"Save", [&](QAbstractButton*) { return closed("QFileDialog"); }},
        {"Save as", [&](QAbstractButton*) { return closed("QFileDialog"); }},
        {"Duplicate workspace",
         [&](QAbstractButton*) {
             // The copy becomes the second tab, at index 1. Closing that one keeps ws, to which
             // the other checks refer, alive at index 0.
             const bool two = test_wait::until_serving_events([&] { return w.tabBar().tabCount() == 2; });
             if (two)
                 w.tabBar().closeTabWithoutQuestion(1);
             return two;
         }},
        {"Export as CSV",
         [&](QAbstractButton* row) {
             // The export popup is a bubble of its row, so it is found and hidden like those of
             // the device rows.
             const bool shown = test_wait::until_serving_events([&] { return any_bubble_shown(row); });
             hide_bubbles(row);
             return shown;
         }},
        {"Add new", [&](QAbstractButton*) { return closed("DecoderWizard"); }},
        {"PacketView",
         [&](QAbstractButton*) {
             // The page is read at once, so the click itself must have switched it. Going back to
             // none makes the next view row start from a closed splitter.
             const bool shown = ws->get_ui()->get_splitter_page() == ws_splitter_page_t::packet;
             ws->get_ui()->setSplitter(ws_splitter_page_t::none);
             return shown;
         }},
        {"HexView",
         [&](QAbstractButton*) {
             const bool shown = ws->get_ui()->get_splitter_page() == ws_splitter_page_t::hex;
             ws->get_ui()->setSplitter(ws_splitter_page_t::none);
             return shown;
         }},
        {"RawView",
         [&](QAbstractButton*) {
             const bool shown = ws->get_ui()->get_splitter_page() == ws_splitter_page_t::raw;
             ws->get_ui()->setSplitter(ws_splitter_page_t::none);
             return shown;
         }},
        {"Add marker",
         [&](QAbstractButton*) {
             // With one marker before the press there must be two after it, and the view must be
             // in a placing mode. Escape then ends the placing, so that the next row is not
             // pressed in the middle of it.
             const bool placing = ordinary_markers(*ws) == markers_before + 1 && w.waveformView().mode() != 0;
             escape();
             return placing;
         }},
        {"Standard measure",
         [&](QAbstractButton*) {
             // Step 1 shows that the measure has begun and waits for its place. As with the
             // marker, Escape leaves the mode whatever the result.
             const bool placing = w.waveformView().mode() != 0 && w.waveformView().place_step() == 1;
             escape();
             return placing;
         }},
        {"Custom measure", [&](QAbstractButton*) { return closed("MeasureDialog"); }},
        {"Show/Hide annotation",
         [&](QAbstractButton* row) {
             // The press must switch off both the workspace's mode and the row's check mark, and
             // the second press must bring both back. The annotations are thus shown again for the
             // rows that follow.
             const bool hidden = !ws->get_ui()->get_annotation_mode() && !row->isChecked();
             press_again(row);
             return hidden && ws->get_ui()->get_annotation_mode() && row->isChecked();
         }},
        {"Delete all annotation", [&](QAbstractButton*) { return ordinary_markers(*ws) == 0; }},
    };

    // A marker for "Delete all annotation" to remove.
    ws->get_device()->get_annotations().get_markers().add_marker(annotations::marker_ordinary);
    QStringList pressed;
    for (const QString& title : {QStringLiteral("Workspace"), QStringLiteral("Protocols"),
                                 QStringLiteral("Views"), QStringLiteral("Annotate")}) {
        // The duplicate, made current and closed again, rebinds the page.
        EXPECT_TRUE(open_sections(page));
        // The rows are looked up after the sections have been opened again, since a list taken
        // earlier could miss rows or hold old ones.
        for (QAbstractButton* row : rows_of(page, title)) {
            const QString text = row->text();
            pressed << text;
            const auto effect = effects.find(text);
            // A row without an entry is reported and not pressed, because its effect could not be
            // undone. The test goes on with the others.
            if (effect == effects.end()) {
                ADD_FAILURE() << "\"" << text.toStdString() << "\" has no expected effect";
                continue;
            }
            // Both are reset before the press: a dialog closed for an earlier row, or markers
            // added by one, would otherwise count for this row.
            modals.closed.clear();
            markers_before = ordinary_markers(*ws);
            press(page, row);
            EXPECT_TRUE(effect->second(row)) << "\"" << text.toStdString() << "\"";
        }
    }
    // The loop catches rows that the table lacks, and this catches the reverse: an entry whose row
    // was hidden, disabled or gone leaves fewer presses than the table's 15 entries.
    EXPECT_EQ(pressed.size(), static_cast<int>(effects.size()))
        << pressed.join(QStringLiteral(", ")).toStdString();
}
