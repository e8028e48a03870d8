/*
 * Checks what Workspace_UI reports about channels, buses and analog channels: names, order,
 * visibility, labels, layout values and measure rows. Apart from the MeasureStack test, a test
 * builds a Workspace from a serial number, changes a device configuration or the element list, and
 * reads the result back. Two configurations matter: the last capture's, set on the family part,
 * decides default names and pairs, while the current one, set on the device, decides which
 * channels are inputs or outputs. Pairing reaches the element list only through update_elements.
 * Two tests change that list while a second thread reads or rebuilds it.
 */
#include "workspace_fixture.h"

#include "highlevel/workspace/family_kt.h"
#include "highlevel/workspace/family_rm3.h"
#include "highlevel/workspace/family_rm5.h"
#include "highlevel/workspace/family_vt7g.h"
#include "highlevel/workspace/measure_stack.h"
#include "highlevel/workspace/workspace_ui.h"

#include <QSignalSpy>

#include <atomic>
#include <limits>
#include <thread>

using namespace workspace_test;

namespace {

// The display part of workspaces bound to the real families on the
// simulated libraries.
class DisplayState : public ::testing::Test
{
protected:
    void SetUp() override { shared_environment(); }

    static QStringList labels(const QList<Element>& elements)
    {
        QStringList out;
        for (const Element& element : elements) {
            out.append(element.get_label());
        }
        return out;
    }

    // Visibility of each element as the waveform view walks the list.
    static QList<bool> walk_visibility(Workspace_UI& ui)
    {
        QList<bool> visible;
        // The position is kept inside the UI object, so the walk must first rewind it and then
        // step it by hand. Afterwards it stands past the last element, and an empty list gives an
        // empty result.
        ui.first_element();
        while (ui.is_element_index_valid()) {
            visible.append(ui.is_element_visible());
            ui.next_element();
        }
        return visible;
    }

    // Builds an element that belongs to no list yet. Tests also pass such an element as an
    // argument to name a bus the list does not hold.
    static Element bus(quint64 id, const char* label)
    {
        Element element(id, Element::bus);
        element.set_label(QString::fromLatin1(label));
        return element;
    }

