/*
 * Checks what the device popups share: the log names of their controls, their reaction to language
 * and theme changes, and the way DevicePopupSet picks a popup for a setting and a device family.
 * Tests that need a device build a demo workspace with make, hand it over through
 * workspaceChanged(previous, next), and fill the popup with actualise or with the set's prepare
 * before touching a control. Results are then read from the device configuration, from signal
 * spies or from the captured log. The colour theme lives in the Vel_color instance, so a theme has
 * to be set there before the popups are told to restyle.
 */
#include "popup_fixture.h"

#include "highlevel/mainwindow/devicepopups/clear_set_channel_widget.h"
#include "highlevel/mainwindow/devicepopups/device_memory_widget.h"
#include "highlevel/mainwindow/devicepopups/device_popup_set.h"
#include "highlevel/mainwindow/devicepopups/gen_draw_widget.h"
#include "highlevel/mainwindow/devicepopups/kt_inout_schema.h"
#include "highlevel/mainwindow/devicepopups/kt_inout_widget.h"
#include "highlevel/mainwindow/devicepopups/pe6_capture_period_widget.h"
#include "highlevel/mainwindow/devicepopups/pe6_logic_level_widget.h"
#include "highlevel/mainwindow/devicepopups/pe6_sampling_rate_widget.h"
#include "highlevel/mainwindow/devicepopups/rm5x_input_widget.h"
#include "highlevel/mainwindow/devicepopups/rm5x_logic_level_widget.h"
#include "highlevel/mainwindow/devicepopups/rm5x_sampling_rate_widget.h"
#include "highlevel/mainwindow/devicepopups/rmx_input_widget.h"
#include "highlevel/mainwindow/devicepopups/rmx_logic_level_widget.h"
#include "highlevel/mainwindow/devicepopups/vt7g_input_widget.h"
#include "highlevel/mainwindow/devicepopups/vt7g_logic_level_widget.h"
#include "highlevel/mainwindow/devicepopups/vt7g_sampling_rate_widget.h"
#include "hw/pe6/config.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_combobox.h"
#include "vel_widgets/controls/vel_radiobutton.h"
#include "vel_widgets/controls/vel_slider.h"
#include "vel_widgets/controls/vel_toggleswitch.h"
#include "vel_widgets/tabs/vel_tab.h"
#include "vel_widgets/tabs/vel_tab_item.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

using namespace popup_test;
using Vel_widgets::Vel_color;

