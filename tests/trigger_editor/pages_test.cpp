// The pulse, external-input, accessory and bus pages as the user sees them.

#include "editor_fixture.h"

#include "global/textformat/textformat.h"
#include "highlevel/mainwindow/devicepopups/vt7g_threshold_schema.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/pagevarnetbus.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/pagevarnetextrmx.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/pagevarnetkelvrix.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/pagevarnetpulse.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/schemakelvrix.h"
#include "highlevel/mainwindow/signalarea/comboboxbus.h"
#include "hw/drivers/driver-rmxg/vt7g_config.h"
#include "hw/rm3/rm3_config.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_checkbox.h"
#include "vel_widgets/controls/vel_combobox.h"
#include "vel_widgets/controls/vel_infobox.h"
#include "vel_widgets/controls/vel_slider.h"
#include "vel_widgets/custom/veltimeedit.h"

#include <QDesktopServices>
#include <QStackedWidget>
#include <QTest>
#include <QUrl>

using namespace editor_test;

namespace {

// Types a width into a field the way a user does (textEdited follows).
void type_width(VelTimeEdit* edit, const QString& text)
{
    // Clearing first keeps the new text from being appended to the old. The keys then arrive one
    // at a time, so "5us" passes through "5" and "5u", and checks should only look at the field
    // after the last key.
    edit->clear();
    QTest::keyClicks(edit, text);
}

// Starts each test on the pulse page with both bounds in use. The editor is declared after the
// workspace it was opened on, so it is destroyed first.
class PulsePage : public EditorTest
{
protected:
    void SetUp() override
    {
        workspace = make_workspace(kt2_demo);
        editor = open_editor(workspace.get(), 0);
        editor->show();
        QTest::mouseClick(mode_item(*editor, 3), Qt::LeftButton);
        page = editor->pulsePage();
        // A click toggles a box, so one that is already checked must be left alone or its bound
        // would be switched off.
        for (Vel_widgets::Vel_checkbox* box : {page->minBox(), page->maxBox()}) {
            if (!box->isChecked())
                QTest::mouseClick(box, Qt::LeftButton);
        }
    }

    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<VarnetWidget> editor;
    PageVarnetPulse* page = nullptr;
};

// A width range needs a minimum below its maximum. With 5us in both, the mark goes to the maximum
// because it was typed last, and OK stays disabled until 10us makes the range valid.
TEST_F(PulsePage, EqualBoundsMarkTheEditedFieldAndDisableOk)
{
    ASSERT_EQ(editor->pages()->currentIndex(), 3);
    type_width(page->minEdit(), QStringLiteral("5us"));
    type_width(page->maxEdit(), QStringLiteral("5us"));
    EXPECT_FALSE(page->isValid());
    EXPECT_TRUE(page->maxEdit()->hasError());
    EXPECT_FALSE(page->minEdit()->hasError());
    EXPECT_FALSE(editor->okButton()->isEnabled());

    type_width(page->maxEdit(), QStringLiteral("10us"));
    EXPECT_TRUE(page->isValid());
    EXPECT_FALSE(page->maxEdit()->hasError());
    EXPECT_TRUE(editor->okButton()->isEnabled());
}

TEST_F(PulsePage, LabelsShowTheAchievedTimesOfTheBoundsInUse)
{
    type_width(page->minEdit(), QStringLiteral("1.234us"));
    type_width(page->maxEdit(), QStringLiteral("10us"));
    const QString prefix = QStringLiteral("Real achieved time: ");
    // At 50 MHz a tick is 20 ns, so 1.234us is 61.7 ticks. It rounds to 62, and the label shows
    // 1.24us instead of the typed width. The maximum of 10us is exactly 500 ticks.
    EXPECT_EQ(page->minLabel()->text(), prefix + TextFormat::timeToString(62 / 50e6));
    EXPECT_EQ(page->maxLabel()->text(), prefix + TextFormat::timeToString(500 / 50e6));
    EXPECT_FALSE(page->minLabel()->isHidden());

    // Beyond the slowest clock's counter (511 ticks of 1999 Hz) a width is
    // refused, and its label says how long the device can time.
    type_width(page->minEdit(), QStringLiteral("0.5"));
    // Bare numbers count as seconds. The limit is 511 / 1999, about 0.256 s, so both widths are
    // too long. Since 0.5 is still below 2, the order of the bounds is not what causes the errors.
    type_width(page->maxEdit(), QStringLiteral("2"));
    const QString longest =
        QStringLiteral("This device can time at most %1.").arg(TextFormat::timeToString(511.0 / 1999));
    EXPECT_EQ(page->maxLabel()->text(), longest);
    EXPECT_EQ(page->minLabel()->text(), longest);
    EXPECT_TRUE(page->maxEdit()->hasError());
    EXPECT_TRUE(page->minEdit()->hasError());
    EXPECT_FALSE(page->isValid());
    EXPECT_FALSE(editor->okButton()->isEnabled());

    // Unchecking the minimum hides its label and clears both marks.
    type_width(page->maxEdit(), QStringLiteral("0.1"));
    // 0.1 s is within the device's limit but below the minimum of 0.5 s, so the maximum is still
    // marked. The assertion makes sure there is a mark for the next click to clear.
    ASSERT_TRUE(page->maxEdit()->hasError());
    QTest::mouseClick(page->minBox(), Qt::LeftButton);
    EXPECT_FALSE(page->minEdit()->isEnabled());
    EXPECT_TRUE(page->minLabel()->isHidden());
    EXPECT_FALSE(page->maxEdit()->hasError());
    // With the minimum out of use, its 0.5 s text no longer counts, and 0.1 s alone is a valid
    // maximum.
    EXPECT_TRUE(page->isValid());
}

// Holds no shared state, because its tests need different devices and each makes its own
// workspace.
class ExternalPage : public EditorTest
{
};

TEST_F(ExternalPage, Vt7gThresholdChoosesTheLogicLevel)
{
    struct row
    {
        std::uint16_t stored_mv;
        QString level;
    };
    // The first three values equal a preset's threshold in millivolts. 1200 equals none of them,
    // so it must be shown as custom.
    const row rows[] = {{1650, QStringLiteral("3.3V (Threshold = 1.65V)")},
                        {900, QStringLiteral("1.8V (Threshold = 0.9V)")},
                        {2500, QStringLiteral("5V (Threshold = 2.5V)")},
                        {1200, QStringLiteral("Custom threshold")}};
    auto workspace = make_workspace(vt7l_demo);
    Workspace_device* device = workspace->get_device();
    for (const row& r : rows) {
        SCOPED_TRACE(r.stored_mv);
        // The config is read, changed in one field and written back, which keeps its other
        // settings. This has to happen before the editor is opened, since the page takes its
        // threshold from the device then.
        vt7g::config config = device->get_vt7g_config();
        config.global_trigger.param = r.stored_mv;
        device->set_vt7g_config(config);
        auto editor = open_editor(workspace.get(), 0);
        PageVarnetExtRMx* page = editor->externalPage();
        EXPECT_EQ(page->levelBox()->currentText(), r.level);
        EXPECT_EQ(page->slider()->value(), r.stored_mv);
        EXPECT_EQ(page->schema()->threshold(), r.stored_mv);
        EXPECT_EQ(page->slider()->maximum(), 2500);
        // isHidden() reports whether the widget itself was hidden, so the result does not depend
        // on the editor being on screen, as isVisible() would.
        EXPECT_FALSE(page->levelBox()->isHidden());
    }
}

TEST_F(ExternalPage, CustomLevelKeepsTheSliderAndPresetsMoveIt)
{
    auto workspace = make_workspace(vt7h_demo);
    auto editor = open_editor(workspace.get(), 0);
    PageVarnetExtRMx* page = editor->externalPage();
    page->slider()->setValue(1200);
    // The custom entry has no threshold of its own, so choosing it leaves the slider at 1200,
    // while entry 2 moves it to 2500.
    page->levelBox()->setCurrentIndex(3);
    EXPECT_EQ(page->slider()->value(), 1200);
    page->levelBox()->setCurrentIndex(2);
    EXPECT_EQ(page->getThresholdmV(), 2500);
    // 3000 lies beyond the slider's end, so the threshold stays at 2500.
    page->slider()->setValue(3000);
    EXPECT_EQ(page->getThresholdmV(), 2500);
    // The link also works from slider to box: landing on 900 selects the preset with that
    // threshold.
    page->slider()->setValue(900);
    EXPECT_EQ(page->levelBox()->currentIndex(), 0);
}

TEST_F(ExternalPage, RmxOffersPolarityAndImpedanceOnly)
{
    auto workspace = make_workspace(rm3_demo);
    Workspace_device* device = workspace->get_device();
    rm3::config config = device->get_rm3x_config();
    // This bit is what the page reads as 50 Ohms. The mode goes into slot 1 only, so slot 0 can
    // serve as the contrast at the end.
    config.control_bit5 = true;
    device->set_rm3x_config(config);
    TriggerSet set = device->get_trigger_set(1);
    set.mode = static_cast<quint8>(vnt::mode_t::external_falling);
    device->set_trigger_set(set, 1);

    auto editor = open_editor(workspace.get(), 1);
    PageVarnetExtRMx* page = editor->externalPage();
    EXPECT_EQ(page->polarityBox()->currentText(), QStringLiteral("Falling"));
    EXPECT_EQ(page->impedanceBox()->currentText(), QStringLiteral("50 Ohms"));
    EXPECT_EQ(page->getMode(), vnt::mode_t::external_falling);
    EXPECT_TRUE(page->getImpedance());
    for (QWidget* vt7_only :
         std::initializer_list<QWidget*>{page->levelBox(), page->slider(), page->schema()})
        EXPECT_TRUE(vt7_only->isHidden());
    EXPECT_FALSE(page->polarityBox()->isHidden());
    EXPECT_FALSE(page->impedanceBox()->isHidden());

    // Slot A stored nothing external: "Rising".
    editor->actualise(0);
    // The same page showed "Falling" for slot 1, so switching slots has to reset the box and not
    // merely leave it alone.
    EXPECT_EQ(page->polarityBox()->currentText(), QStringLiteral("Rising"));
}

// Catches the product page the accessory button asks the desktop to open.
class UrlCatcher : public QObject
{
    Q_OBJECT
public slots:
    // Must stay a slot with this name and a single QUrl parameter, because QDesktopServices
    // invokes it by the string "open".
    void open(const QUrl& url) { urls << url; }

public:
    QList<QUrl> urls;
};

TEST_F(EditorTest, AccessoryPageNamesTheAnalyserAndOpensItsProductPage)
{
    struct row
    {
        QString serial;
        QString label;
    };
    const row rows[] = {{kt2_demo, QStringLiteral("Halvin\nLogic Analyzer")},
                        {vt7l_demo, QStringLiteral("Logic Analyzer")},
                        {rm3_demo, QStringLiteral("RMx\nLogic Analyzer")},
                        {rm5_demo, QStringLiteral("RM5x\nLogic Analyzer")},
                        {pa2_demo, QStringLiteral("Logic Analyzer")}};
    for (const row& r : rows) {
        auto workspace = make_workspace(r.serial);
        auto editor = open_editor(workspace.get(), 0);
        EXPECT_EQ(editor->accessoryPage()->schema()->analyserLabel(), r.label) << r.serial.toStdString();
    }

    UrlCatcher catcher;
    // Both schemes are caught, so the click cannot launch a browser even if the address were plain
    // http. The scheme is checked afterwards.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
    auto workspace = make_workspace(kt2_demo);
    auto editor = open_editor(workspace.get(), 0);
    editor->show();
    editor->modeList()->setCurrentItem(7);
    QTest::mouseClick(editor->accessoryPage()->productButton(), Qt::LeftButton);
    // The handlers are global to the process. They are removed before the ASSERT, which returns
    // from the test on failure and would otherwise leave them registered.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    // Exactly one address is expected for one click, and front() below needs a list that is not
    // empty.
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls.front().scheme(), QStringLiteral("https"));
    EXPECT_TRUE(editor->okButton()->isEnabled());
}