    box_answers boxes;
};

// Channels are numbered through the banks, nine to a bank, so the letter is the identifier divided
// by 9 and the digit is the remainder plus 1. Identifier 9 gives B1, and 35 gives 3 remainder 8,
// which is D9.
TEST_F(DisplayState, NewVt7mListsItsChannelsByBankLetter)
{
    Workspace workspace(QStringLiteral("6405732A0001"), nullptr);
    Workspace_UI& ui = *workspace.get_ui();
    const QList<Element> elements = ui.get_elements();
    ASSERT_EQ(elements.size(), 36);
    QStringList expected;
    for (const char bank : {'A', 'B', 'C', 'D'}) {
        for (int n = 1; n <= 9; ++n) {
            expected.append(QStringLiteral("Channel %1%2").arg(QLatin1Char(bank)).arg(n));
        }
    }
    EXPECT_EQ(labels(elements), expected);
    // In a new workspace position and identifier agree. Later tests rely on this when they pass
    // plain positions such as 0 to the setters.
    for (int i = 0; i < elements.size(); ++i) {
        EXPECT_TRUE(elements.at(i).is_channel());
        EXPECT_EQ(elements.at(i).get_id(), static_cast<quint64>(i));
    }
    EXPECT_EQ(ui.get_default_ch_name(9), QStringLiteral("CH B1"));
    EXPECT_EQ(ui.get_ch_number_text(35), QStringLiteral("D9"));
    EXPECT_TRUE(ui.is_default_order());
}

// The default name describes what the captured samples came from, so it must not change when only
// the current configuration does. The same ports value is therefore given first to the device and
// then to the family as the capture configuration, and only the second step renames channel 0.
TEST_F(DisplayState, Rm3iPortFlagNamesTheChannelOnlyFromTheLastCapture)
{
    Workspace workspace(QStringLiteral("6404611A0001"), nullptr);
    Workspace_device& device = *workspace.get_device();
    Workspace_UI& ui = *workspace.get_ui();

    rm3::config ports;
    ports.input_termination[0] = true;
    device.set_rm3x_config(ports);
    EXPECT_EQ(ui.get_default_ch_name(0), QStringLiteral("CH 1")) << "current configuration only";

    // The downcast is valid only because the serial number above made the workspace build an RM3
    // part. With a serial number of another family it would be undefined behaviour.
    static_cast<workspace_family::rm3_part&>(device.family()).set_capture_config(ports);
    EXPECT_EQ(ui.get_default_ch_name(0), QStringLiteral("LIN"));
    EXPECT_EQ(ui.get_default_ch_name(6), QStringLiteral("CH 7"));
    // Identifiers past the device's channels give an empty name instead of a made-up number.
    EXPECT_TRUE(ui.get_default_ch_name(9).isEmpty());
    // The label a new workspace gave stays: no rename.
    EXPECT_EQ(ui.get_channel_label(0), QStringLiteral("Channel 1"));
    // The title joins the default name and the label, since LIN and Channel 1 differ.
    EXPECT_EQ(ui.get_channel_title(0), QStringLiteral("LIN Channel 1"));
}

TEST_F(DisplayState, ChannelTitleAddsALabelThatDiffersFromTheName)
{
    Workspace workspace(QStringLiteral("6404610A0001"), nullptr);
    Workspace_UI& ui = *workspace.get_ui();
    EXPECT_EQ(ui.get_channel_title(0), QStringLiteral("CH 1 Channel 1"));
    // The comparison ignores case: the label "ch 1" counts as equal to the name "CH 1", so the
    // title shows the name once. The setter takes a list position, hence the lookup by channel
    // first.
    ui.set_ch_name(ui.index_of_channel(0), QStringLiteral("ch 1"));
    EXPECT_EQ(ui.get_channel_title(0), QStringLiteral("CH 1"));
}

TEST_F(DisplayState, Rm5iPortBitsThreeAndFourAreCrossed)
{
    Workspace workspace(QStringLiteral("6404621A0001"), nullptr);
    Workspace_device& device = *workspace.get_device();
    rm5::config_t ports;
    // Bit 3 alone is set. It names channel 4, while channel 3, whose number matches the bit, keeps
    // its plain name. Reading the bits straight through would swap the two expectations below.
    ports.inputs = 1u << 3;
    static_cast<workspace_family::rm5_part&>(device.family()).set_capture_config(ports);
    Workspace_UI& ui = *workspace.get_ui();
    EXPECT_EQ(ui.get_default_ch_name(4), QStringLiteral("RS232 Rx2"));
    EXPECT_EQ(ui.get_default_ch_name(3), QStringLiteral("CH 4"));
}

// Both channels of a pair report the first one as their partner channel: 0 and 1 give 0, 2 and 3
// give 2. The number text then names both inputs, so channel 1 reads 1/2.
TEST_F(DisplayState, KtDifferentialPairsDisableTheSecondChannel)
{
    kt::config pairs(hw::model_t::kt4);
    pairs.diff_pair = {1, 1};
    {
        Workspace workspace(kt4_serial, nullptr);
        Workspace_UI& ui = *workspace.get_ui();
        static_cast<workspace_family::kt_part&>(workspace.get_device()->family()).set_capture_config(pairs);
        EXPECT_EQ(ui.get_paired_channel(0), 0u);
        EXPECT_EQ(ui.get_paired_channel(1), 0u);
        EXPECT_EQ(ui.get_paired_channel(2), 2u);
        EXPECT_EQ(ui.get_paired_channel(3), 2u);
        EXPECT_EQ(ui.get_ch_number_text(1), QStringLiteral("1/2"));
        EXPECT_EQ(ui.get_ch_number_text(2), QStringLiteral("3/4"));
        EXPECT_EQ(ui.get_default_ch_name(3), QStringLiteral("CH 3/4"));

        // Setting the capture configuration changes names and pairs at once but leaves the listed
        // elements alone. The second channels disappear from the walk only when update_elements
        // has disabled them.
        EXPECT_EQ(walk_visibility(ui), QList<bool>({true, true, true, true})) << "before update_elements";
        ui.update_elements();
        EXPECT_EQ(walk_visibility(ui), QList<bool>({true, false, true, false}));
        // Disabled by pairing and hidden by the user are separate states. Channels 1 and 3 are not
        // visible now, yet the hidden list stays empty until set_ch_visible hides channel 2.
        EXPECT_TRUE(ui.get_hidden_elements().isEmpty());
        ui.set_ch_visible(2, false);
        ASSERT_EQ(ui.get_hidden_elements().size(), 1);
        EXPECT_EQ(ui.get_hidden_elements().at(0).get_id(), 2u);
        // Channels between the pairs' second channels do not break the order.
        EXPECT_TRUE(ui.is_default_order());
    }
    {
        // The same capture configuration on a KT3, where only the first flag forms a pair. Channel
        // 3 then has no partner and stays visible after the rebuild, although its number text
        // still reads 3/4.
        Workspace workspace(QStringLiteral("6403123A0001"), nullptr);
        Workspace_UI& ui = *workspace.get_ui();
        static_cast<workspace_family::kt_part&>(workspace.get_device()->family()).set_capture_config(pairs);
        EXPECT_EQ(ui.get_paired_channel(1), 0u);
        EXPECT_EQ(ui.get_paired_channel(3), trs::no_channel) << "a KT3 has one pair";
        EXPECT_EQ(ui.get_ch_number_text(3), QStringLiteral("3/4"));
        ui.update_elements();
        EXPECT_EQ(walk_visibility(ui), QList<bool>({true, false, true, true}));
    }
}

TEST_F(DisplayState, ChannelListsFollowTheCurrentConfiguration)
{
    Workspace workspace(kt4_serial, nullptr);
    Workspace_UI& ui = *workspace.get_ui();
    kt::config probes(hw::model_t::kt4);
    // Mode 0 makes a channel an input, 1 an output, and 2 puts it in both lists. Channel 2
    // therefore appears among the inputs 0, 2, 3 and among the outputs 1, 2.
    probes.probe_mode = {0, 1, 2, 0};
    workspace.get_device()->set_kt_config(probes);
    EXPECT_EQ(ui.get_channels(Workspace_UI::inputs), QList<trs::ich>({0, 2, 3}));
    EXPECT_EQ(ui.get_channels(Workspace_UI::outputs), QList<trs::ich>({1, 2}));
    EXPECT_EQ(ui.get_channels(Workspace_UI::all), QList<trs::ich>({0, 1, 2, 3}));
    // A filter value of 3 selects nothing, not even the channels that are both input and output.
    EXPECT_TRUE(ui.get_channels(3).isEmpty());
    EXPECT_EQ(ui.get_channel_labels(Workspace_UI::outputs),
              QStringList({QStringLiteral("Channel 2"), QStringLiteral("Channel 3")}));

    Workspace vt7m(QStringLiteral("6405732A0001"), nullptr);
    Workspace_device& device = *vt7m.get_device();
    vt7g::config config = device.get_vt7g_config();
    // Bank 0 of group 101 starts at channel 18, so entry 2 of its mode array is channel 20.
    config.group(101).banks[0].mode_b[2] = 1; // channel 20 drives
    // With a state clock chosen, the ninth channel of each bank serves as clock and leaves the
    // inputs: 8, 17, 26 and 35. Together with the driven channel 20 that takes five away from 36,
    // leaving 31.
    config.master_group().state_clk_mode = vt7g::state_clk_mode_t::rising;
    device.set_vt7g_config(config);
    const QList<trs::ich> inputs = vt7m.get_ui()->get_channels(Workspace_UI::inputs);
    for (const trs::ich clock : {8u, 17u, 26u, 35u}) {
        EXPECT_FALSE(inputs.contains(clock)) << clock;
    }
    EXPECT_FALSE(inputs.contains(20u));
    EXPECT_EQ(inputs.size(), 36 - 4 - 1);
    EXPECT_EQ(vt7m.get_ui()->get_group_channels(101, Workspace_UI::outputs), QList<trs::ich>({20}));
    EXPECT_TRUE(vt7m.get_ui()->get_group_channels(102, Workspace_UI::all).isEmpty());
}

// The element is taken out first and then inserted before the target, wherever the target stands
// after the removal. Moving A before C in A, B, C gives B, A, C, and moving C before A then gives
// B, C, A.
TEST_F(DisplayState, MovedElementEndsJustBeforeItsTarget)
{
    Workspace workspace(kt4_serial, nullptr);
    Workspace_UI& ui = *workspace.get_ui();
    const Element a = bus(1, "A"), b = bus(2, "B"), c = bus(3, "C");
    ui.set_elements({a, b, c});
    ui.move_element(a, c);
    EXPECT_EQ(labels(ui.get_elements()), QStringList({"B", "A", "C"}));
    ui.move_element(c, a);
    EXPECT_EQ(labels(ui.get_elements()), QStringList({"B", "C", "A"}));
    // A target that is not listed sends the element to the end of the list, so B leaves the front
    // and C, A, B remains. An unlisted element to move changes nothing, as the next call shows.
    ui.move_element(b, bus(9, "absent"));
    EXPECT_EQ(labels(ui.get_elements()), QStringList({"C", "A", "B"}));
    ui.move_element(bus(9, "absent"), a);
    EXPECT_EQ(labels(ui.get_elements()), QStringList({"C", "A", "B"}));
}

TEST_F(DisplayState, DefaultOrderPutsChannelsBusesAndAnalogChannelsInAscendingBlocks)
{
    Workspace workspace(kt4_serial, nullptr);
    Workspace_UI& ui = *workspace.get_ui();
    QList<Element> elements = ui.get_elements();
    elements.append(bus(11, "bus 11"));
    elements.append(bus(10, "bus 10"));
    elements.append(Element(12, Element::vac));
    ui.set_elements(elements);
    // The order within a block counts as well as the order of the blocks: 11 before 10 is enough
    // to lose the default order.
    EXPECT_FALSE(ui.is_default_order()) << "bus 11 before bus 10";

    ui.reset_elements_order();
    QList<quint64> ids;
    for (const Element& element : ui.get_elements()) {
        ids.append(element.get_id());
    }
    EXPECT_EQ(ids, QList<quint64>({0, 1, 2, 3, 10, 11, 12}));
    EXPECT_TRUE(ui.is_default_order());

    // A channel between the two buses.
    ui.move_element(ui.get_elements().at(0), ui.get_elements().at(5));
    // After the reset, position 5 holds bus 11, so channel 0 lands right before it and the list
    // reads 1, 2, 3, 10, 0, 11, 12.
    EXPECT_FALSE(ui.is_default_order());
}

// The setters take a position and act only when the element there is of their own kind. Position 4
// holds the bus, after the four channels, so the channel getter returns an empty label for it.
TEST_F(DisplayState, LabelSettersByPosition)
{
    Workspace workspace(kt4_serial, nullptr);
    Workspace_UI& ui = *workspace.get_ui();
    QList<Element> elements = ui.get_elements();
    elements.append(bus(5, "data"));
    ui.set_elements(elements);

    // An empty name leaves a channel labelled, whereas a bus accepts an empty name and then reads
    // back empty.
    ui.set_ch_name(0, QString());
    EXPECT_EQ(ui.get_ch_label(0), QStringLiteral("Channel 1"));
    ui.set_ch_name(0, QStringLiteral("SDA"));
    EXPECT_EQ(ui.get_channel_label(0), QStringLiteral("SDA"));
    ui.set_bus_name(0, QStringLiteral("not a bus"));
    EXPECT_EQ(ui.get_ch_label(0), QStringLiteral("SDA"));
    ui.set_bus_name(4, QString());
    EXPECT_TRUE(ui.get_bus_name(4).isEmpty());
    EXPECT_TRUE(ui.get_ch_label(4).isEmpty()) << "not a channel";
    EXPECT_TRUE(ui.get_ch_label(99).isEmpty());
    // A position beyond the list is ignored and must not lengthen it.
    ui.set_ch_name(99, QStringLiteral("nowhere"));
    EXPECT_EQ(ui.get_elements().size(), 5);
}

TEST_F(DisplayState, RemovingABusFindsItByIdentifierAndAnnouncesIt)
{
    Workspace workspace(kt4_serial, nullptr);
    Workspace_UI& ui = *workspace.get_ui();
    QList<Element> elements = ui.get_elements();
    elements.append(bus(5, "data"));
    ui.set_elements(elements);
    QSignalSpy busses(&workspace, &Workspace::bussesUpdated);

    // No bus has identifier 6, so the call returns false and sends no signal. Views would
    // otherwise refresh for a removal that never happened.
    EXPECT_FALSE(ui.remove_element(Element(6, Element::bus)));
    EXPECT_EQ(busses.count(), 0);
    // The caller knows only the identifier, not the label.
    EXPECT_TRUE(ui.remove_element(Element(5, Element::bus)));
    EXPECT_EQ(busses.count(), 1);
    EXPECT_EQ(ui.index_of_bus(5), -1);
    EXPECT_EQ(ui.get_elements().size(), 4);
    // Channels cannot be removed this way, even when the identifier is listed, because they belong
    // to the device.
    EXPECT_FALSE(ui.remove_element(Element(0, Element::channel)));
    EXPECT_EQ(ui.get_elements().size(), 4);
}

TEST_F(DisplayState, InvalidBusesAndAnalogChannelsAreDroppedByTheRebuild)
{
    Workspace workspace(kt4_serial, nullptr);
    Workspace_UI& ui = *workspace.get_ui();
    QList<Element> elements = ui.get_elements();
    // Seven elements go in: four channels, a bus and an analog channel with unusable identifiers,
    // and bus 4. The rebuild drops the two unusable ones and leaves five, with bus 4 moved up to
    // position 4.
    elements.append(Element(0xFFFFFFFFull, Element::bus));
    elements.append(Element(Element::no_id, Element::vac));
    elements.append(Element(4, Element::bus));
    ui.set_elements(elements);
    ui.update_elements();
    EXPECT_EQ(ui.get_elements().size(), 5);
    EXPECT_EQ(ui.index_of_bus(4), 4);
    // An element whose kind value is 3 is refused at once, without waiting for the rebuild.
    EXPECT_FALSE(ui.add_element(Element(1, static_cast<Element::kind_t>(3))));
    EXPECT_TRUE(ui.add_element(Element(7, Element::bus)));
}

// The second announcement of identifier 12 is ignored: it sends no signal, adds no element and
// keeps the first label. Despite its name, the vac_added signal is also sent when an analog
// channel is removed, which is why the count reaches 2 at the end.
TEST_F(DisplayState, AnAnalogChannelIsAddedOnce)
{
    Workspace workspace(kt4_serial, nullptr);
    Workspace_UI& ui = *workspace.get_ui();
    QSignalSpy changed(&ui, &Workspace_UI::vac_added);
    ui.onVacAdded(12, QStringLiteral("A 12"));
    ui.onVacAdded(12, QStringLiteral("again"));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(ui.get_elements().size(), 5);
    EXPECT_EQ(ui.get_vac_label(12), QStringLiteral("A 12"));

    ui.set_vac_scale(12, 2.5);
    EXPECT_EQ(ui.get_vac_scale(12), 2.5);
    // An analog channel that is not listed reads as scale 1 and offset 0, values that leave a
    // sample unchanged when applied.
    EXPECT_EQ(ui.get_vac_scale(13), 1.0);
    EXPECT_EQ(ui.get_vac_offset(13), 0.0);

    ui.onVacRemoved(13);
    EXPECT_EQ(changed.count(), 1);
    ui.onVacRemoved(12);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(ui.index_of_vac(12), -1);
}

TEST_F(DisplayState, PagesAnnounceTheirChanges)
{
    Workspace workspace(kt4_serial, nullptr);
    Workspace_UI& ui = *workspace.get_ui();
    QSignalSpy tool_buttons(&ui, &Workspace_UI::updateToolButtonState);
    QSignalSpy splitter(&ui, &Workspace_UI::splitterPageChanged);
    QSignalSpy highlights(&ui, &Workspace_UI::highlightDecoderItems);
    LayoutEntry entry;
    entry.id = 4;
    // Storing the layout list already sends one highlight signal, so the counts below start from
    // 1.
    ui.set_layout_list({entry});
    ASSERT_EQ(highlights.count(), 1);

    // Selecting no page sends neither the button nor the page signal, but it does send the
    // highlights again, with one packet for the single layout entry.
    ui.setSplitter(ws_splitter_page_t::none);
    EXPECT_EQ(tool_buttons.count(), 0);
    EXPECT_EQ(splitter.count(), 0);
    ASSERT_EQ(highlights.count(), 2);
    EXPECT_EQ(highlights.at(1).at(0).value<QList<light_packet_t>>().size(), 1);

    // Opening a page sends all three signals, and the highlight list is now empty, which clears
    // what was marked before.
    ui.setSplitter(ws_splitter_page_t::hex);
    EXPECT_EQ(tool_buttons.count(), 1);
    ASSERT_EQ(splitter.count(), 1);
    EXPECT_EQ(splitter.at(0).at(0).value<ws_splitter_page_t>(), ws_splitter_page_t::hex);
    ASSERT_EQ(highlights.count(), 3);
    EXPECT_TRUE(highlights.at(2).at(0).value<QList<light_packet_t>>().isEmpty());
}

// The raw page's width travels in the layout's second data-view size, which
// a file may hold as anything: what no panel can be reads as none.
TEST_F(DisplayState, RawPageWidthReadsOnlyWidthsAPanelCanHave)
{
    Workspace workspace(kt4_serial, nullptr);
    Workspace_UI& ui = *workspace.get_ui();
    ui.set_raw_page_width(530);
    EXPECT_EQ(ui.get_raw_page_width(), 530);
    EXPECT_EQ(ui.get_layout_set().data_view_size_2, 530.0F);
    // A negative width is not kept as such: it reads back as 0, the value for no width.
    ui.set_raw_page_width(-4);
    EXPECT_EQ(ui.get_raw_page_width(), 0);

    // The smallest width that counts is 1, and fractions are cut off, so 530.6 reads as 530 and
    // 0.75 as 0. A value such as 1e30 must be refused before conversion, since turning a float
    // outside the range of int into an int is undefined. NaN makes every ordered comparison false,
    // so a range check has to let it fall on the refusing side.
    const struct
    {
        float stored;
        int width;
    } rows[] = {
        {0.75F, 0},
        {1.0F, 1},
        {530.6F, 530},
        {-530.0F, 0},
        {1e30F, 0},
        {std::numeric_limits<float>::infinity(), 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.stored);
        // The whole set is read and written back with one field changed, so the other layout
        // values stay as they are.
        WorkspaceLayoutSet layout = ui.get_layout_set();
        layout.data_view_size_2 = row.stored;
        ui.set_layout_set(layout);
        EXPECT_EQ(ui.get_raw_page_width(), row.width);
    }
}

// A block's rows start below the deepest open block that overlaps it, and its row end is that
// depth plus its own measures. Here B sits below A's 2 rows and adds 3, which makes 5.
TEST(MeasureStack, MeasuresOfOverlappingTimeBlocksStack)
{
    using measure_stack::span;
    // A [0, 100] with 2 measures holds B [10, 50] with 3.
    EXPECT_EQ(measure_stack::max_rows({{0, 0, 100, 2}, {1, 10, 50, 3}}), 5);
    // A closes at 100 but still sits under B when C opens.
    const std::vector<span> three = {{0, 0, 100, 2}, {1, 10, 150, 1}, {2, 120, 130, 4}};
    // A ends at row 2 and B at 2 + 1 = 3. C overlaps only B, but B still lies at row 3, so C ends
    // at 3 + 4 = 7 and A's freed rows are not used again.
    EXPECT_EQ(measure_stack::max_rows(three), 7);
    EXPECT_EQ(measure_stack::row_end(three, 0), 2);
    EXPECT_EQ(measure_stack::row_end(three, 1), 3);
    EXPECT_EQ(measure_stack::row_end(three, 2), 7);
    // Markers in either order.
    EXPECT_EQ(measure_stack::max_rows({{0, 100, 0, 2}, {1, 50, 10, 3}}), 5);
    EXPECT_EQ(measure_stack::max_rows({}), 0);
    // Asking for a block that is not in the list gives 0, not an error.
    EXPECT_EQ(measure_stack::row_end({}, 0), 0);
}

TEST_F(DisplayState, NoMeasureRowsWithoutTimeBlocksOrAnnotations)
{
    Workspace workspace(kt4_serial, nullptr);
    Workspace_UI& ui = *workspace.get_ui();
    EXPECT_EQ(ui.get_measure_rows(Element(0, Element::channel)), 0);
    EXPECT_FALSE(ui.is_expandable_channel(0));
    // Channel 9 does not exist on this device and is answered like a channel without blocks.
    EXPECT_FALSE(ui.is_expandable_channel(9));
    ui.set_annotation_mode(false);
    EXPECT_FALSE(ui.get_annotation_mode());
    EXPECT_EQ(ui.get_measure_rows(Element(0, Element::channel)), 0);
    EXPECT_EQ(ui.get_timeblock_row_end(3), 0);
}

// A label reader on another thread (as the CSV export) while the GUI thread
// replaces, reorders and relabels the list: every read is a label the list
// had, never a torn one.
TEST_F(DisplayState, LabelsReadOnAnotherThreadWhileTheListChanges)
{
    Workspace workspace(kt4_serial, nullptr);
    Workspace_UI& ui = *workspace.get_ui();
    const QList<Element> initial = ui.get_elements();
    // Channels 1 and 3 stay listed throughout.
    const QStringList allowed = {"Channel 2", "Channel 4", "renamed"};
    // These three are shared by both threads and have to be atomic. The reader only counts wrong
    // labels, and the main thread checks the count after the join.
    std::atomic<bool> done{false};
    std::atomic<int> bad{0};
    std::atomic<long> reads{0};
    std::thread reader([&] {
        while (!done) {
            for (const trs::ich channel : {1u, 3u}) {
                if (!allowed.contains(ui.get_channel_label(channel))) {
                    ++bad;
                }
                ++reads;
            }
        }
    });
    for (int round = 0; round < 2000; ++round) {
        // Even rounds set the short list 3, 1 and odd rounds the full one. Channel 0 is missing
        // from the short list, so the move sends channel 3 to the end and channel 1 gets renamed.
        // In the full list channel 3 goes to the front and gets renamed. Both channels thus switch
        // between their own label and the new one.
        ui.set_elements(round % 2 ? initial : QList<Element>{initial.at(3), initial.at(1)});
        ui.move_element(initial.at(3), initial.at(0));
        ui.set_ch_name(0, QStringLiteral("renamed"));
    }
    // Waits for at least one read, since the loop could finish before the reader has run and the
    // test would then prove nothing.
    test_wait::until([&] { return reads > 0; });
    // The flag must be set before the join, or the reader would loop forever.
    done = true;
    reader.join();
    EXPECT_EQ(bad, 0);
}

// The rebuild tests channels with the mutex released; the list may shrink
// and change meanwhile, and the rebuild must still only disable elements
// that are listed.
TEST_F(DisplayState, RebuildWhileTheListChanges)
{
    Workspace workspace(kt4_serial, nullptr);
    Workspace_UI& ui = *workspace.get_ui();
    kt::config pairs(hw::model_t::kt4);
    pairs.diff_pair = {1, 1};
    static_cast<workspace_family::kt_part&>(workspace.get_device()->family()).set_capture_config(pairs);
    const QList<Element> initial = ui.get_elements();
    std::atomic<bool> done{false};
    std::atomic<long> rebuilds{0};
    std::thread rebuilder([&] {
        while (!done) {
            ui.update_elements();
            ++rebuilds;
        }
    });
    for (int round = 0; round < 2000; ++round) {
        // Even rounds shrink the list from four elements to channel 3 alone, so a position noted
        // by the rebuilder before the change may no longer exist or may hold another element.
        ui.set_elements(round % 2 ? initial : QList<Element>{initial.at(3)});
        ui.add_element(bus(7, "bus"));
        ui.remove_element(Element(7, Element::bus));
    }
    test_wait::until([&] { return rebuilds > 0; });
    done = true;
    rebuilder.join();

    // With the other thread gone, a last rebuild from the saved list must give the ordinary
    // result, showing that the race left nothing behind.
    ui.set_elements(initial);
    ui.update_elements();
    EXPECT_EQ(walk_visibility(ui), QList<bool>({true, false, true, false}));
    // Here position 1 holds channel 2, not channel 1. A rebuild that disabled by channel number
    // used as position would wrongly hide it.
    ui.set_elements({initial.at(0), initial.at(2)});
    ui.update_elements();
    EXPECT_EQ(walk_visibility(ui), QList<bool>({true, true}));
}

} // namespace

