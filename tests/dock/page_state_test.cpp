// The page built once, its sections following the family, the menu state
// it keeps per workspace, and the wiring of its lists and editors.

#include "dock_fixture.h"

#include "global/workspace_settings/trigger_set.h"
#include "highlevel/mainwindow/devicepopups/vt7g_sampling_rate_widget.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnetwidget.h"
#include "highlevel/mainwindow/dock/item_triggerposition.h"
#include "highlevel/workspace/workspace_ui.h"
#include "hw/rm3/rm3_config.h"
#include "hw/rm5/config.h"
#include "vel_widgets/bubbles/vel_bubblebox.h"
#include "vel_widgets/bubbles/vel_bubblelist.h"
#include "script_library/modal_helper.h"
#include "vel_widgets/controls/vel_checkbox.h"
#include "vel_widgets/controls/vel_messagebox.h"
#include "vel_widgets/controls/vel_toolbutton.h"
#include "vel_widgets/sections/vel_toolbox.h"

#include <QApplication>
#include <QTest>

using namespace dock_test;
using Vel_widgets::Vel_toolbox;

namespace {

// Which sections show for a family: its device and trigger sections, and
// the generator section of KT and VT7G.
void expectFamilySections(DockPageToolsProbe probe, int type)
{
    // isHidden() reads a widget's own hide state, so the check works while the page itself is off
    // screen, where isVisible() would be false for every section. Comparing two booleans tests
    // both directions at once: the family's section must show, and the others must not.
    for (Vel_toolbox* box : probe.deviceSections())
        EXPECT_EQ(!box->isHidden(), box == probe.deviceSectionOf(type)) << "type " << type;
    for (DockTriggerSection* s : probe.triggerSections())
        EXPECT_EQ(!s->box->isHidden(), s == probe.triggerSectionOf(type)) << "type " << type;
    // Type 3 alone shows sbBox and type 5 alone shows pgBox, so for type 7 both must be hidden.
    EXPECT_EQ(!probe.sbBox()->isHidden(), type == 3);
    EXPECT_EQ(!probe.pgBox()->isHidden(), type == 5);
    for (Vel_toolbox* box : {probe.wsBox(), probe.protoBox(), probe.viewBox(), probe.annBox(), probe.ovlBox()})
        EXPECT_FALSE(box->isHidden());
    // Shown and enabled are separate states: with no workspace the single-trigger section stays
    // shown but is disabled, so being shown does not prove that a section can be used.
    EXPECT_TRUE(probe.deviceSectionOf(type)->isEnabled());
    EXPECT_TRUE(probe.triggerSectionOf(type)->box->isEnabled());
}

} // namespace

TEST_F(DockPageTest, BindingCreatesNoWidgetAndTheSectionsFollowTheFamily)
{
    auto kt = make_workspace(kt2_demo);
    auto rm5 = make_workspace(rm5_demo);
    auto vt7 = make_workspace(vt7h_demo);
    // A family's popups come with its first workspace (its trigger editors
    // when first opened); after that, binding builds nothing.
    for (Workspace* ws : {kt.get(), rm5.get(), vt7.get()})
        bind(ws);
    // Counted only after each family has been bound once, so the popups that come with a first
    // workspace are already in the number. Taken earlier, it would differ at the first binding of
    // a new family.
    const int before = widgetCount(page());
    struct step
    {
        Workspace* ws;
        int type;
    };
    // KT comes first and last, so the loop also covers the return to a family left earlier, when
    // the VT7G sections have to give way to the KT ones again.
    for (const step& s : {step{kt.get(), 3}, step{rm5.get(), 7}, step{vt7.get(), 5}, step{kt.get(), 3}}) {
        bind(s.ws);
        // Runs the work a binding may have posted to the event loop, so that widgets created late
        // would still show up in the count.
        QApplication::processEvents();
        EXPECT_EQ(widgetCount(page()), before) << "type " << s.type;
        expectFamilySections(probe(), s.type);
    }
    // No workspace: the Workspace section alone is usable, Start/Stop not.
    bind(nullptr);
    EXPECT_EQ(widgetCount(page()), before);
    EXPECT_FALSE(probe().startStop()->isEnabled());
    EXPECT_TRUE(probe().wsBox()->isEnabled());
    // Without a workspace the device sections all disappear, but the single-trigger section keeps
    // its place and is only disabled.
    EXPECT_FALSE(probe().trigSingle().box->isEnabled());
    EXPECT_FALSE(probe().trigSingle().box->isHidden());
    for (Vel_toolbox* box : probe().deviceSections())
        EXPECT_TRUE(box->isHidden());
    EXPECT_TRUE(probe().pgBox()->isHidden());
}

