/*
 * Drives the dock lists of pattern, decoder and builder scripts on a real workspace and checks
 * that their rows follow its script manager. A test binds a list with initialize, changes scripts
 * through the manager or the list's own slots, then reads back rows, visibility, heights and the
 * sizeAdjusted count. Removal opens a modal question, so a modal_answer has to be in place before
 * the call that asks. Replaced or removed rows go by deferred delete, which tests wait for by
 * serving events.
 */
#include "dock_widgets_fixture.h"

#include "features/scripting/builder/builder.h"
#include "features/scripting/decoder/decoder.h"
#include "features/scripting/oci_builder/oci_builder.h"
#include "highlevel/mainwindow/dock/customdockwidget/builderdockitem.h"
#include "highlevel/mainwindow/dock/customdockwidget/decoderdockitem.h"
#include "highlevel/mainwindow/dock/customdockwidget/decoderdocklistwidget.h"
#include "highlevel/mainwindow/dock/customdockwidget/ocibuilderdockitem.h"
#include "highlevel/mainwindow/dock/customdockwidget/ocibuilderdocklistwidget.h"
#include "highlevel/mainwindow/dock/customdockwidget/scriptbuilderdocklistwidget.h"
#include "highlevel/workspace/workspace_ui.h"
#include "vel_widgets/controls/vel_messagebox.h"

#include <QPointer>
#include <QSignalSpy>

using namespace dock_widgets_test;