#include "highlevel/mainwindow/signalarea/comboboxchannels.h"

#include <QDir>
#include <QPixmap>
#include <QWidget>

namespace {

TEST_F(DisplayState, ChannelSelectorListsTheFilteredChannelsByTitle)
{
    Workspace workspace(kt4_serial, nullptr);
    Workspace_UI& ui = *workspace.get_ui();
    kt::config probes(hw::model_t::kt4);
    // Channels 0 and 3 are outputs, so the input filter leaves two entries, channels 1 and 2.
    probes.probe_mode = {1, 0, 0, 1};
    workspace.get_device()->set_kt_config(probes);
    ui.set_ch_name(ui.index_of_channel(2), QStringLiteral("MOSI"));

    QWidget parent;
    // The selector is a child of the parent widget, which deletes it at the end of the test, so it
    // must not be deleted here.
    ComboBoxChannels* selector = ui.new_channels_combobox(100, &parent, Workspace_UI::inputs);
    ASSERT_EQ(selector->parent(), &parent);
    EXPECT_EQ(selector->get_group(), 100);
    ASSERT_EQ(selector->count(), 2);
    EXPECT_EQ(selector->itemText(0), QStringLiteral("CH 2 Channel 2"));
    EXPECT_EQ(selector->itemText(1), QStringLiteral("CH 3 MOSI"));
    selector->setCurrentIndex(1);
    // The result is the channel identifier, not the row: row 1 stands for channel 2, because the
    // filter left channel 0 out.
    EXPECT_EQ(selector->current_channel(), 2u);

    // Kept with the build for a look.
    selector->resize(220, 30);
    const QPixmap picture = selector->grab();
    EXPECT_FALSE(picture.isNull());
    picture.save(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("comboboxchannels.png")));
}

} // namespace

