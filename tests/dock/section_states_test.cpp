// Which sections of the tools page are shown, open and usable for the bound
// workspace's family and state, and the start button's generate flag.

#include "workspace_dock_fixture.h"

#include "highlevel/mainwindow/dock/button_start_stop.h"
#include "highlevel/workspace/overlay_manager.h"
#include "highlevel/workspace/workspace_device.h"
#include "hw/kt/kt_config.h"
#include "vel_widgets/controls/vel_toolbutton.h"
#include "vel_widgets/sections/vel_toolbox.h"
#include "vel_widgets/sections/vel_toolbox_button.h"

using namespace dock_test;
using Vel_widgets::Vel_toolbox;

namespace {

// The "Configure inputs" button inside a section.
Vel_widgets::Vel_toolbutton* configureInputsOf(Vel_toolbox* box)
{
    // The match is on the visible label and the first hit wins, so rewording the button in the
    // page breaks this lookup and must be done here too.
    for (auto* b : box->findChildren<Vel_widgets::Vel_toolbutton*>()) {
        if (b->text() == QStringLiteral("Configure inputs"))
            return b;
    }
    // ADD_FAILURE marks the test failed and carries on. A fatal ASSERT cannot be used here,
    // because it returns without a value and this function has to return a pointer.
    ADD_FAILURE() << "no Configure inputs";
    return nullptr;
}

// The tests that loop over the families walk this list, so a family without a serial here is
// silently left out of them.
const QStringList all_family_serials = {kt2_demo, rm3_demo, vt7h_demo, pa2_demo, rm5_demo, pe6_demo};

} // namespace

// The bound workspace is null, so what is checked is the resting state of the sections: which are
// greyed, which are closed and which are hidden altogether.
TEST_F(WorkspaceDockTest, WithoutWorkspaceOnlyTheWorkspaceSectionIsUsable)
{
    show(nullptr);
    for (Vel_toolbox* box : probe().sections()) {
        // The comparison doubles as the expected enabled state: true for the workspace section,
        // false for the others, which must also be closed.
        const bool workspaceBox = box == probe().wsBox();
        EXPECT_EQ(box->isEnabled(), workspaceBox) << box->header()->text().toStdString();
        if (!workspaceBox) {
            EXPECT_FALSE(box->isChecked()) << box->header()->text().toStdString();
        }
    }
    // isHidden() tells whether the section itself was hidden. !isVisible() would also hold for a
    // section whose parent is not on screen, and so would prove nothing here.
    for (Vel_toolbox* box : probe().deviceSections())
        EXPECT_TRUE(box->isHidden());
    // The generic trigger section and the common ones stay in view, greyed.
    for (Vel_toolbox* box : {probe().trigSingle().box, probe().protoBox(), probe().viewBox(), probe().annBox(),
                             probe().ovlBox(), probe().sbBox()})
        EXPECT_FALSE(box->isHidden()) << box->header()->text().toStdString();
    for (Vel_toolbox* box : {probe().trigRMx().box, probe().trigVT7G().box, probe().trigRM5x().box,
                             probe().trigPE6().box, probe().pgBox()})
        EXPECT_TRUE(box->isHidden()) << box->header()->text().toStdString();
    EXPECT_FALSE(probe().startStop()->isEnabled());
}

// Each family goes through both states on the same binding: first with an empty store, then with
// 500 samples in it.
TEST_F(WorkspaceDockTest, AnnotationsAndOverlayNeedSamplesInEveryFamily)
{
    for (const QString& serial : all_family_serials) {
        auto ws = make_workspace(serial);
        show(ws.get());
        EXPECT_FALSE(probe().annBox()->isEnabled()) << serial.toStdString();
        EXPECT_FALSE(probe().ovlBox()->isEnabled()) << serial.toStdString();
        // The device type is the key deviceSectionOf() takes, so the test needs no table of its
        // own from serial to section.
        const int type = static_cast<int>(ws->get_device()->get_type());
        EXPECT_TRUE(probe().deviceSectionOf(type)->isEnabled()) << serial.toStdString();
        EXPECT_FALSE(probe().deviceSectionOf(type)->isHidden()) << serial.toStdString();
        fillSamples(*ws, 500);
        // The store was filled behind the page's back, so the page is told again. The same
        // workspace is passed twice because the binding itself has not changed.
        tools().workspaceChanged(ws.get(), ws.get());
        EXPECT_TRUE(probe().annBox()->isEnabled()) << serial.toStdString();
        EXPECT_TRUE(probe().ovlBox()->isEnabled()) << serial.toStdString();
    }
}

// Samples are filled in before binding, so the annotation and overlay sections would otherwise be
// usable and the lock alone accounts for their being greyed.
TEST_F(WorkspaceDockTest, ServerLockGreysEverySectionOfEveryFamily)
{
    for (const QString& serial : all_family_serials) {
        auto ws = make_workspace(serial);
        fillSamples(*ws, 500);
        show(ws.get());
        tools().lockForServerMode(true);
        // The states are read only after updateButtonState(), both when locking and when
        // unlocking.
        probe().updateButtonState();
        for (Vel_toolbox* box : probe().sections())
            EXPECT_FALSE(box->isEnabled()) << serial.toStdString() << " " << box->header()->text().toStdString();
        // The page outlives the loop's workspace, so the lock is lifted before the next serial is
        // bound. Otherwise the next family would start out locked.
        tools().lockForServerMode(false);
        probe().updateButtonState();
        EXPECT_TRUE(probe().wsBox()->isEnabled()) << serial.toStdString();
    }
}