TEST_F(DockPageTest, MenuStateKeepsTheGeneratorOfKtOnlyAndThePosition)
{
    struct kase
    {
        QString serial;
        bool generatorByte;
    };
    for (const kase& k : {kase{kt2_demo, true}, kase{rm5_demo, false}}) {
        auto ws = make_workspace(k.serial);
        bind(ws.get());
        const int type = static_cast<int>(ws->get_device()->get_type());
        DockTriggerSection* trigger = probe().triggerSectionOf(type);
        // The box is checked for RM5 too, although that family hides it. Flag 7 must still come
        // out false there, so it has to depend on the workspace's family and not on the check
        // state alone.
        probe().sbBox()->setChecked(true);
        trigger->box->setChecked(true);
        trigger->position->setValue(3);
        probe().writeWSMenuState(ws.get());
        const ws_menu_state_t state = ws->get_ui()->get_menu_state();
        EXPECT_EQ(state.flags[7], k.generatorByte) << k.serial.toStdString();
        EXPECT_TRUE(state.flags[4]);
        EXPECT_EQ(state.index, 3);
        // The workspace dies at the end of this pass, so the page lets go of it first.
        bind(nullptr);
    }
}

TEST_F(DockPageTest, ReadingTheMenuStateExpandsEveryFamilyAndLeavesPositionZeroAlone)
{
    auto ws = make_workspace(rm5_demo);
    bind(ws.get());
    // Every family's position gets 4, not just the bound one's, because the check at the end goes
    // over all the trigger sections.
    for (DockTriggerSection* s : probe().triggerSections())
        s->position->setValue(4);
    ws_menu_state_t state;
    // Flag 1 is the only one set. It has to open the device section of every family, while the
    // Workspace section, whose flag is false, has to close.
    state.flags.fill(false);
    state.flags[1] = true;
    // Index 0 must not be applied as a position: the sliders stay at 4 instead of moving to 0.
    state.index = 0;
    ws->get_ui()->set_menu_state(state);
    probe().readWSMenuState();
    for (Vel_toolbox* box : probe().deviceSections())
        EXPECT_TRUE(box->isChecked());
    EXPECT_FALSE(probe().wsBox()->isChecked());
    for (DockTriggerSection* s : probe().triggerSections())
        EXPECT_EQ(s->position->value(), 4);
}

TEST_F(DockPageTest, RestoringTheMenuStateWritesNothing)
{
    auto ws = make_workspace(rm5_demo);
    bind(ws.get());
    const rm5::config_t before = ws->get_device()->get_rm5x_config();
    ws_menu_state_t state;
    state.flags.fill(true);
    state.index = 2; // not the configuration's position (9 / 10 after the trigger)
    ws->get_ui()->set_menu_state(state);
    probe().readWSMenuState();
    EXPECT_EQ(probe().trigRM5x().position->value(), 2);
    const rm5::config_t after = ws->get_device()->get_rm5x_config();
    // Moving the slider by hand to 2 would store 8/10 of the samples as post-trigger. A restore
    // has to move the slider alone: the stored count stays as it was and the workspace is not
    // marked as modified.
    EXPECT_EQ(after.post_trig_samples, before.post_trig_samples);
    EXPECT_FALSE(modified(*ws));
    // Collapsing the pattern generator on a switch asks nothing of a family
    // without one.
    state.flags.fill(false);
    ws->get_ui()->set_menu_state(state);
    probe().readWSMenuState();
    EXPECT_FALSE(modified(*ws));
}

TEST_F(DockPageTest, CenterOnTriggerChangesSlotAOnlyAndMarksTheWorkspace)
{
    probe().onCenterScreenOnTrigger(true); // no workspace: nothing, no error

    auto ws = make_workspace(vt7h_demo);
    bind(ws.get());
    // Trigger set 0 is slot A and set 1 is slot B. B's flag is read before the click, so the test
    // need not know its starting value.
    const bool before_b = ws->get_device()->get_trigger_set(1).center_on_trigger;
    probe().trigVT7G().center->click();
    // The click toggles the button from whatever state the demo workspace gave it, so the stored
    // flag is compared with the state it ends in and not with a fixed value.
    const bool checked = probe().trigVT7G().center->isChecked();
    EXPECT_EQ(ws->get_device()->get_trigger_set(0).center_on_trigger, checked);
    EXPECT_EQ(ws->get_device()->get_trigger_set(1).center_on_trigger, before_b);
    EXPECT_TRUE(modified(*ws));
}