namespace {

// Time blocks between two user markers, with n measures each.
qint64 add_block(Workspace& workspace, std::uint64_t channel, qint64 first, qint64 second, int measures)
{
    // Both markers are created at 0 and then moved, since a block refers to markers by identifier
    // and takes its time range from them. Measures get the kinds 0 up to measures - 1, so no kind
    // occurs twice in a block.
    annotations::manager& notes = workspace.get_device()->get_annotations();
    annotations::markers& markers = notes.get_markers();
    const qint64 a = markers.add_marker(0);
    const qint64 b = markers.add_marker(0);
    markers.move_marker(a, first, annotations::markers::no_channel, 1.0, false, false, -1, -1);
    markers.move_marker(b, second, annotations::markers::no_channel, 1.0, false, false, -1, -1);
    const qint64 id = notes.get_timeblocks().add_timeblock(a, b, channel);
    for (int kind = 0; kind < measures; ++kind) {
        notes.get_timeblocks().get_timeblock(id)->add_measure(static_cast<std::uint32_t>(kind),
                                                              static_cast<std::uint8_t>(channel));
    }
    return id;
}

TEST_F(DisplayState, MeasureRowsOfAChannelsTimeBlocks)
{
    Workspace workspace(kt4_serial, nullptr);
    Workspace_UI& ui = *workspace.get_ui();
    // Markers stay within the samples every channel covers.
    workspace.get_device()->get_trs_manager().resize(1000, false);
    // The farthest marker used below is at 150, so fewer samples would make the expected overlaps
    // meaningless.
    ASSERT_GE(workspace.get_device()->get_trs_manager().get_available_samples(), 150);
    // Repeats the two cases of the MeasureStack test with real blocks, one on channel 0 and one on
    // channel 1. Block identifiers count from 0 in the order of these calls, so 3 and 4 below are
    // the last two blocks.
    add_block(workspace, 0, 0, 100, 2);
    add_block(workspace, 0, 10, 50, 3);
    add_block(workspace, 1, 0, 100, 2);
    add_block(workspace, 1, 10, 150, 1);
    add_block(workspace, 1, 120, 130, 4);

    Element channel0(0, Element::channel);
    Element channel1(1, Element::channel);
    EXPECT_EQ(ui.get_measure_rows(channel0), 5);
    // Only blocks of the same channel stack: channel 0's blocks cover the same times but add
    // nothing, and channel 1 still needs 2 + 1 + 4 = 7 rows.
    EXPECT_EQ(ui.get_measure_rows(channel1), 7);
    EXPECT_EQ(ui.get_timeblock_row_end(4), 7);
    EXPECT_EQ(ui.get_timeblock_row_end(3), 3);
    EXPECT_TRUE(ui.is_expandable_channel(1));
    EXPECT_FALSE(ui.is_expandable_channel(2));
    EXPECT_EQ(ui.get_measure_rows(Element(2, Element::channel)), 0);

    // The expanded state is read from the element passed in, so changing this local copy is enough
    // and the list stays untouched.
    channel1.set_expanded(false);
    EXPECT_EQ(ui.get_measure_rows(channel1), 0);
    EXPECT_EQ(ui.get_measure_rows(Element(1, Element::bus)), 0);
    ui.set_annotation_mode(false);
    EXPECT_EQ(ui.get_measure_rows(channel0), 0);
}

} // namespace

