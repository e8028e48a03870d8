// Which modes the editor lists for each model and slot, and how it opens
// on what a slot stored.

#include "editor_fixture.h"

#include "highlevel/mainwindow/dock/bubblewidgets/varnet/pagevarnetedge.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/pagevarnetlogicchange.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/pagevarnetpulse.h"
#include "highlevel/mainwindow/signalarea/comboboxchannels.h"
#include "highlevel/workspace/script_manager.h"
#include "hw/drivers/driver-rmxg/vt7g_config.h"
#include "hw/rm3/rm3_config.h"
#include "hw/rm5/config.h"
#include "vel_widgets/controls/vel_checkbox.h"
#include "vel_widgets/controls/vel_combobox.h"

#include <QStackedWidget>

using namespace editor_test;

namespace {

// Checks what the editor lists for a model and slot, and which page, channel and polarity it
// starts with. Where a test needs a special configuration or a stored trigger, it writes that to
// the workspace's device before the editor is opened or actualised again, because that is when the
// editor reads it. The texts below are compared with the visible list items in list order, so a
// missing, additional or moved entry makes a test fail.
const QString no_trigger = QStringLiteral("No Trigger");
const QString edge = QStringLiteral("Edge Trigger");
const QString logic = QStringLiteral("Logic change");
const QString pulse = QStringLiteral("Pulse Trigger");
const QString sequence = QStringLiteral("Sequence Trigger");
const QString protocol = QStringLiteral("Protocol trigger");
const QString external = QStringLiteral("External Trigger");

class ModeList : public EditorTest
{
};

TEST_F(ModeList, ModelAndSlotChooseTheListedModes)
{
    // Each list extends the one before it: 3, 4, 6 and 7 entries. A new row therefore picks the
    // longest list its model and slot offer.
    const QStringList basic{no_trigger, edge, logic};
    const QStringList pulses = basic + QStringList{pulse};
    const QStringList sequences = pulses + QStringList{sequence, protocol};
    const QStringList externals = sequences + QStringList{external};
    struct row
    {
        QString serial;
        int slot;
        QStringList shown;
    };
    // The slot can matter as well as the model: slot 1 of the VT7M and VT7H rows lacks the
    // external trigger that slot 0 offers, while both VT7L slots have it.
    const row rows[] = {
        {pa2_demo, 0, basic},      {kt1_demo, 0, pulses},     {kt2_demo, 0, sequences},
        {kt3_demo, 0, sequences},  {kt4_demo, 0, sequences},  {pe6_demo, 0, sequences},
        {pe6_demo, 1, sequences},  {rm3_demo, 0, externals},  {rm3i_demo, 1, externals},
        {rm5_demo, 0, externals},  {rm5i_demo, 1, externals}, {vt7l_demo, 0, externals},
        {vt7l_demo, 1, externals}, {vt7m_demo, 0, externals}, {vt7m_demo, 1, sequences},
        {vt7h_demo, 0, externals}, {vt7h_demo, 1, sequences},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.serial.toStdString() + " slot " + std::to_string(r.slot));
        auto workspace = make_workspace(r.serial);
        auto editor = open_editor(workspace.get(), r.slot);
        EXPECT_EQ(shown_modes(*editor), r.shown);
        // Every fixed item exists, hidden or not, at its page's index.
        EXPECT_EQ(editor->modeList()->count(), 9);
        // At most seven of the nine entries are shown in these rows. Hidden ones keep their place,
        // so an item's index can serve as its page's index.
        EXPECT_EQ(editor->pages()->count(), 9);
    }
}