TEST_F(DockPageTest, BothClockListsGoToTheSameSlot)
{
    auto rm3 = make_workspace(rm3_demo);
    bind(rm3.get());
    // On RM3 entry 0 is the internal clock and entries 1 to 3 are the external edges 0 to 2, so
    // entry 2 gives edge 1.
    emit probe().rmxClockList()->itemSelected(2);
    EXPECT_TRUE(rm3->get_device()->get_rm3x_config().ext_clock);
    EXPECT_EQ(rm3->get_device()->get_rm3x_config().ext_clock_edge, 1);

    auto rm5 = make_workspace(rm5_demo);
    bind(rm5.get());
    emit probe().rm5ClockList()->itemSelected(3);
    EXPECT_EQ(rm5->get_device()->get_rm5x_config().ext_clock, 3u);
    // Both lists are wired to one slot, which chooses the configuration to write from the bound
    // workspace. The wiring is checked as well as the stored values, since a second slot could
    // store the same numbers.
    EXPECT_TRUE(probe().reachesInt(probe().rm5ClockList(), &Vel_widgets::Vel_bubblelist::itemSelected,
                                   DockPageToolsProbe::rmxClockSlot()));
    EXPECT_TRUE(probe().reachesInt(probe().rmxClockList(), &Vel_widgets::Vel_bubblelist::itemSelected,
                                   DockPageToolsProbe::rmxClockSlot()));
}

// A page of its own: binding builds no settings popup, and the first one
// opened brings its family's others, bound to the workspace.
TEST_F(DockPageTest, AFamilysPopupsComeWhenOneIsFirstOpened)
{
    TestPage fresh;
    auto vt7 = make_workspace(vt7h_demo);
    fresh.initialize(vt7.get());
    // The overlay grid's popup serves every family and is built with the page.
    const int shared = fresh.findChildren<DevicePopup*>().size();
    EXPECT_EQ(fresh.findChild<VT7GSamplingRateWidget*>(), nullptr);
    Vel_widgets::Vel_toolbutton* rate = nullptr;
    for (auto* button : DockPageToolsProbe(fresh).vt7Box()->findChildren<Vel_widgets::Vel_toolbutton*>()) {
        if (button->text() == QStringLiteral("Sampling rate"))
            rate = button;
    }
    // Stops here if no button has that text, since the next line would emit through a null
    // pointer.
    ASSERT_NE(rate, nullptr);
    // Emitting the signal stands in for a mouse press, so the page need not be on screen to open
    // the popup.
    emit rate->pressed();
    const QList<DevicePopup*> built = fresh.findChildren<DevicePopup*>();
    // Capture period, threshold, inputs and sampling rate.
    EXPECT_EQ(built.size(), shared + 4);
    auto* shown = fresh.findChild<VT7GSamplingRateWidget*>();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isVisible());
    shown->window()->hide();
    // Opening it again builds nothing more.
    emit rate->pressed();
    // Compares the pointers and not just the count, so popups thrown away and built again would
    // fail here even with the same number of them.
    EXPECT_EQ(fresh.findChildren<DevicePopup*>(), built);
    shown->window()->hide();
    // The workspace was declared after the page and is destroyed before it, so the page has to be
    // unbound first.
    fresh.initialize(nullptr);
}

// A page of its own: the shared one has built its editors already.
TEST_F(DockPageTest, AFamilysEditorsComeWhenFirstOpenedAndRefreshItsSummary)
{
    TestPage fresh;
    DockPageToolsProbe freshProbe(fresh);
    for (DockTriggerSection* s : freshProbe.triggerSections()) {
        EXPECT_EQ(s->editorA, nullptr);
        EXPECT_EQ(s->editorB, nullptr);
    }
    struct kase
    {
        QString serial;
        DockTriggerSection* section;
        // The summary method that must run when one of the section's editors emits onApplied.
        void (DockPageTools::*summary)();
        bool twoSlots;
    };
    // KT and PA2 share the single-trigger section and its editor.
    const kase cases[] = {
        {kt2_demo, &freshProbe.trigSingle(), DockPageToolsProbe::summaryOfSingle(), false},
        {pa2_demo, &freshProbe.trigSingle(), DockPageToolsProbe::summaryOfSingle(), false},
        {rm3_demo, &freshProbe.trigRMx(), DockPageToolsProbe::summaryOfRMx(), true},
        {vt7h_demo, &freshProbe.trigVT7G(), DockPageToolsProbe::summaryOfVT7G(), true},
        {rm5_demo, &freshProbe.trigRM5x(), DockPageToolsProbe::summaryOfRM5x(), true},
        {pe6_demo, &freshProbe.trigPE6(), DockPageToolsProbe::summaryOfPE6(), true},
    };
    // Holds every workspace to the end of the test, so the page never moves to a new one while the
    // old one is already gone.
    std::vector<std::unique_ptr<Workspace>> workspaces;
    for (const kase& k : cases) {
        SCOPED_TRACE(qPrintable(k.serial));
        // Null on each section's first row. On the PA2 row it is the editor that the KT row built,
        // which both the binding and the next opening must keep.
        VarnetWidget* const builtBefore = k.section->editorA;
        workspaces.push_back(make_workspace(k.serial));
        fresh.initialize(workspaces.back().get());
        EXPECT_EQ(k.section->editorA, builtBefore);
        // "Edit trigger (A)" builds the section's editors.
        emit k.section->editA->pressed();
        ASSERT_NE(k.section->editorA, nullptr);
        EXPECT_TRUE(k.section->bubbleA->isVisible());
        k.section->bubbleA->hide();
        if (builtBefore) {
            EXPECT_EQ(k.section->editorA, builtBefore);
        }
        EXPECT_TRUE(freshProbe.reaches(k.section->editorA, &VarnetWidget::onApplied, k.summary));
        // One press on the button for A builds both editors where the family has two trigger
        // slots. The single-trigger section must never get an editor B.
        EXPECT_EQ(k.section->editorB != nullptr, k.twoSlots);
        if (k.section->editorB) {
            EXPECT_TRUE(freshProbe.reaches(k.section->editorB, &VarnetWidget::onApplied, k.summary));
        }
    }
    fresh.initialize(nullptr);
}

