/*
 * Tests the popup that picks a capture length from a table of sample counts, for the four widget
 * classes that share CapturePeriodWidget. A test builds a workspace, hands it to the popup with
 * workspaceChanged and then calls actualise, which copies the device configuration and fills the
 * labels, the selection and the slider. A click, wheel step or slider move to another entry then
 * writes that count to the device and emits sampleApply. Label indices count from the largest
 * entry while slider values count from the smallest, so the two run in opposite directions.
 */
#include "popup_fixture.h"

#include "highlevel/mainwindow/devicepopups/pa2_capture_period_widget.h"
#include "highlevel/mainwindow/devicepopups/pe6_capture_period_widget.h"
#include "highlevel/mainwindow/devicepopups/rm5x_capture_period_widget.h"
#include "highlevel/mainwindow/devicepopups/vt7g_capture_period_widget.h"
#include "hw/drivers/driver-pa2/pa2_config.h"
#include "hw/drivers/driver-rmxg/vt7g_config.h"
#include "hw/pe6/config.h"
#include "hw/rm5/config.h"
#include "vel_widgets/controls/vel_slider.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <functional>

using namespace popup_test;

namespace {

class CapturePeriod : public PopupTest
{
protected:
    static void clickEntry(CapturePeriodWidget& popup, int index)
    {
        // The click goes to the popup, not to the label. geometry() is relative to the label's
        // parent, so its centre is a popup position only while the labels are direct children of
        // the popup.
        QTest::mouseClick(&popup, Qt::LeftButton, Qt::NoModifier, popup.label(index)->geometry().center());
    }
    static void wheel(CapturePeriodWidget& popup, int delta)
    {
        const QPoint at = popup.label(0)->geometry().center();
        // Qt counts 120 units as one notch of a common wheel. sendEvent delivers before it
        // returns, so the event can live on the stack.
        QWheelEvent event(at, popup.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(&popup, &event);
    }
    static qint64 pe6Samples(Workspace& workspace)
    {
        return workspace.get_device()->get_pe6_config().samples;
    }
    static void setPe6Samples(Workspace& workspace, qint64 samples)
    {
        pe6::config_t config = workspace.get_device()->get_pe6_config();
        config.samples = samples;
        workspace.get_device()->set_pe6_config(config);
    }
};

TEST_F(CapturePeriod, EachFamilyOffersItsTableLargestFirst)
{
    struct row
    {
        QString serial;
        std::function<CapturePeriodWidget*()> make;
        int count;
        QString top;
    };
    const row rows[] = {
        {pe6_demo, [] { return new PE6CapturePeriodWidget(nullptr); }, 13, QStringLiteral("10.0 G")},
        {pa2_demo, [] { return new PA2CapturePeriodWidget(nullptr); }, 19, QStringLiteral("1.00 T")},
        {vt7h_demo, [] { return new VT7GCapturePeriodWidget(nullptr); }, 19, QStringLiteral("1.00 T")},
        {rm5_demo, [] { return new RM5xCapturePeriodWidget(nullptr); }, 19, QStringLiteral("1.00 T")},
    };
    for (const row& r : rows) {
        auto workspace = make(r.serial);
        std::unique_ptr<CapturePeriodWidget> popup(r.make());
        popup->workspaceChanged(nullptr, workspace.get());
        popup->actualise();
        const QStringList texts = popup->labelTexts();
        ASSERT_EQ(texts.size(), r.count) << r.serial.toStdString();
        // A label is the count, followed by a tab and the duration if there is one. section()
        // keeps the count, so the sampling rate does not matter here.
        EXPECT_EQ(texts.first().section('\t', 0, 0), r.top) << r.serial.toStdString();
        EXPECT_EQ(texts.last().section('\t', 0, 0), QStringLiteral("1.00 M")) << r.serial.toStdString();
        // 10 G over 1 M is 10000 for the 13-entry table; 1 T over 1 M is 1000000 for the 19-entry
        // ones.
        EXPECT_EQ(popup->values().first() / popup->values().last(), r.count == 13 ? 10000 : 1000000);
    }
}

TEST_F(CapturePeriod, TimesFollowTheSamplingRateAndVanishOnAnExternalClock)
{
    struct row
    {
        const char* name;
        QString serial;
        std::function<CapturePeriodWidget*()> make;
        std::function<void(Workspace_device&)> configure;
        int index;
        QString text;
    };
    // The time is the count divided by the rate: 1 M at 250 MHz is 4 ms, 1 T at 1 GHz is 1000 s,
    // shown as 1.00 ks, and 1 M at 1 MHz is 1 s. The last entry, 1 M, has index 12 in the 13-entry
    // table and 18 in the 19-entry ones.
    const row rows[] = {
        {"PE6 at 250 MHz", pe6_demo, [] { return new PE6CapturePeriodWidget(nullptr); },
         [](Workspace_device& d) {
             pe6::config_t c = d.get_pe6_config();
             c.sample_clock.set_frequency(250000000);
             d.set_pe6_config(c);
         },
         12, QStringLiteral("1.00 M\t(4.00 ms)")},
        {"VT7G at 1 GHz", vt7m_demo, [] { return new VT7GCapturePeriodWidget(nullptr); },
         [](Workspace_device& d) {
             vt7g::config c = d.get_vt7g_config();
             c.sampling_rate = 1000000000;
             d.set_vt7g_config(c);
         },
         0, QStringLiteral("1.00 T\t(1.00 ks)")},
        {"PA2 at 1 MHz", pa2_demo, [] { return new PA2CapturePeriodWidget(nullptr); },
         [](Workspace_device& d) {
             pa2::config c = d.get_pa2_config();
             c.sampling_rate = 1000000;
             d.set_pa2_config(c);
         },
         18, QStringLiteral("1.00 M\t(1.00 s)")},
        {"RM5x external clock", rm5_demo, [] { return new RM5xCapturePeriodWidget(nullptr); },
         [](Workspace_device& d) {
             // The set rate says nothing about an external clock, so the label has to end after
             // the count, without even the tab.
             rm5::config_t c = d.get_rm5x_config();
             c.ext_clock = 1;
             d.set_rm5x_config(c);
         },
         15, QStringLiteral("10.0 M")},
        {"VT7G state clock", vt7h_demo, [] { return new VT7GCapturePeriodWidget(nullptr); },
         [](Workspace_device& d) {
             vt7g::config c = d.get_vt7g_config();
             c.groups.at(0).state_clk_mode = vt7g::state_clk_mode_t::rising;
             d.set_vt7g_config(c);
         },
         15, QStringLiteral("10.0 M")},
        {"VT7G without groups", vt7l_demo, [] { return new VT7GCapturePeriodWidget(nullptr); },
         [](Workspace_device& d) {
             vt7g::config c = d.get_vt7g_config();
             // With no groups there is no first group whose clock mode could be read; the popup
             // must cope with that and leave the time out.
             c.groups.clear();
             d.set_vt7g_config(c);
         },
         15, QStringLiteral("10.0 M")},
    };
    for (const row& r : rows) {
        auto workspace = make(r.serial);
        r.configure(*workspace->get_device());
        std::unique_ptr<CapturePeriodWidget> popup(r.make());
        popup->workspaceChanged(nullptr, workspace.get());
        popup->actualise();
        ASSERT_GT(popup->labelTexts().size(), r.index) << r.name;
        EXPECT_EQ(popup->labelTexts().at(r.index), r.text) << r.name;
        // The setup writes straight to the device, which is expected to leave the modified flag
        // clear, and opening the popup must not set it either.
        EXPECT_FALSE(modified(*workspace)) << r.name;
    }
}

TEST_F(CapturePeriod, StoredCountIsSelectedAndOnlyANewChoiceWrites)
{
    auto workspace = make(pe6_demo);
    setPe6Samples(*workspace, 2000000);
    PE6CapturePeriodWidget popup(nullptr);
    QSignalSpy applied(&popup, &CapturePeriodWidget::sampleApply);
    popup.workspaceChanged(nullptr, workspace.get());
    popup.actualise();
    popup.actualise();

    // The entries go 10, 5, 2, 1 in each decade, so counting from 10 G at index 0 puts 2 M at
    // index 11. Its slider value is 13 - 1 - 11 = 1.
    const int twoM = 11;
    ASSERT_EQ(popup.labelTexts().at(twoM).section('\t', 0, 0), QStringLiteral("2.00 M"));
    EXPECT_EQ(popup.selectedIndex(), twoM);
    EXPECT_EQ(popup.slider()->value(), popup.values().size() - 1 - twoM);

    clickEntry(popup, twoM);
    EXPECT_EQ(applied.count(), 0);
    EXPECT_FALSE(modified(*workspace));

    // The highlight is the accent colour on the selected entry alone.
    popup.grab();
    const QString accent = Vel_widgets::Vel_color::getColor(Vel_widgets::Vel_color::Role::Accent).name();
    EXPECT_TRUE(popup.label(twoM)->styleSheet().contains(accent));
    EXPECT_FALSE(popup.label(0)->styleSheet().contains(accent));

    clickEntry(popup, 0);
    EXPECT_EQ(applied.count(), 1);
    EXPECT_EQ(pe6Samples(*workspace), 10000000000LL);
    EXPECT_EQ(popup.selectedIndex(), 0);
    EXPECT_EQ(popup.slider()->value(), popup.values().size() - 1);
    EXPECT_TRUE(modified(*workspace));

    // Slider value 0 is the smallest entry, 1 M. The click above left the slider at 12, so this is
    // a real change and its signal fires.
    popup.slider()->setValue(0);
    EXPECT_EQ(applied.count(), 2);
    EXPECT_EQ(pe6Samples(*workspace), 1000000);
}

TEST_F(CapturePeriod, WheelMovesOneStepAndStopsAtEitherEnd)
{
    auto workspace = make(pe6_demo);
    setPe6Samples(*workspace, 10000000000LL);
    PE6CapturePeriodWidget popup(nullptr);
    QSignalSpy applied(&popup, &CapturePeriodWidget::sampleApply);
    popup.workspaceChanged(nullptr, workspace.get());
    popup.actualise();

    wheel(popup, 120);
    EXPECT_EQ(applied.count(), 0);
    EXPECT_EQ(popup.selectedIndex(), 0);

    // Four notches in one event still count as a single step: 10 G goes to 5 G, not four entries
    // down to 500 M.
    wheel(popup, -480);
    EXPECT_EQ(applied.count(), 1);
    EXPECT_EQ(pe6Samples(*workspace), 5000000000LL);

    // The count is changed behind the popup, so actualise has to run before the next wheel event
    // for the step to start from 1 M.
    setPe6Samples(*workspace, 1000000);
    popup.actualise();
    wheel(popup, -120);
    EXPECT_EQ(applied.count(), 1);
    EXPECT_EQ(pe6Samples(*workspace), 1000000);
    wheel(popup, 120);
    EXPECT_EQ(applied.count(), 2);
    EXPECT_EQ(pe6Samples(*workspace), 2000000);
}

TEST_F(CapturePeriod, CountOffTheTableHighlightsNothingAndAnyChoiceWrites)
{
    auto workspace = make(pe6_demo);
    // Puts the slider on the largest entry first. The 3 M stored later lies between the entries 5
    // M and 2 M and must not be rounded to either.
    setPe6Samples(*workspace, 10000000000LL);
    PE6CapturePeriodWidget popup(nullptr);
    QSignalSpy applied(&popup, &CapturePeriodWidget::sampleApply);
    popup.workspaceChanged(nullptr, workspace.get());
    popup.actualise();
    setPe6Samples(*workspace, 3000000);
    popup.actualise();

    EXPECT_EQ(popup.selectedIndex(), -1);
    popup.grab();
    const QString accent = Vel_widgets::Vel_color::getColor(Vel_widgets::Vel_color::Role::Accent).name();
    for (int i = 0; i < popup.values().size(); ++i) {
        EXPECT_FALSE(popup.label(i)->styleSheet().contains(accent)) << i;
    }
    EXPECT_EQ(applied.count(), 0);
    EXPECT_EQ(pe6Samples(*workspace), 3000000);

    // The entry the slider still points at was not stored: choosing it writes.
    clickEntry(popup, 0);
    EXPECT_EQ(applied.count(), 1);
    EXPECT_EQ(pe6Samples(*workspace), 10000000000LL);
}

TEST_F(CapturePeriod, OtherFamilyOrNoCopyWritesNothing)
{
    auto pe6 = make(pe6_demo);
    auto vt7 = make(vt7l_demo);
    PE6CapturePeriodWidget popup(nullptr);
    QSignalSpy applied(&popup, &CapturePeriodWidget::sampleApply);

    // Never actualised: no copy to write.
    popup.workspaceChanged(nullptr, pe6.get());
    popup.slider()->setValue(3);
    EXPECT_EQ(applied.count(), 0);
    EXPECT_FALSE(modified(*pe6));

    // A copy read from one workspace never reaches another of the family.
    auto otherPe6 = make(pe6_demo);
    const qint64 otherSamples = pe6Samples(*otherPe6);
    popup.actualise();
    // The switch has to drop the copy taken from the first workspace until actualise reads again.
    // Otherwise the slider move would write a configuration from one device into another.
    popup.workspaceChanged(pe6.get(), otherPe6.get());
    popup.slider()->setValue(7);
    EXPECT_EQ(applied.count(), 0);
    EXPECT_EQ(pe6Samples(*otherPe6), otherSamples);
    EXPECT_FALSE(modified(*otherPe6));

    popup.actualise();
    popup.workspaceChanged(otherPe6.get(), vt7.get());
    // This time actualise does run after the switch, but the device belongs to another family, so
    // the PE6 popup still has nothing to write.
    popup.actualise();
    popup.slider()->setValue(5);
    EXPECT_EQ(applied.count(), 0);
    EXPECT_FALSE(modified(*vt7));
}

} // namespace