TEST_F(ModeList, ExternalSamplingClockHidesPulseAndProtocol)
{
    const QStringList state_mode{no_trigger, edge, logic, sequence, external};
    auto rm3 = make_workspace(rm3_demo);
    // This is a copy: the changed clock setting reaches the device through the setter, which has
    // to run before the editor opens.
    rm3::config rm3_config = rm3->get_device()->get_rm3x_config();
    rm3_config.ext_clock = true;
    rm3->get_device()->set_rm3x_config(rm3_config);
    // The temporary editor lives until the end of the full expression, long enough for shown_modes
    // to read its list.
    EXPECT_EQ(shown_modes(*open_editor(rm3.get(), 0)), state_mode);

    auto rm5 = make_workspace(rm5_demo);
    rm5::config_t rm5_config = rm5->get_device()->get_rm5x_config();
    rm5_config.ext_clock = 1;
    rm5->get_device()->set_rm5x_config(rm5_config);
    // Slot 1 is used here, so the rule is seen to hold for a second trigger too.
    EXPECT_EQ(shown_modes(*open_editor(rm5.get(), 1)), state_mode);

    auto vt7 = make_workspace(vt7l_demo);
    vt7g::config vt7_config = vt7->get_device()->get_vt7g_config();
    // On this family the clock mode belongs to a group, and the master group's setting is the one
    // changed.
    vt7_config.master_group().state_clk_mode = vt7g::state_clk_mode_t::rising;
    vt7->get_device()->set_vt7g_config(vt7_config);
    EXPECT_EQ(shown_modes(*open_editor(vt7.get(), 0)), state_mode);
}

TEST_F(ModeList, ADecoderHidesTheNoProtocolPage)
{
    auto workspace = make_workspace(kt2_demo);
    workspace->get_device()->get_script_manager().add_decoder(QStringLiteral("no-such-decoder.js"));
    // The list is expected to react to a decoder being present, so the test first makes sure that
    // the manager counted this one.
    ASSERT_EQ(workspace->get_device()->get_script_manager().decoders_count(), 1);
    EXPECT_EQ(shown_modes(*open_editor(workspace.get(), 0)),
              (QStringList{no_trigger, edge, logic, pulse, sequence}));
}

TEST_F(ModeList, WithoutWorkspaceTheListIsEmpty)
{
    auto editor = open_editor(nullptr, 0);
    // A null workspace gives no entries at all, not nine hidden ones, while the buttons still have
    // their texts.
    EXPECT_EQ(editor->modeList()->count(), 0);
    EXPECT_EQ(editor->okButton()->text(), QStringLiteral("OK"));
}

// The stored mode chooses the page; the edge page takes its polarity from
// the mode, the pulse page from the stored pulse step.
TEST_F(ModeList, StoredModeOpensItsPageWithItsChoices)
{
    struct row
    {
        vnt::mode_t mode;
        int page;
        // Index in the polarity box: 0 for rising, 1 for falling. Modes without an edge of their
        // own are expected to leave it at 0.
        int edge_polarity;
    };
    const row rows[] = {
        {vnt::mode_t::edge_falling, 1, 1}, {vnt::mode_t::edge_rising, 1, 0},
        {vnt::mode_t::logic_change, 2, 0}, {vnt::mode_t::pulse_high, 3, 0},
        {vnt::mode_t::pulse_low, 3, 0},    {vnt::mode_t::sequence, 4, 0},
        {vnt::mode_t::bus, 5, 0},          {vnt::mode_t::none, 0, 0},
    };
    auto workspace = make_workspace(kt2_demo);
    Workspace_device* device = workspace->get_device();
    for (const row& r : rows) {
        SCOPED_TRACE(int(r.mode));
        // The mode is held in two places, the slot's TriggerSet and its trigger object. Both are
        // written so that the editor finds them in agreement.
        TriggerSet set = device->get_trigger_set(0);
        set.mode = static_cast<quint8>(r.mode);
        set.channel = 2;
        device->set_trigger_set(set, 0);
        device->get_trigger(0).mode = r.mode;
        // A new editor for each row keeps the choices of the previous row out of the result.
        auto editor = open_editor(workspace.get(), 0);
        EXPECT_EQ(editor->modeList()->getCurrentItem(), r.page);
        EXPECT_EQ(editor->pages()->currentIndex(), r.page);
        EXPECT_EQ(editor->edgePage()->polarityBox()->currentIndex(), r.edge_polarity);
        // The stored channel reaches the edge page even in rows where another page is opened.
        EXPECT_EQ(editor->edgePage()->channelBox()->currentChannel(), 2u);
    }
}

