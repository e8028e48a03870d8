// The new-workspace dialog over the demo devices and simulated connected ones.

#include "highlevel/mainwindow/add_workspace/workspace_add_dialog.h"

#include "common/demo_workspaces.h"
#include "common/wait_serving_events.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "hw/simulated/d2xx_sim_backend.h"
#include "hw/simulated/d2xx_sim_device.h"
#include "script_library/modal_helper.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_toolbutton_editor.h"
#include "vel_widgets/sections/vel_toolbox.h"
#include "vel_widgets/theme/vel_color.h"

#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace demo_workspaces;
using script_library_test::click_box_button;
using script_library_test::modal_answer;

namespace {

// Devices plugged into the simulated D2XX library for one test, listed by the
// process's devices monitor while the object lives.
class plugged_devices
{
public:
    // Plugs every serial and model pair, then serves events until the monitor lists them all. A
    // constructor cannot use ASSERT, so the outcome goes into `listed` for the test to check.
    plugged_devices(std::vector<std::pair<std::string, std::string>> devices) : devices_(std::move(devices))
    {
        for (const auto& [serial, model] : devices_)
            environment().d2xx().plug(std::make_shared<sim::d2xx_device>(serial, model));
        devices_monitor::instance()->start();
        listed = test_wait::until_serving_events([&] { return all_listed(true); });
    }
    // Goes through every device, including ones the test has already unplugged, so that none stays
    // plugged in for the next test.
    ~plugged_devices()
    {
        for (const auto& device : devices_)
            unplug(device.first);
    }
    // Waits for the monitor alone and drops the result of the wait; a dialog fed by the monitor
    // may follow later, so tests wait for it separately.
    void unplug(const std::string& serial)
    {
        environment().d2xx().unplug(serial);
        test_wait::until_serving_events([&] { return !devices_monitor::instance()->is_connected(serial); });
    }
    // True when every device is in the wanted state. The two calls are not opposites: with one of
    // two devices connected, both all_listed(true) and all_listed(false) return false.
    bool all_listed(bool wanted) const
    {
        for (const auto& device : devices_) {
            if (devices_monitor::instance()->is_connected(device.first) != wanted)
                return false;
        }
        return true;
    }

    bool listed = false;

private:
    std::vector<std::pair<std::string, std::string>> devices_;
};

class AddWorkspaceDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        environment();
        devices_monitor::instance()->start();
        dialog = new WorkspaceAddDialog(nullptr);
    }
    void TearDown() override { delete dialog.data(); }

    // The dialog deletes itself on closing and some tests delete it early. QPointer turns null in
    // both cases, which leaves TearDown a harmless delete of a null pointer.
    QPointer<WorkspaceAddDialog> dialog;
};

} // namespace

TEST_F(AddWorkspaceDialogTest, DemoKt4ShowsItsSerialNumberAndEnablesBothButtons)
{
    EXPECT_FALSE(dialog->webPageButton()->isEnabled());
    EXPECT_FALSE(dialog->createButton()->isEnabled());
    Vel_widgets::Vel_toolbutton_editor* kt4 = dialog->demoButton(QStringLiteral("KT4"));
    ASSERT_NE(kt4, nullptr);
    // Calls the slot directly instead of clicking, so the test does not depend on the dialog being
    // shown.
    dialog->onToolButtonChecked(kt4);
    EXPECT_EQ(dialog->selectedButton(), kt4);
    EXPECT_EQ(dialog->infoLabel()->text(), QStringLiteral("#6403124-DEMO"));
    EXPECT_EQ(dialog->nameLabel()->text(), QStringLiteral("KT4"));
    EXPECT_TRUE(dialog->webPageButton()->isEnabled());
    EXPECT_TRUE(dialog->createButton()->isEnabled());
    // A second click lets go of it.
    dialog->onToolButtonChecked(kt4);
    EXPECT_EQ(dialog->selectedButton(), nullptr);
    EXPECT_TRUE(dialog->infoLabel()->text().isEmpty());
    EXPECT_TRUE(dialog->nameLabel()->text().isEmpty());
    EXPECT_FALSE(dialog->createButton()->isEnabled());
    EXPECT_FALSE(dialog->webPageButton()->isEnabled());
}