TEST_F(DockPageTest, PressingTheDisabledAddBuilderWarnsOfTheMemory)
{
    auto ws = make_workspace(kt2_demo);
    bind(ws.get());
    // The test sends a real mouse event to the button, so the page gets a size and is shown
    // beforehand.
    page().setFixedSize(250, 900);
    page().show();
    probe().sbBox()->setChecked(true);
    Vel_widgets::Vel_toolbutton* add = probe().sbAdd();
    // QWidget ignores mouse events while disabled, so the warning cannot come from an ordinary
    // click of the button.
    add->setEnabled(false);
    QString title;
    // The message box is modal and holds up the call that opens it, so the answer has to be in
    // place before the mouse event. The title is copied while the box is still open.
    script_library_test::modal_answer<Vel_widgets::Vel_messagebox> answer([&](Vel_widgets::Vel_messagebox* box) {
        title = box->windowTitle();
        script_library_test::click_box_button(box, QStringLiteral("No"));
    });
    QTest::mouseRelease(add, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(answer.count(), 1);
    EXPECT_EQ(title, QStringLiteral("Memory incoherence"));
    // The page is shared with other tests, so the button is given back enabled.
    add->setEnabled(true);
}

TEST_F(DockPageTest, LanguageChangeRelabelsAndOtherChangesReachTheBase)
{
    // An editor opened on a workspace that has gone since: its pages are
    // re-labelled without reaching the workspace.
    {
        auto ws = make_workspace(kt2_demo);
        bind(ws.get());
        grabPage(page());
        QTest::mouseClick(probe().trigSingle().editA, Qt::LeftButton);
        probe().trigSingle().bubbleA->hide();
        bind(nullptr);
    }
    auto* label = probe().trigRMx().editA;
    // Without this the button would already carry the expected text, and the check would pass even
    // if the event did nothing.
    label->setText(QStringLiteral("stale"));
    QEvent language(QEvent::LanguageChange);
    QApplication::sendEvent(&page(), &language);
    EXPECT_EQ(label->text(), QStringLiteral("Edit trigger A"));

    // A font change goes on to the base class, which asks the parent for a
    // new layout.
    QWidget parent;
    page().setParent(&parent);
    // Another test fixes the size of the shared page. Qt does not tell the parent about a geometry
    // update of a widget whose minimum and maximum sizes are equal, so the limits are lifted
    // first.
    page().setMinimumSize(0, 0);
    page().setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    page().show();
    // The parent has no layout, and in that case Qt posts a LayoutRequest to it only while it is
    // visible.
    parent.show();
    QApplication::processEvents();
    struct counter : QObject
    {
        int layoutRequests = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::LayoutRequest)
                ++layoutRequests;
            return false;
        }
    } filter;
    // Installed after the events of showing both widgets have been processed, so only the requests
    // that follow the font change are counted.
    parent.installEventFilter(&filter);
    QEvent font(QEvent::FontChange);
    QApplication::sendEvent(&page(), &font);
    // The layout request is posted and not sent, so it arrives only when the event loop runs.
    QApplication::processEvents();
    EXPECT_GE(filter.layoutRequests, 1);
    parent.removeEventFilter(&filter);
    page().hide();
    // The parent is a local object and would delete the shared page along with its other children,
    // so the page is detached before the scope ends.
    page().setParent(nullptr);
}
