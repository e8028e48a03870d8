#include "builder_fixture.h"

#include "features/scripting/decoder/builtin_scripts.h"
#include "features/trs/iterator.h"
#include "features/trs/manager.h"
#include "hw/kt/kt_config.h"

using namespace wizard_test;

namespace {

// The shipped UART signal generator, added through the wizard to a demo
// workspace, writes its signal into the workspace's transitions.
class BuilderEndToEnd : public builder_fixture
{
protected:
    void SetUp() override
    {
        builder_fixture::SetUp();
        // A KT4 builds as many samples as its pattern length.
        workspace = std::make_unique<Workspace>(kt4_demo, nullptr);
        kt::config config = ws().get_device()->get_kt_config();
        config.gen_depth = 100000;
        ws().get_device()->set_kt_config(config);
        script::register_builtin_scripts();
        for (const char* name : {"uart.js", "uart_generator.js"}) {
            QFile shipped(script::builtin_scripts_folder() + QLatin1String(name));
            ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
            write(QLatin1String(name), shipped.readAll());
        }
    }

    static int transitions_of(const trs::store& channel)
    {
        trs::iterator it(&channel);
        int count = 0;
        while (it.has_next()) {
            it.next();
            ++count;
        }
        return count;
    }
};

TEST_F(BuilderEndToEnd, TheShippedUartGeneratorFillsTheWorkspacesChannel)
{
    trs::manager& transitions = ws().get_device()->get_trs_manager();
    const int before = transitions_of(*transitions.get_channel_store(0).transitions);
    auto wizard = add_wizard(false, QStringLiteral("uart_generator.js"));
    wizard->finishButton()->click();
    ASSERT_FALSE(wizard->isVisible());
    ASSERT_EQ(manager().builders_count(), 1);
    const std::shared_ptr<script::builder> generator = manager().get_builder(0);
    ASSERT_TRUE(generator->wait_for_completion(vel::timeout{20000, false}));
    EXPECT_EQ(generator->get_touched_channels(), std::vector<std::uint8_t>{0});
    EXPECT_EQ(generator->get_script_instance_name(), QStringLiteral("UART signal generator CH1"));
    // Each character of the text is a frame of several level changes.
    EXPECT_GT(transitions_of(*transitions.get_channel_store(0).transitions), before + 100);
}

} // namespace