TEST_F(AddWorkspaceDialogTest, CreateHandsOverAWorkspaceForTheChosenDemoAndCloses)
{
    std::vector<Workspace*> added;
    QObject::connect(dialog.data(), &WorkspaceAddDialog::addWorkspace, [&](Workspace* ws) { added.push_back(ws); });
    dialog->show();
    dialog->onToolButtonChecked(dialog->demoButton(QStringLiteral("RM5")));
    QTest::mouseClick(dialog->createButton(), Qt::LeftButton);
    ASSERT_EQ(added.size(), 1u);
    // The workspace arrives without a parent, so no QObject would delete it; the receiver of
    // addWorkspace owns it.
    std::unique_ptr<Workspace> ws(added.front());
    ASSERT_NE(ws, nullptr);
    EXPECT_EQ(ws->parent(), nullptr);
    EXPECT_EQ(ws->get_device()->get_serial_number(), std::string("6404620-DEMO"));
    // The dialog deleted itself on closing.
    EXPECT_FALSE(dialog->isVisible());
    // Deferred deletion waits for an event loop, and none runs here, so the posted delete is
    // delivered by hand before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());
}

TEST_F(AddWorkspaceDialogTest, MirrowDemoIsFoundByItsFamilyAndRefused)
{
    // The serial passed is not the demo's own: 6402-DEMO shares only the leading 6402 and the
    // ending with 6402390-DEMO, which gets selected.
    dialog->setDeviceInfoAccordingToSN(QStringLiteral("6402-DEMO"));
    EXPECT_EQ(dialog->selectedRecord().serial, std::string("6402390-DEMO"));
    EXPECT_TRUE(dialog->createButton()->isEnabled());
    int added = 0;
    QObject::connect(dialog.data(), &WorkspaceAddDialog::addWorkspace, [&](Workspace* ws) {
        ++added;
        delete ws;
    });
    QString title;
    // Has to be in place before onApply, because the message box is opened and answered while that
    // call is still running.
    modal_answer<QMessageBox> answer([&](QMessageBox* box) {
        title = box->windowTitle();
        click_box_button(box, QStringLiteral("Ok"));
    });
    dialog->onApply(dialog->selectedRecord());
    EXPECT_EQ(answer.count(), 1);
    EXPECT_EQ(title, QStringLiteral("Discontinued device"));
    EXPECT_EQ(added, 0);
    // No argument clears what is shown.
    dialog->setDeviceInfoAccordingToSN();
    EXPECT_TRUE(dialog->infoLabel()->text().isEmpty());
    EXPECT_FALSE(dialog->createButton()->isEnabled());
    // A serial number without a known model creates nothing and asks nothing.
    devices_monitor::device_record unknown;
    unknown.serial = "9999999-X";
    dialog->onApply(unknown);
    EXPECT_EQ(added, 0);
    EXPECT_FALSE(dialog.isNull());
}

