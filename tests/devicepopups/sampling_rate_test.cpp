/*
 * Checks the sampling-rate popups of the PE6 and VT7G families. The offered rates run from highest
 * to lowest, the slider and the combo box share one index into them, and the info box shows the
 * chosen clock with its period. A stored rate comes in through actualise and a chosen one goes out
 * through Apply. The last test swaps the workspace under a pending choice and then binds one of
 * another family, and expects no write in either case.
 */
#include "popup_fixture.h"

#include "highlevel/mainwindow/devicepopups/pe6_sampling_rate_widget.h"
#include "highlevel/mainwindow/devicepopups/vt7g_sampling_rate_widget.h"
#include "hw/drivers/driver-rmxg/vt7g_config.h"
#include "hw/pe6/config.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_combobox.h"
#include "vel_widgets/controls/vel_infobox.h"
#include "vel_widgets/controls/vel_slider.h"

#include <QSignalSpy>

using namespace popup_test;

namespace {

class SamplingRate : public PopupTest
{
protected:
    // Takes the base class, so the popups of both families can be read back in the order they
    // display.
    static QStringList items(const SamplingRateWidget& popup)
    {
        QStringList texts;
        for (int i = 0; i < popup.comboBox()->count(); ++i) {
            texts << popup.comboBox()->itemText(i);
        }
        return texts;
    }
    static std::uint32_t pe6Rate(Workspace& w)
    {
        return w.get_device()->get_pe6_config().sample_clock.get_frequency();
    }
    static void setPe6Rate(Workspace& w, std::uint32_t rate)
    {
        pe6::config_t config = w.get_device()->get_pe6_config();
        config.sample_clock.set_frequency(rate);
        w.get_device()->set_pe6_config(config);
    }
    // Here the rate is a plain field in hertz, while the PE6 record keeps it inside a sample_clock
    // object.
    static void setVt7gRate(Workspace& w, std::uint32_t rate)
    {
        vt7g::config config = w.get_device()->get_vt7g_config();
        config.sampling_rate = rate;
        w.get_device()->set_vt7g_config(config);
    }
};

TEST_F(SamplingRate, Pe6OffersSixRatesAndSelectsTheStoredOne)
{
    auto workspace = make(pe6_demo);
    setPe6Rate(*workspace, 125000000);
    PE6SamplingRateWidget popup(nullptr);
    popup.workspaceChanged(nullptr, workspace.get());
    popup.actualise();

    // The texts carry three significant digits, hence 25.0 MHz beside 6.25 MHz.
    EXPECT_EQ(items(popup),
              QStringList({"250 MHz", "125 MHz", "25.0 MHz", "12.5 MHz", "6.25 MHz", "2.50 MHz"}));
    EXPECT_EQ(popup.comboBox()->currentIndex(), 1);
    EXPECT_EQ(popup.slider()->value(), 1);
    // The slider runs over indices, so its maximum is one less than the six entries.
    EXPECT_EQ(popup.slider()->maximum(), 5);
    EXPECT_EQ(popup.infoBox()->text(), QStringLiteral("Clock : 125 MHz\nSampling resolution : 8.00 ns"));

    QSignalSpy hidden(&popup, &DevicePopup::onHide);
    // Applying an untouched selection still hides the popup and must write back the same 125 MHz.
    popup.applyButton()->click();
    EXPECT_EQ(hidden.count(), 1);
    EXPECT_EQ(pe6Rate(*workspace), 125000000u);
}

TEST_F(SamplingRate, SliderAndComboFollowEachOtherAndTheInfoBox)
{
    auto workspace = make(pe6_demo);
    // The modified mark is not cleared after this write, so the unmarked state expected after
    // Close also relies on set_pe6_config leaving the mark alone.
    setPe6Rate(*workspace, 250000000);
    PE6SamplingRateWidget popup(nullptr);
    popup.workspaceChanged(nullptr, workspace.get());
    popup.actualise();
    EXPECT_EQ(popup.infoBox()->text(), QStringLiteral("Clock : 250 MHz\nSampling resolution : 4.00 ns"));

    popup.slider()->setValue(5);
    EXPECT_EQ(popup.comboBox()->currentIndex(), 5);
    EXPECT_EQ(popup.comboBox()->currentText(), QStringLiteral("2.50 MHz"));
    EXPECT_EQ(popup.infoBox()->text(), QStringLiteral("Clock : 2.50 MHz\nSampling resolution : 400 ns"));

    // Now the combo box leads and the slider follows. Entry 2 is 25 MHz, and 1 / 25 MHz = 40 ns.
    popup.comboBox()->setCurrentIndex(2);
    EXPECT_EQ(popup.slider()->value(), 2);
    EXPECT_EQ(popup.infoBox()->text(), QStringLiteral("Clock : 25.0 MHz\nSampling resolution : 40.0 ns"));

    // Nothing is stored before Apply, and Close stores nothing.
    EXPECT_EQ(pe6Rate(*workspace), 250000000u);
    QSignalSpy hidden(&popup, &DevicePopup::onHide);
    popup.closeButton()->click();
    EXPECT_EQ(hidden.count(), 1);
    EXPECT_EQ(pe6Rate(*workspace), 250000000u);
    EXPECT_FALSE(modified(*workspace));

    // Opening again reads the stored 250 MHz, so the slider goes from the dropped entry 2 back to
    // 0.
    popup.actualise();
    EXPECT_EQ(popup.slider()->value(), 0);
    popup.slider()->setValue(3);
    popup.applyButton()->click();
    EXPECT_EQ(hidden.count(), 2);
    EXPECT_EQ(pe6Rate(*workspace), 12500000u);
    EXPECT_TRUE(modified(*workspace));
}

TEST_F(SamplingRate, Vt7gOffersEightRatesForEveryModel)
{
    const QStringList expected{"1.00 GHz", "500 MHz",  "250 MHz",  "125 MHz",
                               "50.0 MHz", "25.0 MHz", "10.0 MHz", "5.00 MHz"};
    for (const QString& serial : {vt7l_demo, vt7m_demo, vt7h_demo}) {
        auto workspace = make(serial);
        VT7GSamplingRateWidget popup(nullptr);
        popup.workspaceChanged(nullptr, workspace.get());
        popup.actualise();
        EXPECT_EQ(items(popup), expected) << serial.toStdString();
        // Each divisor is the highest rate over the rate of its entry: 1 GHz / 50 MHz = 20 for
        // entry 4 and 1 GHz / 5 MHz = 200 for the last.
        EXPECT_EQ(popup.divisors(), QVector<int>({1, 2, 4, 8, 20, 40, 100, 200}));
    }
}

TEST_F(SamplingRate, Vt7gStoredRateMatchesByTruncatedQuotient)
{
    struct row
    {
        std::uint32_t stored;
        int index;
    };
    // A little below an offered rate still selects it; a rate off the list
    // and a rate of 0 select the highest.
    const row rows[] = {{125000000, 3}, {124999999, 3}, {250000000, 2}, {300000000, 0}, {0, 0}, {5000000, 7}};
    auto workspace = make(vt7l_demo);
    VT7GSamplingRateWidget popup(nullptr);
    popup.workspaceChanged(nullptr, workspace.get());
    // 1000000000 / 124999999 is a little over 8 and truncates to 8, the divisor of entry 3.
    // 1000000000 / 300000000 truncates to 3, which is no divisor in the list, so entry 0 is taken.
    for (const row& r : rows) {
        setVt7gRate(*workspace, r.stored);
        popup.actualise();
        EXPECT_EQ(popup.comboBox()->currentIndex(), r.index) << r.stored;
        EXPECT_EQ(popup.slider()->value(), r.index) << r.stored;
    }
    // A stored 0 shows entry 0, and Apply then writes the rate of that entry, 1 GHz, in place of
    // the 0.
    setVt7gRate(*workspace, 0);
    popup.actualise();
    popup.applyButton()->click();
    EXPECT_EQ(workspace->get_device()->get_vt7g_config().sampling_rate, 1000000000u);
}

TEST_F(SamplingRate, ApplyAfterAWorkspaceChangeWritesNothing)
{
    // Both workspaces are of the same family, so a difference in family cannot be what keeps the
    // second one unwritten.
    auto first = make(pe6_demo);
    auto second = make(pe6_demo);
    setPe6Rate(*first, 125000000);
    PE6SamplingRateWidget popup(nullptr);
    QSignalSpy hidden(&popup, &DevicePopup::onHide);
    popup.workspaceChanged(nullptr, first.get());
    popup.actualise();
    // Leaves a pending choice of 2.50 MHz that must reach neither workspace.
    popup.slider()->setValue(5);

    const std::uint32_t secondRate = pe6Rate(*second);
    // The swap itself hides the popup. No actualise follows, so the Apply below still faces the
    // choice made for the first workspace and must drop it.
    popup.workspaceChanged(first.get(), second.get());
    EXPECT_EQ(hidden.count(), 1);
    popup.applyButton()->click();
    EXPECT_EQ(pe6Rate(*second), secondRate);
    EXPECT_FALSE(modified(*second));

    popup.workspaceChanged(second.get(), nullptr);
    // With no workspace bound, Apply must neither fail nor fall back to the first workspace, which
    // keeps its 125 MHz.
    popup.applyButton()->click();
    EXPECT_EQ(pe6Rate(*first), 125000000u);
    // The Apply, the unbinding and the second Apply together add a single onHide to the one from
    // the swap.
    EXPECT_EQ(hidden.count(), 2);

    // Another family: actualise and Apply leave it alone.
    auto vt7 = make(vt7l_demo);
    popup.workspaceChanged(nullptr, vt7.get());
    popup.actualise();
    popup.applyButton()->click();
    EXPECT_FALSE(modified(*vt7));
}

} // namespace
