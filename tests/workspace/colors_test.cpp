/*
 * Checks the colours a workspace answers for channels, elements, themes and channel pairs. Each
 * test opens a Workspace after the fixture has put its own AppSettings in the global slot, then
 * asks that workspace's Workspace_colors. Most answers are compared with one another rather than
 * with fixed palette values, so a palette can change without breaking those checks. The global
 * settings pointer is the state shared with the rest of the process, which is why it is swapped in
 * before each test and put back after it.
 */
#include "workspace_fixture.h"

#include "common/no_secrets.h"
#include "global/app_settings.h"
#include "highlevel/workspace/family_kt.h"
#include "highlevel/workspace/workspace_colors.h"
#include "highlevel/workspace/workspace_ui.h"

#include <QSignalSpy>
#include <QTemporaryDir>

using namespace workspace_test;

namespace {

// Colour answers read from a settings store of its own, installed as the
// process's settings for the test.
class WorkspaceColors : public ::testing::Test
{
protected:
    void SetUp() override
    {
        shared_environment();
        ASSERT_TRUE(folder.isValid());
        settings = std::make_unique<AppSettings>(folder.path(), std::make_shared<NoSecrets>());
        previous = AppSettings::global();
        AppSettings::setGlobal(settings.get());
    }
    // The test's workspace is a local of the test body and is already gone here. The settings
    // object is a member and is freed only after this, so the global pointer is switched back
    // while it still exists.
    void TearDown() override { AppSettings::setGlobal(previous); }

    // Declared before settings, so it is destroyed after them and the folder outlasts the store
    // that uses it.
    QTemporaryDir folder;
    std::unique_ptr<AppSettings> settings;
    AppSettings* previous = nullptr;
    box_answers boxes;
};

TEST_F(WorkspaceColors, Vt7gChannelsCycleThroughNineColours)
{
    Workspace workspace(QStringLiteral("6405732A0001"), nullptr);
    const Workspace_colors& colors = *workspace.get_colors();
    // Transparent is the answer for a channel without a colour, so this rules out that the
    // equality below merely compares two missing colours.
    EXPECT_NE(colors.get_channel_color(0), QColor(Qt::transparent));
    EXPECT_EQ(colors.get_channel_color(9), colors.get_channel_color(0));
    EXPECT_NE(colors.get_channel_color(1), colors.get_channel_color(0));
    const std::vector<QColor> all = colors.get_all_channel_colors();
    ASSERT_EQ(all.size(), 36u);
    // 27 is three full rounds of nine, so the index lands on the first colour again.
    EXPECT_EQ(all[27], all[0]);
}

TEST_F(WorkspaceColors, ElementColours)
{
    Workspace workspace(kt4_serial, nullptr);
    const Workspace_colors& colors = *workspace.get_colors();
    EXPECT_EQ(colors.get_element_color(Element()), QColor(Qt::black));
    // An element without an id is black whatever its type, while an id that is set but unknown
    // gives gray, as below.
    EXPECT_EQ(colors.get_element_color(Element(Element::no_id, Element::vac)), QColor(Qt::black));
    EXPECT_EQ(colors.get_element_color(Element(2, Element::bus)), QColor(Qt::black));
    EXPECT_EQ(colors.get_element_color(Element(2, Element::channel)), colors.get_channel_color(2));
    EXPECT_EQ(colors.get_element_color(Element(41, Element::vac)), QColor(Qt::gray)) << "no such channel";

    vac::manager& analog = workspace.get_device()->get_vac_manager();
    // The spy must be connected before add(), as the new id is read from the signal's first
    // argument.
    QSignalSpy added(&analog, &vac::manager::new_vac_added);
    analog.add({1, 0}, QStringLiteral("V"), 16, QColor(10, 20, 30), QStringLiteral("volts"));
    ASSERT_EQ(added.count(), 1);
    const auto id = added.at(0).at(0).value<qint64>();
    EXPECT_EQ(colors.get_element_color(Element(static_cast<quint64>(id), Element::vac)), QColor(10, 20, 30));
    analog.remove_by_index(analog.index_of(id));
    // The id outlives its entry: once removed it is answered like an unknown one, not with the
    // colour it had.
    EXPECT_EQ(colors.get_element_color(Element(static_cast<quint64>(id), Element::vac)), QColor(Qt::gray));
}

TEST_F(WorkspaceColors, PrinterFriendlySettingChangesEveryAnswerAtOnce)
{
    Workspace workspace(kt4_serial, nullptr);
    const Workspace_colors& colors = *workspace.get_colors();
    // Asks afresh on each call, so the same Workspace_colors object is seen to follow the setting
    // without being rebuilt.
    const auto answers = [&] {
        return std::vector<QColor>{
            colors.get_channel_color(0), colors.get_channel_color(3),
            colors.get_theme_color_a(),  colors.get_theme_color_b(),
            colors.get_theme_color_c(),  colors.get_element_color(Element(1, Element::channel))};
    };
    EXPECT_EQ(colors.get_color_set(), 0);
    const std::vector<QColor> standard = answers();
    settings->setEnablePrinterFriendlyColors(true);
    EXPECT_EQ(colors.get_color_set(), 1);
    const std::vector<QColor> printer = answers();
    ASSERT_EQ(standard.size(), printer.size());
    for (std::size_t i = 0; i < standard.size(); ++i) {
        EXPECT_NE(standard[i], printer[i]) << "answer " << i;
    }
    EXPECT_EQ(colors.get_theme_value(), settings->getPenWidth(3, 1));
    settings->setEnablePrinterFriendlyColors(false);
    EXPECT_EQ(answers(), standard);
}

TEST_F(WorkspaceColors, PairedKtChannelsTakeThePairsPaletteColours)
{
    Workspace workspace(kt4_serial, nullptr);
    kt::config pairs(hw::model_t::kt4);
    // Pairs channels 0 and 1 and leaves 2 and 3 single.
    pairs.diff_pair = {1, 0};
    // The cast is unchecked and holds only because the workspace was opened with a KT serial.
    static_cast<workspace_family::kt_part&>(workspace.get_device()->family()).set_capture_config(pairs);
    const Workspace_colors& colors = *workspace.get_colors();
    // Either channel of the pair gives the same two colours, in the same order.
    for (const trs::ich channel : {0u, 1u}) {
        EXPECT_EQ(colors.get_pair_color_first(channel), colors.get_channel_color(0));
        EXPECT_EQ(colors.get_pair_color_second(channel), colors.get_channel_color(1));
    }
    // A channel outside a pair answers its own colour for both halves.
    const Workspace_colors::pair_colors single = colors.get_pair_colors(2);
    EXPECT_EQ(single.first, colors.get_channel_color(2));
    EXPECT_EQ(single.second, colors.get_channel_color(2));
    // One entry per channel, not per pair: four, although two of the channels are joined.
    EXPECT_EQ(colors.get_pair_colors_list(Workspace_UI::all).size(), 4);
    EXPECT_EQ(colors.get_channel_colors(Workspace_UI::all),
              QList<QColor>({colors.get_channel_color(0), colors.get_channel_color(1),
                             colors.get_channel_color(2), colors.get_channel_color(3)}));
}

TEST_F(WorkspaceColors, BeyondThePaletteIsTransparent)
{
    Workspace workspace(kt4_serial, nullptr);
    // Channels 0 to 3 have colours, so 4 is the first index past the end; here the palette does
    // not start again as it does for the VT7G.
    EXPECT_EQ(workspace.get_colors()->get_channel_color(4), QColor(Qt::transparent));
}

} // namespace
