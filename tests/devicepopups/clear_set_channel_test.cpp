/*
 * Tests the popup that makes one channel constant, high with Set or low with Clear, over the
 * generator's sample count. builder prepares a workspace with known transitions, the popup is
 * attached and refreshed, a channel is picked in its selector, and a button rewrites that channel
 * and closes the popup. state condenses a channel into a comparable record, so a test can check
 * the channel written as well as those that must stay as they were. The selector is created by
 * actualise; before that the buttons only close.
 */
#include "popup_fixture.h"

#include "features/trs/iterator.h"
#include "features/trs/manager.h"
#include "highlevel/mainwindow/devicepopups/clear_set_channel_widget.h"
#include "highlevel/mainwindow/signalarea/comboboxchannels.h"
#include "hw/kt/kt_config.h"
#include "vel_widgets/controls/vel_button.h"

#include <QSignalSpy>
#include <QTest>

using namespace popup_test;

namespace {

class ClearSetChannel : public PopupTest
{
protected:
    // An aggregate that state() and the expected values fill by position, so the order of the
    // members matters.
    struct channel_state
    {
        std::uint64_t size;
        std::int64_t endSample;
        int endLevel;
        bool rescaled;
        bool operator==(const channel_state& o) const
        {
            return size == o.size && endSample == o.endSample && endLevel == o.endLevel &&
                   rescaled == o.rescaled;
        }
    };

    // A KT workspace with the generator count given and a pattern on every channel.
    std::unique_ptr<Workspace> builder(std::uint64_t generatorSamples)
    {
        auto workspace = make(kt2_demo);
        Workspace_device* device = workspace->get_device();
        kt::config config = device->get_kt_config();
        config.mode = kt::opmode::gen;
        // The tests pass counts other than 500, where the channels end, so a result shows which of
        // the two lengths was used.
        config.gen_depth = generatorSamples;
        device->set_kt_config(config);
        trs::manager& transitions = device->get_trs_manager();
        for (std::uint64_t channel = 0; channel < transitions.channels_count(); ++channel) {
            trs::store* store = transitions.get_channel_store(channel).transitions;
            store->add(0, 0);
            // The channel is high from 100 + channel up to 300 and low from there to 500, so
            // neither Set nor Clear would find it already constant.
            store->add(100 + channel, 1);
            store->add(300, 0);
            store->set_end(500, 0);
        }
        // Clears whatever the setup marked, so that a later check of the flag speaks for the popup
        // alone.
        workspace->set_modified(false);
        return workspace;
    }
    static channel_state state(Workspace& w, std::uint64_t channel)
    {
        trs::manager& transitions = w.get_device()->get_trs_manager();
        trs::iterator it = transitions.get_iterator(channel);
        it.reset(0, 1e9, 0);
        const trs::tr end = it.get_end_state();
        return {it.size(), end.sample, end.level, transitions.is_rescaled(channel)};
    }
    static void choose(ClearSetChannelWidget& popup, int channel)
    {
        popup.channelSelector()->setFocus();
        // This only steps down, so the selector must not be past the wanted channel. Refreshing
        // first ensures that, as it selects channel 0.
        while (popup.channelSelector()->currentk() < channel) {
            QTest::keyClick(popup.channelSelector(), Qt::Key_Down);
        }
    }
};

TEST_F(ClearSetChannel, SetAndClearMakeTheChannelConstantOverTheGeneratorCount)
{
    auto workspace = builder(1000000);
    const std::uint64_t channels = workspace->get_device()->get_trs_manager().channels_count();
    ASSERT_EQ(channels, 4u);
    const channel_state untouched = state(*workspace, 0);
    ClearSetChannelWidget popup(nullptr);
    QSignalSpy hidden(&popup, &DevicePopup::onHide);
    popup.workspaceChanged(nullptr, workspace.get());
    popup.actualise();
    popup.show();
    ASSERT_NE(popup.channelSelector(), nullptr);
    EXPECT_EQ(popup.channelSelector()->count(), 4);
    EXPECT_EQ(popup.channelSelector()->currentk(), 0);

    choose(popup, 1);
    click(popup.setButton());
    EXPECT_EQ(hidden.count(), 1);
    // The bare level: no transition up to the generator's last sample.
    EXPECT_EQ(state(*workspace, 1), (channel_state{1, 1000000, 1, true}));
    for (std::uint64_t other : {0u, 2u, 3u}) {
        EXPECT_EQ(state(*workspace, other).size, untouched.size) << other;
        EXPECT_FALSE(state(*workspace, other).rescaled) << other;
    }
    EXPECT_TRUE(modified(*workspace));

    // Each opening starts on CH1.
    popup.actualise();
    EXPECT_EQ(popup.channelSelector()->currentk(), 0);
    choose(popup, 3);
    click(popup.clearButton());
    EXPECT_EQ(state(*workspace, 3), (channel_state{1, 1000000, 0, true}));
    // Channel 0 is compared in full, end sample and end level included, after two writes to other
    // channels.
    EXPECT_EQ(state(*workspace, 0), untouched);
}

TEST_F(ClearSetChannel, NoGeneratorSamplesEndsTheChannelAtZero)
{
    // A count of 0 still gives a definite result: one state is left, and it ends at sample 0
    // instead of the old 500.
    auto workspace = builder(0);
    ClearSetChannelWidget popup(nullptr);
    popup.workspaceChanged(nullptr, workspace.get());
    popup.actualise();
    click(popup.setButton());
    const channel_state cleared = state(*workspace, 0);
    EXPECT_EQ(cleared.endSample, 0);
    EXPECT_EQ(cleared.size, 1u);
}

TEST_F(ClearSetChannel, WithoutAChannelOnlyCloses)
{
    auto workspace = builder(1000);
    std::vector<channel_state> before;
    for (std::uint64_t channel = 0; channel < 4; ++channel) {
        before.push_back(state(*workspace, channel));
    }
    ClearSetChannelWidget popup(nullptr);
    QSignalSpy hidden(&popup, &DevicePopup::onHide);
    popup.workspaceChanged(nullptr, workspace.get());

    // Never opened: no selector yet.
    click(popup.clearButton());
    EXPECT_EQ(hidden.count(), 1);
    // An empty selector answers "no channel", which must not mean all of them.
    popup.actualise();
    popup.channelSelector()->clear();
    click(popup.setButton());
    EXPECT_EQ(hidden.count(), 2);
    for (std::uint64_t channel = 0; channel < 4; ++channel) {
        EXPECT_EQ(state(*workspace, channel), before[channel]) << channel;
    }
    EXPECT_FALSE(modified(*workspace));

    // Switched to no workspace: nothing is written either.
    popup.actualise();
    // The refresh just before fills the selector again, so the missing workspace is the only
    // reason left for not writing.
    popup.workspaceChanged(workspace.get(), nullptr);
    click(popup.setButton());
    EXPECT_EQ(state(*workspace, 0), before[0]);
}

} // namespace