TEST_F(AddWorkspaceDialogTest, ConnectedDevicesAreListedInOrderAndUnpluggingClearsTheSelection)
{
    // Replaces the dialog from SetUp with one built after the devices are listed, so its buttons
    // come from construction and not from a later update.
    delete dialog.data();
    plugged_devices devices({{"6403124A0011", "KT4"}, {"6404610 B0022", "RM3"}});
    ASSERT_TRUE(devices.listed);
    dialog = new WorkspaceAddDialog(nullptr);
    EXPECT_FALSE(dialog->noDeviceLabel()->isVisibleTo(dialog));
    // Expected buttons come from the monitor's own list, which also sets their order, rather than
    // from the order of plugging.
    const std::vector<devices_monitor::device_record> records = devices_monitor::instance()->get_devices();
    ASSERT_EQ(dialog->onlineButtons().size(), records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        QString serial = QString::fromStdString(records[i].serial);
        // Spaces go before the last six characters are taken: "6404610 B0022" becomes
        // "6404610B0022" and shows as "0B0022", where the untouched serial would give " B0022".
        serial.remove(QLatin1Char(' '));
        EXPECT_EQ(dialog->onlineButtons()[i]->text(), QString::fromStdString(records[i].description) +
                                                          QStringLiteral("\n(#") + serial.right(6) +
                                                          QStringLiteral(")"));
    }
    // Pick the KT4 and unplug both.
    Vel_widgets::Vel_toolbutton_editor* kt = nullptr;
    // Looked up by serial, since the position depends on the monitor's order. The dialog owns the
    // button, so `kt` must not be used once the device is unplugged.
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (records[i].serial == "6403124A0011")
            kt = dialog->onlineButtons()[i].get();
    }
    ASSERT_NE(kt, nullptr);
    dialog->onToolButtonChecked(kt);
    EXPECT_EQ(dialog->infoLabel()->text(), QStringLiteral("#6403124A0011"));
    EXPECT_TRUE(dialog->createButton()->isEnabled());
    EXPECT_FALSE(dialog->demoSection()->isChecked());
    devices.unplug("6403124A0011");
    devices.unplug("6404610 B0022");
    // unplug has only waited for the monitor; the dialog drops its buttons in its own time, so
    // this waits for the list to empty before the selection is checked.
    ASSERT_TRUE(test_wait::until_serving_events([&] { return dialog->onlineButtons().empty(); }));
    EXPECT_EQ(dialog->selectedButton(), nullptr);
    EXPECT_FALSE(dialog->createButton()->isEnabled());
    EXPECT_FALSE(dialog->webPageButton()->isEnabled());
    // With the last device gone the dialog opens the demo section by itself, the reverse of the
    // unchecked state seen above while devices were connected.
    EXPECT_TRUE(test_wait::until_serving_events([&] { return dialog->demoSection()->isChecked(); }));
    EXPECT_TRUE(dialog->noDeviceLabel()->isVisibleTo(dialog));
}

TEST_F(AddWorkspaceDialogTest, RendersInBothThemes)
{
    for (int theme : {Vel_widgets::Vel_color::light_theme, Vel_widgets::Vel_color::dark_theme}) {
        // The old dialog goes before the theme changes, so each picture shows a dialog built in
        // its theme and not one restyled afterwards.
        delete dialog.data();
        Vel_widgets::Vel_color::instance()->setTheme(theme);
        dialog = new WorkspaceAddDialog(nullptr);
        dialog->show();
        dialog->onToolButtonChecked(dialog->demoButton(QStringLiteral("KT4")));
        // A grab taken while a section is still opening or closing would catch a half-way layout.
        ASSERT_TRUE(test_wait::until_serving_events([&] {
            return !dialog->demoSection()->isAnimating() && !dialog->onlineSection()->isAnimating();
        }));
        const QImage image = dialog->grab().toImage();
        // QImage sizes count device pixels, so this holds at a pixel ratio of 1; at 2 a dialog of
        // the same size would give 1400 by 800.
        EXPECT_EQ(image.size(), QSize(700, 400));
        // Pictures are written only on request, as add_workspace_light.png and
        // add_workspace_dark.png. The directory must already exist, because save does not create
        // it.
        if (const QByteArray out = qgetenv("ZELVARO_RENDER_DIR"); !out.isEmpty()) {
            const QString suffix = theme == Vel_widgets::Vel_color::light_theme ? QStringLiteral("light") : QStringLiteral("dark");
            image.save(QString::fromLocal8Bit(out) + QStringLiteral("/add_workspace_%1.png").arg(suffix));
        }
    }
    // The theme belongs to a shared instance that outlives this test, so later tests would
    // otherwise start in the dark one.
    Vel_widgets::Vel_color::instance()->setTheme(Vel_widgets::Vel_color::light_theme);
}