TEST_F(ModeList, StoredLowPulseOpensLowOnItsChannel)
{
    auto workspace = make_workspace(kt2_demo);
    Workspace_device* device = workspace->get_device();
    TriggerSet set = device->get_trigger_set(0);
    set.mode = static_cast<quint8>(vnt::mode_t::pulse_low);
    // Starting from a fresh step leaves channel 2 as the one channel with a pulse, so it must be
    // the one the page finds.
    set.step = vnt::step_t{};
    set.step.conditions[2] = vnt::cond::low_pulse;
    // The flags are the reverse of the check boxes: no_min false shows as a checked minimum,
    // no_max true as an unchecked maximum.
    set.step.no_min = false;
    set.step.t_min = 2e-6;
    set.step.no_max = true;
    device->set_trigger_set(set, 0);
    device->get_trigger(0).mode = vnt::mode_t::pulse_low;

    auto editor = open_editor(workspace.get(), 0);
    PageVarnetPulse* page = editor->pulsePage();
    EXPECT_EQ(editor->pages()->currentIndex(), 3);
    EXPECT_EQ(page->polarityBox()->currentText(), QStringLiteral("Low (1-0-1)"));
    EXPECT_EQ(page->channelBox()->currentChannel(), 2u);
    EXPECT_TRUE(page->minBox()->isChecked());
    EXPECT_FALSE(page->maxBox()->isChecked());
    EXPECT_TRUE(page->isValid());

    // A step without a pulse opens on the first channel and "High".
    set.step = vnt::step_t{};
    device->set_trigger_set(set, 0);
    // The same editor reads the slot again. The stored mode is still pulse_low, yet "High" is
    // expected, because the polarity comes from the step.
    editor->actualise(0);
    EXPECT_EQ(page->polarityBox()->currentText(), QStringLiteral("High (0-1-0)"));
    EXPECT_EQ(page->channelBox()->currentChannel(), 0u);
}

// On a VT7G the pages list the master group's channels and number them from
// its first channel: the stored numbers keep their meaning whatever group
// is master.
TEST_F(ModeList, Vt7gPagesNumberChannelsFromTheMasterGroup)
{
    auto workspace = make_workspace(vt7h_demo);
    Workspace_device* device = workspace->get_device();
    vt7g::config config = device->get_vt7g_config();
    ASSERT_EQ(config.groups.size(), 3u);
    // All flags are cleared first, so that exactly one group is master afterwards.
    for (vt7g::group_t& group : config.groups)
        group.master = false;
    config.groups[1].master = true; // group 101: channels 18 to 35
    device->set_vt7g_config(config);
    TriggerSet set = device->get_trigger_set(0);
    set.mode = static_cast<quint8>(vnt::mode_t::logic_change);
    set.channel = 3;
    // Bits 17 and 0 mark the last and the first of the group's 18 channels, the two ends of the
    // numbering.
    set.channel_value = (qint64(1) << 17) | 1;
    device->set_trigger_set(set, 0);

    auto editor = open_editor(workspace.get(), 0);
    EXPECT_EQ(editor->edgePage()->channelBox()->count(), 18);
    // The box speaks in device channels and the page in group channels: stored channel 3 plus the
    // group's first channel 18 gives 21, and channel() turns it back into 3.
    EXPECT_EQ(editor->edgePage()->channelBox()->currentChannel(), 21u);
    EXPECT_EQ(editor->edgePage()->channel(), 3);
    PageVarnetLogicChange* logic_page = editor->logicChangePage();
    ASSERT_EQ(logic_page->channelBoxes().size(), 18);
    EXPECT_TRUE(logic_page->channelBoxes().at(0)->isChecked());
    EXPECT_TRUE(logic_page->channelBoxes().at(17)->isChecked());
    EXPECT_EQ(logic_page->howmanyChecked(), 2);
    EXPECT_EQ(logic_page->mask(), (quint64(1) << 17) | 1);
}

TEST_F(ModeList, KtPairHidingAChannelKeepsChannelNumbers)
{
    // With CH2 out of the list, the third entry is still channel 2.
    auto workspace = make_workspace(kt2_demo);
    auto editor = open_editor(workspace.get(), 0);
    ComboBoxChannels* box = editor->edgePage()->channelBox();
    box->removeItem(1);
    // After the removal, entry 1 is the former entry 2. Taking the row for the channel number
    // would give 1 instead of 2.
    box->setCurrentIndex(1);
    EXPECT_EQ(editor->edgePage()->channel(), 2);
    EXPECT_EQ(editor->edgePage()->step().conditions[2], vnt::cond::rising);
}

} // namespace