TEST_F(EditorTest, BusPageShowsOnlyTheNoteAndKeepsOkDisabled)
{
    auto workspace = make_workspace(rm5_demo);
    auto editor = open_editor(workspace.get(), 0);
    editor->show();
    editor->modeList()->setCurrentItem(5);
    PageVarnetBus* page = editor->busPage();
    EXPECT_EQ(page->busBox()->count(), 1);
    EXPECT_EQ(page->busBox()->currentText(), QStringLiteral("No bus"));
    EXPECT_EQ(page->busId(), -1);
    // With "No bus" as its only entry the selector is hidden, while the add button stays
    // available.
    EXPECT_TRUE(page->busBox()->isHidden());
    EXPECT_FALSE(page->addButton()->isHidden());
    QTest::mouseClick(page->addButton(), Qt::LeftButton);
    EXPECT_FALSE(editor->okButton()->isEnabled());
    // Neither visiting the page nor clicking the add button may change the trigger stored in slot
    // 0.
    EXPECT_EQ(workspace->get_device()->get_trigger(0).mode.load(), vnt::mode_t::none);
}

TEST_F(EditorTest, BusSelectorAlwaysFallsBackToNoBus)
{
    auto workspace = make_workspace(kt2_demo);
    // The 7 is an id chosen here. The two-argument signal hands it back as its second argument,
    // which the last check reads.
    ComboBoxBus box(nullptr, workspace.get(), 7);
    QSignalSpy with_id(&box, qOverload<int, int>(&ComboBoxBus::currentBusChanged));
    EXPECT_EQ(box.count(), 1);
    // There is no bus 3 in the list, so the selection falls back to entry 0, whose bus id is -1.
    box.setCurrentBus(3);
    EXPECT_EQ(box.currentIndex(), 0);
    EXPECT_EQ(box.currentBus(), -1);
    box.updateBuses(nullptr);
    EXPECT_EQ(box.count(), 1);
    EXPECT_EQ(box.currentBus(), -1);
    // last() needs at least one recorded signal, so an empty spy must end the test here.
    ASSERT_FALSE(with_id.isEmpty());
    EXPECT_EQ(with_id.last().at(1).toInt(), 7);
}

} // namespace

#include "pages_test.moc"