namespace {

class DockList : public fixture
{
protected:
    // Goes through the manager and not through a list, so a row can only come from the list
    // hearing of the change.
    std::shared_ptr<script::oci_builder> add_pattern(Workspace* ws)
    {
        return scripts(ws).add_oci_builder(QStringLiteral("pg.js"));
    }
};

TEST_F(DockList, WorkspaceWithoutPatternScriptHidesTheList)
{
    Workspace* ws = new_workspace();
    OCIBuilderDockListWidget list(nullptr);
    // Shown first, so that the hidden state checked below is the work of initialize and not of a
    // widget that never was visible.
    list.show();
    QSignalSpy adjusted(&list, &OCIBuilderDockListWidget::sizeAdjusted);
    list.initialize(ws);
    EXPECT_FALSE(list.isVisible());
    EXPECT_EQ(adjusted.count(), 1);
    EXPECT_EQ(list.rowCount(), 0);
    EXPECT_EQ(list.workspace(), ws);
}

TEST_F(DockList, AddedScriptShowsOneRowAndRenameKeepsIt)
{
    Workspace* ws = new_workspace();
    // A child widget counts as visible only while its parent is shown, hence the show before the
    // checks. The parent also owns the list.
    QWidget parent;
    auto* list = new OCIBuilderDockListWidget(&parent);
    parent.show();
    list->initialize(ws);
    // Created after the binding, whose own adjustment would otherwise be counted with that of the
    // added script.
    QSignalSpy adjusted(list, &OCIBuilderDockListWidget::sizeAdjusted);

    const auto pattern = add_pattern(ws);
    EXPECT_EQ(adjusted.count(), 1);
    ASSERT_EQ(list->rowCount(), 1);
    ScriptDockItem* row = list->rowAt(0);
    EXPECT_NE(qobject_cast<OCIBuilderDockItem*>(row), nullptr);
    EXPECT_EQ(row->getId(), pattern->get_id());
    EXPECT_EQ(row->getName(), QStringLiteral("Pattern"));
    EXPECT_EQ(row->height(), 35);
    EXPECT_TRUE(list->isVisible());
    // Equal minimum and maximum pin the list to its single 35 pixel row, so a layout can neither
    // squeeze nor stretch it.
    EXPECT_EQ(list->minimumHeight(), 35);
    EXPECT_EQ(list->maximumHeight(), 35);

    pattern->set_script_instance_name(QStringLiteral("Burst"));
    list->actualizeList();
    ASSERT_EQ(list->rowCount(), 1);
    // The same pointer as before: a refresh updates an existing row in place, which keeps row
    // usable for the status checks below.
    EXPECT_EQ(list->rowAt(0), row);
    EXPECT_EQ(row->getName(), QStringLiteral("Burst"));

    // The script's status reaches its row.
    pattern->set_status(script::status::running);
    EXPECT_TRUE(test_wait::until_serving_events([&] { return row->isAnimating(); }));
    pattern->set_status(script::status::idle);
    EXPECT_TRUE(test_wait::until_serving_events([&] { return !row->isAnimating(); }));
}

TEST_F(DockList, CancelledRemovalChangesNothing)
{
    Workspace* ws = new_workspace();
    OCIBuilderDockListWidget list(nullptr);
    list.initialize(ws);
    const auto pattern = add_pattern(ws);
    // Cleared after the script is added, so the flag read at the end can only tell of the removal
    // attempt.
    ws->set_modified(false);

    QString title;
    QString text;
    // Title and text are copied out while the box is open, as the box is not to be relied on once
    // the removal call has returned.
    modal_answer<Vel_widgets::Vel_messagebox> answer([&](Vel_widgets::Vel_messagebox* box) {
        title = box->windowTitle();
        text = box->text();
        click_box_button(box, QStringLiteral("Cancel"));
    });
    list.onBuilderRemove(pattern->get_id());
    EXPECT_EQ(answer.count(), 1);
    EXPECT_EQ(title, QStringLiteral("Zelvaro: Protocols"));
    EXPECT_EQ(text, QStringLiteral("Are you sure you want to delete this protocol?"));
    EXPECT_EQ(scripts(ws).oci_builders_count(), 1);
    EXPECT_EQ(list.rowCount(), 1);
    EXPECT_FALSE(modified(ws));

    // An id no script answers to asks nothing.
    modal_answer<Vel_widgets::Vel_messagebox> none([](Vel_widgets::Vel_messagebox* box) { box->reject(); });
    // The workspace holds one pattern, so its id plus 1000 matches none. Should a box open after
    // all, the handler rejects it, and the failure shows as a count of 1 and not as a hanging
    // test.
    list.onBuilderRemove(pattern->get_id() + 1000);
    EXPECT_EQ(none.count(), 0);
}

// The remove icon's click removes the script while the row is still inside
// its own press handler: the row must outlive that handler.
TEST_F(DockList, ConfirmedRemovalFromTheRowMarksModifiedAndHidesTheList)
{
    Workspace* ws = new_workspace();
    QWidget parent;
    parent.setGeometry(100, 100, 300, 100);
    auto* list = new OCIBuilderDockListWidget(&parent);
    list->setGeometry(0, 0, 300, 35);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    list->initialize(ws);
    add_pattern(ws);
    ws->set_modified(false);
    ASSERT_EQ(list->rowCount(), 1);
    // A guarded pointer turns null when the row is destroyed, so the end of the test can watch for
    // the deletion without touching freed memory.
    QPointer<ScriptDockItem> row = list->rowAt(0);
    QCoreApplication::processEvents();

    // Ten pixels in from the right edge and half way down a 35 pixel row; a row 300 wide is hit at
    // (290, 17).
    const QPoint remove_zone(row->width() - 10, 17);
    point_at(*row, remove_zone);
    // Checked before the click, since a click on another zone would fail later and less clearly.
    ASSERT_EQ(row->hoverTarget(), ScriptDockItem::zone::remove);
    modal_answer<Vel_widgets::Vel_messagebox> answer(
        [](Vel_widgets::Vel_messagebox* box) { click_box_button(box, QStringLiteral("Ok")); });
    QTest::mouseClick(row.data(), Qt::LeftButton, Qt::NoModifier, remove_zone);

    EXPECT_EQ(answer.count(), 1);
    EXPECT_EQ(scripts(ws).oci_builders_count(), 0);
    EXPECT_TRUE(modified(ws));
    EXPECT_EQ(list->rowCount(), 0);
    EXPECT_FALSE(list->isVisible());
    // Asking for DeferredDelete by type delivers pending deletions that plain event processing may
    // hold back.
    EXPECT_TRUE(test_wait::until_serving_events([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return row.isNull();
    }));
}

// Binding again, or binding another workspace, leaves one watch: one change
// of the bound manager refreshes once, the former one no more.
TEST_F(DockList, EveryBindingKeepsOneWatchOnTheBoundManager)
{
    Workspace* first = new_workspace();
    Workspace* second = new_workspace();
    OCIBuilderDockListWidget list(nullptr);
    list.initialize(first);
    list.initialize(first);
    list.initialize(first);
    // Starts after three bindings of the same workspace. Had each left its own connection, the
    // single signal below would count 3.
    QSignalSpy adjusted(&list, &OCIBuilderDockListWidget::sizeAdjusted);
    emit scripts(first).oci_list_changed();
    EXPECT_EQ(adjusted.count(), 1);

    list.initialize(second);
    // Binding adjusts the list by itself, so that count is dropped before the signals are tried.
    adjusted.clear();
    emit scripts(first).oci_list_changed();
    EXPECT_EQ(adjusted.count(), 0);
    emit scripts(second).oci_list_changed();
    EXPECT_EQ(adjusted.count(), 1);

    // Gives the null binding below a row to drop.
    add_pattern(second);
    ASSERT_EQ(list.rowCount(), 1);
    adjusted.clear();
    list.initialize(nullptr);
    EXPECT_EQ(list.rowCount(), 0);
    EXPECT_EQ(list.workspace(), nullptr);
    // Unbinding leaves the height limit at one row, 35, and not at zero.
    EXPECT_EQ(list.maximumHeight(), 35);
    emit scripts(second).oci_list_changed();
    // Still 0 since the clear, which covers the null binding too: it drops the row without
    // reporting a size change.
    EXPECT_EQ(adjusted.count(), 0);
    // A refresh must also work with no workspace bound: it hides the list and reports once.
    list.actualizeList();
    EXPECT_FALSE(list.isVisible());
    EXPECT_EQ(adjusted.count(), 1);
}

TEST_F(DockList, ThemeChangeBuildsTheRowsAgain)
{
    Workspace* ws = new_workspace();
    OCIBuilderDockListWidget list(nullptr);
    list.initialize(ws);
    add_pattern(ws);
    QPointer<ScriptDockItem> before = list.rowAt(0);
    Vel_widgets::Vel_color::instance()->setTheme(Vel_widgets::Vel_color::dark_theme);
    list.themeChanged();
    ASSERT_EQ(list.rowCount(), 1);
    // While the old row awaits deletion its address stays taken, so a new row cannot share it; if
    // it is already gone, data() is null and the comparison still holds.
    EXPECT_NE(list.rowAt(0), before.data());
    EXPECT_EQ(list.workspace(), ws);
    EXPECT_TRUE(list.styleSheet().contains(Vel_widgets::Vel_color::getColor(0).name()));
    EXPECT_TRUE(test_wait::until_serving_events([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return before.isNull();
    }));
}

TEST_F(DockList, DecoderListRowsFollowTheDecodersAndTheirVisibility)
{
    Workspace* ws = new_workspace();
    DecoderDockListWidget list(nullptr);
    list.initialize(ws);
    const auto decoder = scripts(ws).add_decoder(QStringLiteral("quiet.js"));
    decoder->hold_restarts(true);
    const auto id = decoder->get_id();
    ASSERT_EQ(list.rowCount(), 1);
    // Listing the decoder enters it among the decoders the workspace shows.
    EXPECT_TRUE(qobject_cast<DecoderDockItem*>(list.rowAt(0))->isResultVisible());
    list.actualizeList();
    auto* row = qobject_cast<DecoderDockItem*>(list.rowAt(0));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->getName(), QStringLiteral("Quiet"));
    EXPECT_EQ(row->logName(), QStringLiteral("Mainwindow/Dock/Protocols/Quiet"));
    EXPECT_TRUE(row->isResultVisible());

