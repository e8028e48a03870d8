// The trigger summaries of the trigger sections and the sequence of the
// two-trigger sections.

#include "dock_fixture.h"

#include "common/picture_file.h"

#include "features/varnet/vnt_mode.h"
#include "global/textformat/textformat.h"
#include "global/workspace_settings/trigger_set.h"
#include "highlevel/mainwindow/dock/item_triggerposition.h"
#include "highlevel/workspace/workspace_ui.h"
#include "hw/rm3/rm3_config.h"
#include "hw/rm5/config.h"
#include "vel_widgets/bubbles/vel_bubblelist.h"
#include "vel_widgets/controls/vel_infobox.h"
#include "vel_widgets/controls/vel_toolbutton.h"

using namespace dock_test;

namespace {

// Changes only mode and channel of a default set. Channels count from 0 here, so channel 1 is
// shown as "2". It also builds the external trigger, whose summary names no channel.
TriggerSet summaryEdge(vnt::mode_t mode, quint8 channel)
{
    TriggerSet set;
    set.mode = static_cast<quint8>(mode);
    set.channel = channel;
    return set;
}

// A default-built set stands for "no trigger", both in the single section and in either slot of a
// two-trigger section.
TriggerSet summaryNone()
{
    return TriggerSet();
}

class TriggerSummary : public DockPageTest
{
protected:
    // Runs a page slot by name; with the page living in the calling thread it has finished on
    // return. The result of the call is dropped, so a misspelt name shows only as a text that did
    // not change.
    void summarise(const char* slot) { QMetaObject::invokeMethod(&page(), slot); }
    // Sets the slot's trigger and the section's position, then runs the
    // section's summary and answers its text.
    QString single(Workspace& ws, const TriggerSet& set, int position)
    {
        // The workspace must already be bound, because the page reads the trigger from the bound
        // one. Slot 0 is the one the single section describes.
        ws.get_device()->set_trigger_set(set, 0);
        probe().trigSingle().position->setValue(position);
        summarise("updateTrigInfo");
        return probe().trigSingle().info->text();
    }
    // Changes the sequence in a copy of the config and writes the whole copy back, so the other
    // settings of the demo workspace stay as they were.
    static void setRm5Sequence(Workspace& ws, std::uint32_t sequence)
    {
        rm5::config_t config = ws.get_device()->get_rm5x_config();
        config.trig_sequence = sequence;
        ws.get_device()->set_rm5x_config(config);
    }
};

// Compares whole texts, not fragments, so a wrong line order or an extra line fails as well.
TEST_F(TriggerSummary, SingleTriggerTexts)
{
    auto ws = make_workspace(kt2_demo);
    bind(ws.get());
    // The expected texts use the workspace's own channel names. A check after the table pins index
    // 1 to "2", so that a naming error cannot pass on both sides.
    const QString ch2 = ws->get_ui()->get_ch_number_text(1);
    const QString pre50 = QStringLiteral("\nPre trigger samples: 50%");

    TriggerSet pulse;
    pulse.mode = static_cast<quint8>(vnt::mode_t::pulse_high);
    // The pulse sets leave the channel field alone and set just this value; the expected text
    // names the channel with index 1.
    pulse.channel_value = 1;
    TriggerSet no_min = pulse;
    // This flag drops the Tmin line and no_max drops the Tmax line. With both set, the pre trigger
    // line follows the channel directly.
    no_min.step.no_min = true;
    TriggerSet no_max = pulse;
    no_max.step.no_max = true;
    TriggerSet neither = pulse;
    neither.step.no_min = neither.step.no_max = true;
    TriggerSet logic;
    logic.mode = static_cast<quint8>(vnt::mode_t::logic_change);
    TriggerSet logic_013 = logic;
    // Bits 0, 2 and 3 are set, so these three channels are named. The set above keeps an empty
    // mask and gets no channel line at all.
    logic_013.channel_value = 0b1101;
    TriggerSet bus;
    bus.mode = static_cast<quint8>(vnt::mode_t::bus);
    // The bus number is shown as it is, "BUS 3", unlike channels, which are shown one higher.
    bus.bus = 3;
    bus.bus_value = QStringLiteral("0x12");
    TriggerSet multi;
    multi.mode = static_cast<quint8>(vnt::mode_t::sequence);

    // The pulse sets never touch the step times, so these are the defaults of a trigger set: 0 s
    // and 1 ms. Changing those defaults breaks the pulse cases.
    const QString tmin = QStringLiteral("Tmin: ") + TextFormat::timeToString(0);
    const QString tmax = QStringLiteral("Tmax: ") + TextFormat::timeToString(0.001);
    const auto names = [&](std::initializer_list<int> channels) {
        QStringList list;
        for (int c : channels)
            list << ws->get_ui()->get_ch_number_text(static_cast<trs::ich>(c));
        return QStringLiteral("CH ") + list.join(QStringLiteral(" | "));
    };
    struct summary_case
    {
        TriggerSet set;
        // Counts in tenths of the capture: 1 gives 10%, 5 gives 50% and 9 gives 90%. Without a
        // trigger the position is not printed.
        int position;
        QString text;
    };
    const std::vector<summary_case> cases = {
        {summaryNone(), 5, QStringLiteral("No trigger")},
        {summaryEdge(vnt::mode_t::edge_rising, 0), 5,
         QStringLiteral("Trigger on rising edge\nCH ") + ws->get_ui()->get_ch_number_text(0) + pre50},
        {summaryEdge(vnt::mode_t::edge_falling, 1), 9,
         QStringLiteral("Trigger on falling edge\nCH ") + ch2 + QStringLiteral("\nPre trigger samples: 90%")},
        {summaryEdge(vnt::mode_t::edge_falling, 1), 1,
         QStringLiteral("Trigger on falling edge\nCH ") + ch2 + QStringLiteral("\nPre trigger samples: 10%")},
        {pulse, 5, QStringLiteral("Trigger on high pulse\nCH ") + ch2 + "\n" + tmin + "\n" + tmax + pre50},
        {no_min, 5, QStringLiteral("Trigger on high pulse\nCH ") + ch2 + "\n" + tmax + pre50},
        {no_max, 5, QStringLiteral("Trigger on high pulse\nCH ") + ch2 + "\n" + tmin + pre50},
        {neither, 5, QStringLiteral("Trigger on high pulse\nCH ") + ch2 + pre50},
        {logic, 5, QStringLiteral("Trigger on logic change") + pre50},
        {logic_013, 5, QStringLiteral("Trigger on logic change\n") + names({0, 2, 3}) + pre50},
        {bus, 5, QStringLiteral("Trigger on Bus\nBUS 3\nOn value 0x12") + pre50},
        {summaryEdge(vnt::mode_t::external_falling, 0), 5, QStringLiteral("External trigger\nFalling edge") + pre50},
        {multi, 5, QStringLiteral("Multistep trigger") + pre50},
    };
    // All cases share one workspace, so each set replaces the one before it. The index in the
    // message tells which row failed.
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(single(*ws, cases[i].set, cases[i].position), cases[i].text) << "case " << i;
    EXPECT_EQ(ch2, QStringLiteral("2"));
    // The pulse example: five lines, the times with their leading blanks.
    const QString pulse_text = single(*ws, pulse, 5);
    EXPECT_EQ(pulse_text.split('\n').size(), 5);
    // The label ends in one blank and the time is padded to five characters: "  0 s" and " 1 ms".
    EXPECT_TRUE(pulse_text.contains(QStringLiteral("Tmin:   0 s"))) << pulse_text.toStdString();
    EXPECT_TRUE(pulse_text.contains(QStringLiteral("Tmax:  1 ms"))) << pulse_text.toStdString();

    // A mode outside the table leaves the texts of the last summary.
    TriggerSet odd;
    odd.mode = 42;
    EXPECT_EQ(single(*ws, odd, 5), pulse_text);
}

// Slot 0 holds trigger A and slot 1 trigger B. The test goes from no trigger to B alone to both,
// then walks through the sequences with both set.
TEST_F(TriggerSummary, TwoTriggerSectionsJoinTheirSlotsByTheSequence)
{
    auto ws = make_workspace(rm3_demo);
    bind(ws.get());
    DockTriggerSection& section = probe().trigRMx();
    Workspace_device& device = *ws->get_device();
    rm3::config config = device.get_rm3x_config();
    // Sequence 2 is "B => A". It puts slot 1 first, so the text cannot come out right by merely
    // following slot order.
    config.trig_sequence = 2;
    device.set_rm3x_config(config);
    section.position->setValue(2);

    device.set_trigger_set(summaryNone(), 0);
    device.set_trigger_set(summaryNone(), 1);
    summarise("updateRMxTrigInfo");
    EXPECT_EQ(section.info->text(), QStringLiteral("No trigger"));
    EXPECT_FALSE(section.sequence->isEnabled());

    // One trigger alone reads as in a single section: no join word despite the stored sequence,
    // and nothing to order, so the button stays disabled.
    device.set_trigger_set(summaryEdge(vnt::mode_t::edge_rising, 1), 1);
    summarise("updateRMxTrigInfo");
    EXPECT_EQ(section.info->text(), QStringLiteral("Trigger on rising edge\nCH 2\nPre trigger samples: 20%"));
    EXPECT_FALSE(section.sequence->isEnabled());

    device.set_trigger_set(summaryEdge(vnt::mode_t::edge_falling, 0), 0);
    summarise("updateRMxTrigInfo");
    // With both slots set, blank lines surround the join word and one also precedes the pre
    // trigger line, which appears once for both triggers.
    EXPECT_EQ(section.info->text().split('\n'),
              (QStringList{"Trigger on rising edge", "CH 2", "", "THEN", "", "Trigger on falling edge", "CH 1", "",
                           "Pre trigger samples: 20%"}));
    EXPECT_TRUE(section.sequence->isEnabled());
    EXPECT_EQ(section.sequence->text(), QStringLiteral("Sequence: B => A"));
    // The list index equals the stored sequence value.
    EXPECT_EQ(section.sequenceList->getCurrentIndex(), 2);

    // The join word of each sequence; a value out of range joins as "A or B".
    const std::vector<std::pair<int, QString>> joins = {{0, "OR"}, {1, "THEN"}, {3, "AND"}, {9, "OR"}};
    for (const auto& [sequence, word] : joins) {
        config.trig_sequence = static_cast<std::uint8_t>(sequence);
        device.set_rm3x_config(config);
        summarise("updateRMxTrigInfo");
        const QStringList lines = section.info->text().split('\n');
        ASSERT_GE(lines.size(), 4);
        EXPECT_EQ(lines[3], word) << sequence;
        EXPECT_EQ(lines[0], QStringLiteral("Trigger on falling edge")) << sequence;
    }
    // The last pass stored 9, which matches no entry: the summary joins with OR, but the button
    // shows the bare label.
    EXPECT_EQ(section.sequence->text(), QStringLiteral("Sequence: "));

    // Another family's summary leaves the section alone.
    section.info->setText(QStringLiteral("kept"));
    summarise("updateRM5xTrigInfo");
    summarise("updatePE6TrigInfo");
    EXPECT_EQ(section.info->text(), QStringLiteral("kept"));
}

// A trigger channel is relative to the master group. Groups number from 100 and have 18 channels
// each, so with master 102 trigger channel 0 becomes (102 - 100) * 18 = 36.
TEST_F(TriggerSummary, VT7GChannelsCountFromTheMasterGroup)
{
    auto ws = make_workspace(vt7h_demo);
    Workspace_device& device = *ws->get_device();
    vt7g::config config = device.get_vt7g_config();
    // Group 102 is the third one, so the demo must bring at least three.
    ASSERT_GE(config.groups.size(), 3u);
    // Clears the flag everywhere first, so that group 102 ends up as the one master.
    for (vt7g::group_t& group : config.groups)
        group.master = false;
    config.group(102).master = true;
    device.set_vt7g_config(config);
    bind(ws.get());

    device.set_trigger_set(summaryEdge(vnt::mode_t::edge_rising, 0), 0);
    device.set_trigger_set(summaryNone(), 1);
    summarise("updateVT7GTrigInfo");
    const QStringList lines = probe().trigVT7G().info->text().split('\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[1], QStringLiteral("CH ") + ws->get_ui()->get_ch_number_text(36));
}

// Each set bit of the mask names its channel once, also on a device of more
// than 64 channels.
TEST_F(TriggerSummary, LogicChangeNamesEachSetBitOnce)
{
    EXPECT_EQ(DockPageTools::logicChangeChannels(0b1101, 16), (QList<int>{0, 2, 3}));
    // Bits 0 and 8. The device has more channels than the 64-bit mask has bits, and shifting by 64
    // or more is undefined, so the scan has to end at bit 63.
    EXPECT_EQ(DockPageTools::logicChangeChannels(0x101, 72), (QList<int>{0, 8}));
    // The highest bit of the mask. The 1 must be widened before the shift, as a plain int has no
    // bit 63.
    EXPECT_EQ(DockPageTools::logicChangeChannels(quint64(1) << 63, 72), (QList<int>{63}));
    // Bits 4 to 7 are set, but with six channels just 4 and 5 exist; the rest are dropped.
    EXPECT_EQ(DockPageTools::logicChangeChannels(0xF0, 6), (QList<int>{4, 5}));
    EXPECT_TRUE(DockPageTools::logicChangeChannels(0, 72).isEmpty());

    auto ws = make_workspace(vt7h_demo);
    bind(ws.get());
    TriggerSet logic;
    logic.mode = static_cast<quint8>(vnt::mode_t::logic_change);
    // Bits 0 and 2, counted from the master group like a single trigger channel.
    logic.channel_value = 0b101;
    ws->get_device()->set_trigger_set(logic, 0);
    ws->get_device()->set_trigger_set(summaryNone(), 1);
    summarise("updateVT7GTrigInfo");
    const QStringList lines = probe().trigVT7G().info->text().split('\n');
    ASSERT_GE(lines.size(), 2);
    const vt7g::config config = ws->get_device()->get_vt7g_config();
    // Takes the master group the demo comes with and applies the same rule: 0 for group 100, 18
    // for group 101.
    const int offset = static_cast<int>(config.master_group_number() - 100) * 18;
    EXPECT_EQ(lines[1], QStringLiteral("CH %1 | %2")
                            .arg(ws->get_ui()->get_ch_number_text(static_cast<trs::ich>(offset)),
                                 ws->get_ui()->get_ch_number_text(static_cast<trs::ich>(offset + 2))));
}

// Calls the slot with the index of a picked entry and watches the stored sequence, the button, the
// summary text and the modified flag.
TEST_F(TriggerSummary, PickingASequenceStoresItAndMarksTheWorkspace)
{
    auto ws = make_workspace(rm5_demo);
    bind(ws.get());
    DockTriggerSection& section = probe().trigRM5x();
    Workspace_device& device = *ws->get_device();
    // Starts at 0, so a stored 1 later on can only come from the slot.
    setRm5Sequence(*ws, 0);

    // Both slots without trigger: nothing is stored.
    device.set_trigger_set(summaryNone(), 0);
    device.set_trigger_set(summaryNone(), 1);
    // Cleared after the set-up, so that the flag speaks for the slot call alone.
    ws->set_modified(false);
    page().metaObject()->invokeMethod(&page(), "onRM5xTriggerSequenceChanged", Q_ARG(int, 1));
    EXPECT_EQ(section.sequence->text(), QStringLiteral("Sequence: "));
    EXPECT_EQ(device.get_rm5x_config().trig_sequence, 0u);
    EXPECT_FALSE(modified(*ws));

    device.set_trigger_set(summaryEdge(vnt::mode_t::edge_rising, 0), 0);
    device.set_trigger_set(summaryEdge(vnt::mode_t::edge_falling, 1), 1);
    QMetaObject::invokeMethod(&page(), "onRM5xTriggerSequenceChanged", Q_ARG(int, 1));
    EXPECT_EQ(device.get_rm5x_config().trig_sequence, 1u);
    EXPECT_EQ(section.sequence->text(), QStringLiteral("Sequence: A => B"));
    EXPECT_TRUE(section.info->text().contains(QStringLiteral("\n\nTHEN\n\n")));
    EXPECT_TRUE(modified(*ws));

    // The same entry again rewrites the button but runs no summary.
    ws->set_modified(false);
    section.info->setText(QStringLiteral("kept"));
    // Emptied so that the text checked next must have been written by this call. The info text set
    // above is the opposite marker: it must survive.
    section.sequence->setText(QString());
    QMetaObject::invokeMethod(&page(), "onRM5xTriggerSequenceChanged", Q_ARG(int, 1));
    EXPECT_EQ(section.sequence->text(), QStringLiteral("Sequence: A => B"));
    EXPECT_EQ(section.info->text(), QStringLiteral("kept"));
    EXPECT_FALSE(modified(*ws));

    // An index out of range stores nothing.
    QMetaObject::invokeMethod(&page(), "onRM5xTriggerSequenceChanged", Q_ARG(int, 7));
    // The button falls back to the bare label while the device keeps sequence 1.
    EXPECT_EQ(section.sequence->text(), QStringLiteral("Sequence: "));
    EXPECT_EQ(device.get_rm5x_config().trig_sequence, 1u);

    // Another family's slot does nothing here.
    QMetaObject::invokeMethod(&page(), "onRMxTriggerSequenceChanged", Q_ARG(int, 3));
    EXPECT_EQ(device.get_rm5x_config().trig_sequence, 1u);
}

// The button tells the stored sequence of the workspace now bound, though
// its enabled state did not change.
TEST_F(TriggerSummary, SequenceButtonFollowsTheBoundWorkspace)
{
    auto first = make_workspace(rm5_demo);
    auto second = make_workspace(rm5_demo);
    for (Workspace* ws : {first.get(), second.get()}) {
        ws->get_device()->set_trigger_set(summaryEdge(vnt::mode_t::edge_rising, 0), 0);
        ws->get_device()->set_trigger_set(summaryEdge(vnt::mode_t::edge_rising, 1), 1);
    }
    // Both workspaces have both slots filled, so the button is enabled for either one. They differ
    // in the sequence alone, 1 against 3.
    setRm5Sequence(*first, 1);
    setRm5Sequence(*second, 3);
    DockTriggerSection& section = probe().trigRM5x();

    bind(first.get());
    summarise("updateRM5xTrigInfo");
    EXPECT_EQ(section.sequence->text(), QStringLiteral("Sequence: A => B"));
    bind(second.get());
    summarise("updateRM5xTrigInfo");
    EXPECT_TRUE(section.sequence->isEnabled());
    EXPECT_EQ(section.sequence->text(), QStringLiteral("Sequence: A & B"));
    EXPECT_EQ(section.sequenceList->getCurrentIndex(), 3);
    // The same sequence 3 reads "A & B" on the button and AND in the summary.
    EXPECT_TRUE(section.info->text().contains(QStringLiteral("\n\nAND\n\n")));
}

TEST_F(TriggerSummary, WithoutWorkspaceNothingChanges)
{
    bind(nullptr);
    // A marker no summary writes, so any rewrite by the slots below would show.
    probe().trigSingle().info->setText(QStringLiteral("kept"));
    probe().trigRMx().info->setText(QStringLiteral("kept"));
    summarise("updateTrigInfo");
    summarise("updateRMxTrigInfo");
    QMetaObject::invokeMethod(&page(), "onRMxTriggerSequenceChanged", Q_ARG(int, 1));
    EXPECT_EQ(probe().trigSingle().info->text(), QStringLiteral("kept"));
    EXPECT_EQ(probe().trigRMx().info->text(), QStringLiteral("kept"));
}

// The RMx trigger section with both slots joined, in both themes, for a look.
TEST_F(TriggerSummary, RenderSectionInBothThemes)
{
    auto ws = make_workspace(rm3_demo);
    ws->get_device()->set_trigger_set(summaryEdge(vnt::mode_t::edge_rising, 1), 1);
    ws->get_device()->set_trigger_set(summaryEdge(vnt::mode_t::edge_falling, 0), 0);
    bind(ws.get());
    for (int theme : {Vel_widgets::Vel_color::light_theme, Vel_widgets::Vel_color::dark_theme}) {
        // The page restyles itself in themeChanged(), so that call has to follow the switch. Both
        // are skipped if the theme is already in force.
        if (Vel_widgets::Vel_color::instance()->getTheme() != theme) {
            Vel_widgets::Vel_color::instance()->setTheme(theme);
            page().themeChanged();
        }
        summarise("updateRMxTrigInfo");
        probe().trigRMx().box->setChecked(true);
        const QImage image = grabPage(page());
        // This rectangle is relative to the box's parent, so just its size is used. The position
        // in the grabbed picture comes from mapTo().
        const QRect area = probe().trigRMx().box->geometry();
        EXPECT_TRUE(image.copy(QRect(probe().trigRMx().box->mapTo(&page(), QPoint(0, 0)), area.size()))
                        .save(pictureFile(QStringLiteral("dock_rmx_summary_%1.png").arg(theme))));
    }
}

} // namespace