#include "highlevel/mainwindow/logview/terminallog/terminal_log_document.h"
#include "highlevel/workspace/workspace_views.h"

namespace {

TEST_F(DisplayState, ScriptMessagesFromAnotherThreadReachTheLog)
{
    Workspace workspace(kt4_serial, nullptr);
    TerminalLogDocument* log = workspace.get_ui()->get_log();
    ASSERT_NE(log, nullptr);
    std::thread script([&] {
        emit workspace.get_device()->script_console_msg(QStringLiteral("frame 3"), QStringLiteral("SPI"), 0,
                                                        QtDebugMsg);
    });
    script.join();
    // The join proves only that the signal was sent. The row may appear once this thread handles
    // its events, so the wait has to serve them.
    EXPECT_TRUE(test_wait::until_serving_events([&] { return log->row_count() == 1; }));
}

TEST_F(DisplayState, StoringTheWaveformSettingsRedrawsTheDataViews)
{
    Workspace workspace(kt4_serial, nullptr);
    QSignalSpy redraws(workspace.get_views(), &Workspace_Views::updateViews);
    WaveformsSet settings = workspace.get_ui()->get_waveforms_set();
    // Flipping the flag makes the stored set differ from the old one, so the read-back below
    // cannot succeed by accident.
    settings.capture_flag = !settings.capture_flag;
    workspace.get_ui()->set_waveforms_set(settings);
    EXPECT_EQ(redraws.count(), 1);
    EXPECT_EQ(workspace.get_ui()->get_waveforms_set().capture_flag, settings.capture_flag);
}

} // namespace