namespace {

class Frame : public PopupTest
{
protected:
    // Clicks the centre of the widget and returns what was logged meanwhile as one text with a
    // line per message, so that callers can search it with contains.
    static QString pressLog(QWidget* widget)
    {
        // The capture has to exist before the press, because a control may log on either half of
        // the click and both belong in the result.
        LogCapture log;
        QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
        QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
        return log.lines().join('\n');
    }
};

TEST_F(Frame, ButtonsAndChoicesLogTheirNames)
{
    PE6SamplingRateWidget pe6Rate(nullptr);
    VT7GSamplingRateWidget vt7Rate(nullptr);
    PE6LogicLevelWidget pe6Level(nullptr);
    Rm5xLogicLevelWidget rm5Level(nullptr);
    Vt7GLogicLevelWidget vt7Level(nullptr);
    Rm5xInputWidget rm5Inputs(nullptr);
    Vt7GInputWidget vt7Inputs(nullptr);
    // Indices count from zero while the logged names count channels from one: choice(2, 5) is the
    // third block of three channels, 2 * 3 + 1 = 7, hence CH7-9, at its sixth level, 5V. Tab 1 of
    // the same popup covers CH4 to CH6, and portSwitch(3) logs CH4. The RM5x level popup logs
    // under Device_RMx but the RM5x input popup under Device_RM5x, so the two prefixes are not
    // interchangeable.
    const std::pair<QWidget*, const char*> rows[] = {
        {pe6Rate.applyButton(), "Mainwindow/Dock/Device_PE6/SamplingRate/Apply"},
        {pe6Rate.closeButton(), "Mainwindow/Dock/Device_PE6/SamplingRate/Close"},
        {vt7Rate.applyButton(), "Mainwindow/Dock/Device_VT7G/SamplingRate/Apply"},
        {pe6Level.applyButton(), "Mainwindow/Dock/Device_PE6/Logic_level/Apply"},
        {pe6Level.choice(0, 0), "Mainwindow/Dock/Device_PE6/Logic_level/CH1-4/1.2V"},
        {rm5Level.choice(2, 5), "Mainwindow/Dock/Device_RMx/Logic_level/CH7-9/5V"},
        {rm5Level.closeButton(), "Mainwindow/Dock/Device_RMx/Logic_level/Close"},
        {rm5Level.tabStrip()->getItem(1).lock().get(), "Mainwindow/Dock/Device_RMx/Logic_level/CH4_to_CH6"},
        {vt7Level.applyButton(), "Mainwindow/Dock/Device_VT7G/Th_level/Apply"},
        {rm5Inputs.portSwitch(3), "Mainwindow/Dock/Device_RM5x/Config_Inputs/CH4"},
        {rm5Inputs.closeButton(), "Mainwindow/Dock/Device_RM5x/Config_Inputs/Close"},
        {vt7Inputs.applyButton(), "Mainwindow/Dock/Device_VT7G/Config_Inputs/Apply"},
        {vt7Inputs.closeButton(), "Mainwindow/Dock/Device_VT7G/Config_Inputs/Close"},
    };
    for (const auto& r : rows) {
        // window() leads from a control to the top-level widget that holds it. Showing that first
        // lets the layout give the control its real size, which pressLog needs to aim at the
        // centre.
        r.first->window()->show();
        // The name is looked for inside the log text, so other text around it does not matter; the
        // streamed name tells which row failed.
        EXPECT_TRUE(pressLog(r.first).contains(QLatin1String(r.second))) << r.second;
    }
}

TEST_F(Frame, LanguageChangeReappliesTextsAndNamesOtherChangesDoNot)
{
    PE6SamplingRateWidget rate(nullptr);
    Rm5xLogicLevelWidget level(nullptr);
    // Overwriting texts and log names with a marker makes a later reset visible: as long as
    // "stale" is still there, nothing has been reapplied.
    rate.titleLabel()->setText(QStringLiteral("stale"));
    rate.applyButton()->setText(QStringLiteral("stale"));
    rate.applyButton()->setLogName(QStringLiteral("stale"));
    level.choice(2, 5)->setLogName(QStringLiteral("stale"));
    level.choice(2, 5)->setText(QStringLiteral("stale"));

    // A change event of another type must leave the marker alone. sendEvent delivers
    // synchronously, so the checks can follow without running the event loop.
    QEvent other(QEvent::FontChange);
    QApplication::sendEvent(&rate, &other);
    QApplication::sendEvent(&level, &other);
    EXPECT_EQ(rate.titleLabel()->text(), QStringLiteral("stale"));
    EXPECT_EQ(level.choice(2, 5)->text(), QStringLiteral("stale"));

    // The language event has to restore the captions as well as the log names. The level text is
    // included because 5V is set by the same path, even though it reads like plain data.
    QEvent language(QEvent::LanguageChange);
    QApplication::sendEvent(&rate, &language);
    QApplication::sendEvent(&level, &language);
    EXPECT_EQ(rate.titleLabel()->text(), QStringLiteral("Configure sampling rate"));
    EXPECT_EQ(rate.rateLabel()->text(), QStringLiteral("Sampling rate"));
    EXPECT_EQ(rate.applyButton()->text(), QStringLiteral("Apply"));
    EXPECT_EQ(level.choice(2, 5)->text(), QStringLiteral("5V"));
    // The restored log names are checked through real clicks, as a user would cause them, so both
    // popups must be visible first.
    rate.show();
    level.show();
    EXPECT_TRUE(pressLog(rate.applyButton())
                    .contains(QLatin1String("Mainwindow/Dock/Device_PE6/SamplingRate/Apply")));
    EXPECT_TRUE(pressLog(level.choice(2, 5))
                    .contains(QLatin1String("Mainwindow/Dock/Device_RMx/Logic_level/CH7-9/5V")));
}

TEST_F(Frame, ThemeChangeRestylesHiddenPopups)
{
    // The parent is never shown, so its popups stay hidden for the whole test. They must be
    // restyled all the same, or a popup opened later would appear in the old colours.
    QWidget parent;
    DevicePopupSet set(&parent);
    // The theme goes first: both the style sheets and the expected colours below are taken from
    // the theme in force at that moment.
    Vel_color::instance()->setTheme(Vel_color::dark_theme);
    set.themeChanged();
    const QString background = Vel_color::getColor(Vel_color::Role::Background).name();
    const QString text = Vel_color::getColor(Vel_color::Role::Text).name();
    const QString expected =
        QStringLiteral("background-color: %1;border: none;color: %2;").arg(background, text);
    // A fixed count keeps the loop from passing on an empty or shortened list. It has to be raised
    // when a popup is added to the set.
    ASSERT_EQ(set.all().size(), 18);
    for (DevicePopup* popup : set.all()) {
        EXPECT_FALSE(popup->isVisible());
        EXPECT_EQ(popup->styleSheet(), expected) << popup->metaObject()->className();
    }
}

TEST_F(Frame, PopupSetFindsThePopupOfTheFamilyAndFollowsTheWorkspace)
{
    auto pe6 = make(pe6_demo);
    auto vt7 = make(vt7l_demo);
    QWidget parent;
    DevicePopupSet set(&parent);
    using setting = DevicePopupSet::setting;
    // prepare depends on the current workspace and gives null while there is none. popup takes the
    // family as an argument and answers without a workspace, giving null where that family has no
    // such setting: the PE6 has no inputs popup, the PA no sampling rate popup but a capture
    // period.
    EXPECT_EQ(set.prepare(setting::capture_period), nullptr);
    EXPECT_EQ(set.popup(setting::inputs, hw::device_t::pe6), nullptr);
    EXPECT_EQ(set.popup(setting::sampling_rate, hw::device_t::pa), nullptr);
    EXPECT_NE(set.popup(setting::capture_period, hw::device_t::pa), nullptr);

    set.workspaceChanged(nullptr, pe6.get());
    auto* period = qobject_cast<PE6CapturePeriodWidget*>(set.prepare(setting::capture_period));
    ASSERT_NE(period, nullptr);
    QSignalSpy applied(&set, &DevicePopupSet::sampleApply);
    // Moving the slider is enough here, no Apply is clicked: position 1 writes 2000000 samples to
    // the device and the set reports it once through sampleApply.
    period->slider()->setValue(1);
    EXPECT_EQ(applied.count(), 1);
    EXPECT_EQ(pe6->get_device()->get_pe6_config().samples, 2000000);

    // The PE6 popup is kept by pointer and watched, because after the switch the set hands out
    // another one for the same setting. Leaving its workspace must hide the old popup exactly
    // once.
    auto* level = set.prepare(setting::logic_level);
    QSignalSpy hidden(level, &DevicePopup::onHide);
    set.workspaceChanged(pe6.get(), vt7.get());
    EXPECT_EQ(hidden.count(), 1);
    EXPECT_NE(qobject_cast<Vt7GLogicLevelWidget*>(set.prepare(setting::logic_level)), nullptr);
    EXPECT_NE(qobject_cast<Vt7GInputWidget*>(set.prepare(setting::inputs)), nullptr);
}

TEST_F(Frame, PopupSetReachesTheKtRm3AndOverlayPopups)
{
    using setting = DevicePopupSet::setting;
    QWidget parent;
    DevicePopupSet set(&parent);
    auto kt = make(kt2_demo);
    auto rm3 = make(rm3_demo);
    auto rm5 = make(rm5_demo);
    // One set is led through three families in turn, KT, RM3 and RM5x, so each step also shows
    // that nothing of the previous family is still handed out.
    set.workspaceChanged(nullptr, kt.get());
    EXPECT_NE(qobject_cast<DeviceMemoryWidget*>(set.prepare(setting::memory_split)), nullptr);
    EXPECT_NE(qobject_cast<KtInOutWidget*>(set.prepare(setting::in_out)), nullptr);
    EXPECT_NE(qobject_cast<ClearSetChannelWidget*>(set.prepare(setting::clear_set_channel)), nullptr);
    EXPECT_EQ(set.prepare(setting::logic_level), nullptr);
    // The drawing grid does not depend on the family. The pointer is remembered and compared after
    // both later switches, which must return the same object and not merely one of the same type.
    GenDrawWidget* grid = qobject_cast<GenDrawWidget*>(set.prepare(setting::drawing_grid));
    ASSERT_NE(grid, nullptr);

    // The dock hears of an applied split.
    auto* memory = qobject_cast<DeviceMemoryWidget*>(set.popup(setting::memory_split, hw::device_t::kt));
    QSignalSpy applied(&set, &DevicePopupSet::memoryApplied);
    // Calling onApply directly stands for a click on Apply. The set must pass the event on as
    // memoryApplied, and the workspace must count as modified.
    memory->onApply();
    EXPECT_EQ(applied.count(), 1);
    EXPECT_TRUE(modified(*kt));

    set.workspaceChanged(kt.get(), rm3.get());
    EXPECT_NE(qobject_cast<RmxLogicLevelWidget*>(set.prepare(setting::logic_level)), nullptr);
    EXPECT_NE(qobject_cast<RmxInputWidget*>(set.prepare(setting::inputs)), nullptr);
    EXPECT_EQ(set.prepare(setting::memory_split), nullptr);
    EXPECT_EQ(set.prepare(setting::drawing_grid), grid);

    set.workspaceChanged(rm3.get(), rm5.get());
    EXPECT_NE(qobject_cast<RM5xSamplingRateWidget*>(set.prepare(setting::sampling_rate)), nullptr);
    EXPECT_EQ(set.prepare(setting::drawing_grid), grid);
}

TEST_F(Frame, PopupsWithoutCopyIgnoreAWorkspaceOfAnotherFamily)
{
    auto pe6 = make(pe6_demo);
    auto rm5 = make(rm5_demo);
    // A copy of the configuration taken beforehand lets the whole record be compared at the end,
    // so a write to an unrelated field would show up too.
    const pe6::config_t before = pe6->get_device()->get_pe6_config();
    Rm5xLogicLevelWidget level(nullptr);
    Rm5xInputWidget inputs(nullptr);
    // The element type is spelled out because the two pointers have different types, from which a
    // braced list could not deduce a common one.
    for (DeviceFormPopup* popup : std::initializer_list<DeviceFormPopup*>{&level, &inputs}) {
        QSignalSpy hidden(popup, &DevicePopup::onHide);
        popup->workspaceChanged(nullptr, pe6.get());
        popup->actualise();
        // With a workspace of the wrong family, Apply neither writes nor closes: the spy, made
        // anew for each popup, must stay at zero.
        popup->applyButton()->click();
        EXPECT_EQ(hidden.count(), 0);
    }
    EXPECT_TRUE(pe6->get_device()->get_pe6_config() == before);
    EXPECT_FALSE(modified(*pe6));

    // A workspace that went away without a change is not written either.
    level.workspaceChanged(nullptr, rm5.get());
    level.actualise();
    // The workspace is destroyed while the popup still refers to it. The popup must notice, so
    // that Apply finds no workspace instead of reaching into a deleted one; workspace() then reads
    // null.
    rm5.reset();
    level.applyButton()->click();
    EXPECT_EQ(level.workspace(), nullptr);
}

TEST_F(Frame, SamplingRateApplyShowsInTheCapturePeriod)
{
    auto workspace = make(pe6_demo);
    PE6SamplingRateWidget rate(nullptr);
    PE6CapturePeriodWidget period(nullptr);
    rate.workspaceChanged(nullptr, workspace.get());
    period.workspaceChanged(nullptr, workspace.get());
    // The period popup is filled before the rate changes. Only its second actualise can pick up
    // the new rate, and the workspace is the sole link between the two popups.
    period.actualise();
    rate.actualise();
    rate.comboBox()->setCurrentIndex(5);
    EXPECT_EQ(rate.comboBox()->currentText(), QStringLiteral("2.50 MHz"));
    rate.applyButton()->click();

    // 2.50 MHz gives a period of 1 / 2.5e6 s = 400 ns. The margin of 1e-15 s allows for
    // floating-point rounding only.
    EXPECT_NEAR(workspace->get_device()->get_sampling_period(), 400e-9, 1e-15);
    period.actualise();
    // The last label follows from the new rate: 1.00 M samples * 400 ns = 400 ms.
    EXPECT_EQ(period.labelTexts().last(), QStringLiteral("1.00 M\t(400 ms)"));
}

// Not a check: writes every popup in both themes as PNG files into the
// folder named by ZELVARO_POPUP_PICTURES, for a look at them.
TEST_F(Frame, DISABLED_WritePictures)
{
    // The DISABLED_ prefix keeps googletest from running this unless disabled tests are asked for.
    // Without the folder variable it stops here, before anything is written.
    const QString folder = qEnvironmentVariable("ZELVARO_POPUP_PICTURES");
    ASSERT_FALSE(folder.isEmpty());
    const std::pair<QString, QString> workspaces[] = {
        {QStringLiteral("PA2"), pa2_demo},   {QStringLiteral("PE6"), pe6_demo},
        {QStringLiteral("VT7G"), vt7m_demo}, {QStringLiteral("RM5x"), rm5i_demo},
        {QStringLiteral("RM3x"), rm3i_demo}, {QStringLiteral("KT"), kt4_demo}};
    for (int theme : {Vel_color::light_theme, Vel_color::dark_theme}) {
        Vel_color::instance()->setTheme(theme);
        for (const auto& w : workspaces) {
            // Workspace, parent and set are made afresh for each theme and family, so no picture
            // carries over state from the one before.
            auto workspace = make(w.second);
            QWidget parent;
            DevicePopupSet set(&parent);
            set.workspaceChanged(nullptr, workspace.get());
            set.themeChanged();
            for (auto which :
                 {DevicePopupSet::setting::capture_period, DevicePopupSet::setting::sampling_rate,
                  DevicePopupSet::setting::logic_level, DevicePopupSet::setting::inputs,
                  DevicePopupSet::setting::memory_split, DevicePopupSet::setting::in_out,
                  DevicePopupSet::setting::clear_set_channel, DevicePopupSet::setting::drawing_grid}) {
                DevicePopup* popup = set.prepare(which);
                // Families lack some of the settings, and prepare answers null for those; they are
                // skipped, not reported.
                if (popup == nullptr) {
                    continue;
                }
                // The popup is taken out of its parent, which is never shown, so that it can be
                // grabbed as a window of its own.
                popup->setParent(nullptr);
                const QImage image = grabPopup(popup);
                // The first arg call fills folder, family and class name in one go; the second
                // puts the theme number into the remaining %4, so the two themes do not overwrite
                // each other's files.
                image.save(QStringLiteral("%1/%2_%3_%4.png")
                               .arg(folder, w.first, QString::fromLatin1(popup->metaObject()->className()))
                               .arg(theme));
                popup->hide();
                // Back under the parent, the popup again has the place in the object tree that it
                // had when the set created it.
                popup->setParent(&parent);
            }
        }
    }
}

} // namespace
