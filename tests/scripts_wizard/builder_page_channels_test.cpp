// A signal builder's configuration page drawn in the builder wizard runs the
// script's page function on the builder's engine. One that calls the builder
// slots writes no channel: it neither wipes what a channel holds, nor takes
// a channel that nothing gives back, nor writes into a channel that another
// builder's run holds.

#include "builder_fixture.h"

#include "common/script_gate.h"
#include "features/trs/iterator.h"
#include "features/trs/manager.h"
#include "hw/kt/kt_config.h"

#include <utility>
#include <vector>

using namespace wizard_test;

namespace {

using transitions_t = std::vector<std::pair<std::int64_t, int>>;

// A builder script whose page function and run write channel 0.
QByteArray builder_text(const QString& name, const QString& draw, const QString& build)
{
    return QStringLiteral(
               "/*\n<NAME>%1</NAME>\n<VERSION>1.0</VERSION>\n<AUTHOR_NAME>Ann Vale</AUTHOR_NAME>\n*/\n"
               "function on_draw_gui_signal_builder(page) {\n%2}\n"
               "function on_eval_gui_signal_builder(page) { return ''; }\n"
               "function on_build_signals() {\n%3}\n")
        .arg(name, draw, build)
        .toUtf8();
}

class BuilderPageChannels : public builder_fixture
{
protected:
    void SetUp() override
    {
        builder_fixture::SetUp();
        new_workspace();
        // Its page writes 50 low samples on channel 0; its run 10 high ones.
        write(QStringLiteral("drawer.js"),
              builder_text(QStringLiteral("Drawer"),
                           QStringLiteral("Zelvaro.gui_add_text_input('t', 'Text', 'x');\n"
                                          "Zelvaro.builder_add_samples(0, 0, 50);\n"),
                           QStringLiteral("Zelvaro.builder_add_samples(0, 1, 10);\n")));
    }

    // A KT4 builds as many samples as its pattern length.
    void new_workspace()
    {
        workspace = std::make_unique<Workspace>(kt4_demo, nullptr);
        kt::config config = ws().get_device()->get_kt_config();
        config.gen_depth = 1000;
        ws().get_device()->set_kt_config(config);
    }

    trs::store& channel0() { return *ws().get_device()->get_trs_manager().get_channel_store(0).transitions; }

    transitions_t walk()
    {
        transitions_t seen;
        if (channel0().is_empty())
            return seen;
        trs::iterator cursor(&channel0());
        cursor.reset(0, 10.0, 0);
        for (int i = 0; i < 10000; ++i) {
            const trs::tr at = cursor.next();
            seen.emplace_back(at.sample, at.level);
            if (at.last)
                break;
        }
        return seen;
    }

    // Adds a signal builder of the script and runs it as the wizard does,
    // to its end.
    std::shared_ptr<script::builder> ran(const QString& file)
    {
        const std::shared_ptr<script::builder> builder = manager().add_builder(file);
        EXPECT_TRUE(ws().get_device()->start_signal_builder(*builder));
        EXPECT_TRUE(builder->wait_for_completion(vel::timeout{test_wait::generous_ms, false}));
        builder->wait_worker_done();
        return builder;
    }

    qint64 samples() const { return workspace->get_device()->get_samples_count(); }
};

TEST_F(BuilderPageChannels, ACancelledWizardWhosePageDrewSamplesLeavesTheChannelAsItWas)
{
    // Channel 0 holds a capture of 500 transitions.
    for (int i = 0; i < 500; ++i)
        channel0().add(static_cast<std::uint64_t>(10 * i), i % 2 == 0 ? 1 : 0);
    channel0().set_end(5000, 0);
    const transitions_t captured = walk();
    ASSERT_EQ(captured.size(), 500u);

    auto wizard = add_wizard(false, QStringLiteral("drawer.js"));
    const std::shared_ptr<script::builder> drawer = page(*wizard, 0)->instance();
    ASSERT_TRUE(drawer);
    EXPECT_FALSE(drawer->get_engine().last_run_ok()) << "the page's write is refused";
    EXPECT_EQ(drawer->get_gui().get_items(0).size(), 1u);
    wizard->cancelButton()->click();
    ASSERT_EQ(manager().builders_count(), 0);
    EXPECT_EQ(walk(), captured);

    // Another builder writes the channel, and so does one of a new workspace.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "the same workspace" : "a new workspace");
        if (round == 1)
            new_workspace();
        const std::shared_ptr<script::builder> next = ran(QStringLiteral("gen.js"));
        EXPECT_TRUE(next->get_engine().last_run_ok());
        EXPECT_EQ(next->get_touched_channels(), std::vector<std::uint8_t>{0});
        EXPECT_EQ(walk(), (transitions_t{{0, 1}}));
        EXPECT_EQ(channel0().get_end_state().sample, samples());
    }
}

TEST_F(BuilderPageChannels, APageDrawnWhileAnotherBuilderRunsOnTheChannelLeavesThatRunWhole)
{
    script_gate gate;
    ASSERT_TRUE(gate.valid());
    write(QStringLiteral("holder.js"),
          builder_text(QStringLiteral("Holder"),
                       QStringLiteral("Zelvaro.gui_add_text_input('t', 'Text', 'x');\n"),
                       QStringLiteral("Zelvaro.builder_add_samples(0, 1, 5);\n") + gate.script_statements() +
                           QStringLiteral("\nZelvaro.builder_add_samples(0, 0, 5);\n")));
    // The drawer ran before: channel 0 was its.
    const std::shared_ptr<script::builder> drawer = ran(QStringLiteral("drawer.js"));
    ASSERT_EQ(drawer->get_touched_channels(), std::vector<std::uint8_t>{0});

    // The holder's run writes channel 0 and waits halfway.
    const std::shared_ptr<script::builder> holder = manager().add_builder(QStringLiteral("holder.js"));
    ASSERT_TRUE(ws().get_device()->start_signal_builder(*holder));
    ASSERT_TRUE(test_wait::until_serving_events([&] { return gate.reached(); }));

    // Meanwhile the user edits the drawer: its page is drawn.
    AddScriptBuilderWizzard edit(&ws(), drawer->get_id(), -1, nullptr, false);
    edit.show();
    ASSERT_EQ(edit.currentId(), 1);
    EXPECT_FALSE(drawer->get_engine().last_run_ok()) << "the page's write is refused";
    edit.cancelButton()->click();

    ASSERT_TRUE(gate.open());
    ASSERT_TRUE(holder->wait_for_completion(vel::timeout{test_wait::generous_ms, false}));
    holder->wait_worker_done();
    EXPECT_TRUE(holder->get_engine().last_run_ok()) << "a segment of the holder's run was refused";
    EXPECT_EQ(walk(), (transitions_t{{0, 1}, {5, 0}}));
    EXPECT_EQ(channel0().get_end_state().sample, samples());
}

} // namespace