// The section must stay in view in all three modes; only its enabled state follows the mode. One
// workspace serves all the cases, so going from capture to gen also shows that the section becomes
// usable again.
TEST_F(WorkspaceDockTest, KtCaptureModeGreysTheSignalBuilder)
{
    struct kase
    {
        kt::opmode mode;
        bool builderUsable;
        bool generate;
    };
    const kase cases[] = {
        {kt::opmode::capture, false, false},
        {kt::opmode::gen, true, true},
        {kt::opmode::mixed, true, true},
    };
    auto ws = make_workspace(kt2_demo);
    show(ws.get());
    for (const kase& k : cases) {
        // The configuration is read, changed in its mode alone and written back, so the other
        // settings stay the same from case to case.
        kt::config cfg = ws->get_device()->get_kt_config();
        cfg.mode = k.mode;
        ws->get_device()->set_kt_config(cfg);
        probe().updateButtonState();
        EXPECT_FALSE(probe().sbBox()->isHidden()) << static_cast<int>(k.mode);
        EXPECT_EQ(probe().sbBox()->isEnabled(), k.builderUsable) << static_cast<int>(k.mode);
    }
}

// The flag follows the pattern generator section being open, so the test drives it by checking and
// unchecking that section.
TEST_F(WorkspaceDockTest, OpenPatternGeneratorMakesTheVt7gStartGenerate)
{
    auto ws = make_workspace(vt7h_demo);
    show(ws.get());
    Vel_widgets::Vel_toolbutton* inputs = configureInputsOf(probe().vt7Box());
    // Both are preconditions: opening a hidden or greyed section would say nothing about the start
    // button, so the test stops here if either fails.
    ASSERT_FALSE(probe().pgBox()->isHidden());
    ASSERT_TRUE(probe().pgBox()->isEnabled());

    probe().pgBox()->setChecked(true);
    probe().updateButtonState();
    EXPECT_TRUE(probe().startStop()->isGenerate());
    // While the section is open the inputs cannot be configured; closing it below must give the
    // button back.
    EXPECT_FALSE(inputs->isEnabled());

    probe().pgBox()->setChecked(false);
    probe().updateButtonState();
    EXPECT_FALSE(probe().startStop()->isGenerate());
    EXPECT_TRUE(inputs->isEnabled());

    // Losing the workspace clears the flag.
    probe().pgBox()->setChecked(true);
    // The flag is raised again first, so that finding it cleared after show(nullptr) is due to the
    // unbinding.
    probe().updateButtonState();
    show(nullptr);
    EXPECT_FALSE(probe().startStop()->isGenerate());
}

// Each case opens the device section, turns overlay editing on, then off, and compares the section
// before, during and after.
TEST_F(WorkspaceDockTest, OverlayEditingHidesTheRm5xAndPe6DeviceSectionWhichComesBackOpen)
{
    struct kase
    {
        QString serial;
        // Used twice: as the expected hidden state during editing and as the expected open state
        // afterwards. For RM5 it is true, so the section vanishes and returns open; for PA2 it is
        // false, so the section stays in view and ends up closed.
        bool hiddenWhileEditing;
    };
    // PA2 keeps its section in view, greyed and closed.
    const kase cases[] = {{rm5_demo, true}, {pe6_demo, true}, {pa2_demo, false}};
    for (const kase& k : cases) {
        auto ws = make_workspace(k.serial);
        show(ws.get());
        Vel_toolbox* device = probe().deviceSectionOf(static_cast<int>(ws->get_device()->get_type()));
        // The section has to be open before editing begins, otherwise "comes back open" could not
        // be told from "was opened".
        device->setChecked(true);
        ASSERT_TRUE(device->isChecked());

        ws->get_device()->get_trs_editor().set_enabled(true);
        probe().updateButtonState();
        EXPECT_EQ(device->isHidden(), k.hiddenWhileEditing) << k.serial.toStdString();
        EXPECT_FALSE(device->isEnabled()) << k.serial.toStdString();
        EXPECT_FALSE(probe().startStop()->isEnabled()) << k.serial.toStdString();
        // The overlay section is the one that must stay usable during editing, and it is expected
        // open although the test never opens it.
        EXPECT_TRUE(probe().ovlBox()->isEnabled()) << k.serial.toStdString();
        EXPECT_TRUE(probe().ovlBox()->isChecked()) << k.serial.toStdString();

        ws->get_device()->get_trs_editor().set_enabled(false);
        probe().updateButtonState();
        EXPECT_FALSE(device->isHidden()) << k.serial.toStdString();
        EXPECT_TRUE(device->isEnabled()) << k.serial.toStdString();
        EXPECT_EQ(device->isChecked(), k.hiddenWhileEditing) << k.serial.toStdString();
        EXPECT_TRUE(probe().startStop()->isEnabled()) << k.serial.toStdString();
    }
}

// Models with and without inputs share a section, so the button's visibility depends on the model
// and not on the section: rm3 and rm3i are both looked up in rmxBox(), rm5 and rm5i in rm5Box().
TEST_F(WorkspaceDockTest, ConfigureInputsShowsForTheInputModelsOnly)
{
    struct kase
    {
        QString serial;
        bool rm5;
        bool shown;
    };
    const kase cases[] = {
        {rm3_demo, false, false},
        {rm3i_demo, false, true},
        {rm5_demo, true, false},
        {rm5i_demo, true, true},
    };
    for (const kase& k : cases) {
        auto ws = make_workspace(k.serial);
        show(ws.get());
        Vel_toolbox* box = k.rm5 ? probe().rm5Box() : probe().rmxBox();
        EXPECT_EQ(configureInputsOf(box)->isHidden(), !k.shown) << k.serial.toStdString();
    }
}