    // Emitted by hand in place of a click on the row. The list has to carry it to the workspace's
    // shown decoders and back to the row, so both sides are checked.
    emit row->tglVisible(id);
    EXPECT_FALSE(ws->get_ui()->is_decoder_shown(static_cast<qint64>(id)));
    EXPECT_FALSE(row->isResultVisible());

    ws->set_modified(false);
    modal_answer<Vel_widgets::Vel_messagebox> ok(
        [](Vel_widgets::Vel_messagebox* box) { click_box_button(box, QStringLiteral("Ok")); });
    list.onDecoderRemove(id);
    EXPECT_EQ(ok.count(), 1);
    EXPECT_EQ(scripts(ws).decoders_count(), 0);
    EXPECT_EQ(list.rowCount(), 0);
    EXPECT_TRUE(modified(ws));
    EXPECT_FALSE(list.isVisible());
}

TEST_F(DockList, BuilderListRemovesAfterTheQuestion)
{
    Workspace* ws = new_workspace();
    ScriptBuilderDockListWidget list(nullptr);
    list.initialize(ws);
    const auto builder = scripts(ws).add_builder(QStringLiteral("gen.js"));
    list.actualizeList();
    ASSERT_EQ(list.rowCount(), 1);
    ASSERT_NE(qobject_cast<BuilderDockItem*>(list.rowAt(0)), nullptr);
    // The expected ending is read from the script, so the check holds for whatever instance name
    // the manager gave it.
    EXPECT_EQ(list.rowAt(0)->logName(),
              QStringLiteral("Mainwindow/Dock/ScriptBuilder/") + builder->get_script_instance_name());
    ws->set_modified(false);

    modal_answer<Vel_widgets::Vel_messagebox> cancel(
        [](Vel_widgets::Vel_messagebox* box) { click_box_button(box, QStringLiteral("Cancel")); });
    list.onScriptBuilderRemove(builder->get_id());
    EXPECT_EQ(scripts(ws).builders_count(), 1);
    EXPECT_FALSE(modified(ws));

    modal_answer<Vel_widgets::Vel_messagebox> ok(
        [](Vel_widgets::Vel_messagebox* box) { click_box_button(box, QStringLiteral("Ok")); });
    // The same id works again because the cancelled attempt left the script in the manager.
    list.onScriptBuilderRemove(builder->get_id());
    EXPECT_EQ(scripts(ws).builders_count(), 0);
    EXPECT_EQ(list.rowCount(), 0);
    EXPECT_TRUE(modified(ws));
}

} // namespace
