/*
 * Runs the vac_* script calls inside a live decoder and checks their effect in the manager, vacs.
 * Statements go in through call or error_of, and results are read back through the manager's own
 * getters. Those take the manager's unique id, which unique_id_of finds from the decoder's id and
 * the channel number the script used.
 */
#include "decoder_fixture.h"

#include <gtest/gtest.h>

namespace {

using decoder_test::wait_until;

class VacApiTest : public decoder_test::decoder_fixture
{
protected:
    // A channel number only means something together with its decoder, so the lookup uses both.
    // The result is -1 if there is no such channel.
    qint64 unique_id_of(qint64 vac_id)
    {
        const int index = vacs.index_of(vac::vac_id_t{static_cast<qint64>(dec->get_id()), vac_id});
        return index < 0 ? -1 : vacs.get_unique_ids().value(index, -1);
    }

    // Turns a script exception into its message, and a run without one into 'none', so that both
    // can be compared as text. The statements must not return by themselves, or that value would
    // replace 'none'.
    QString error_of(const QString& statements)
    {
        return call_serving_events(QStringLiteral("try { ") + statements +
                                   QStringLiteral("; return 'none'; } catch (e) { return e.message; }"))
            .toString();
    }
};

TEST_F(VacApiTest, ChannelsAreMadeFilledAndDressed)
{
    EXPECT_EQ(error_of(QStringLiteral(R"(
        Zelvaro.vac_create_channel(2, 'V', '#ff0000', 'Voltage');
        Zelvaro.vac_append_sample(2, 10, 1.5);
        Zelvaro.vac_append_sample(2, 20, -0.5);
        Zelvaro.vac_append_sample(2, 30, 3.25);)")),
              QStringLiteral("none"));
    ASSERT_EQ(vacs.count(), 1);
    const qint64 channel = unique_id_of(2);
    ASSERT_GE(channel, 0);
    EXPECT_EQ(vacs.get_unit(channel), QStringLiteral("V"));
    EXPECT_EQ(vacs.get_color(channel), QColor(Qt::red));
    EXPECT_EQ(vacs.get_size(channel), 1);
    // The points may arrive after the script call has returned, so the test waits for all three
    // before it reads the minimum and maximum.
    EXPECT_TRUE(wait_until([&] { return vacs.get_points_count(channel) == 3; }));
    EXPECT_EQ(vacs.get_min(channel), -0.5);
    EXPECT_EQ(vacs.get_max(channel), 3.25);

    // Sizes are kept within 1 to 5: 9 becomes 5, 0 becomes 1, and 3 stays.
    const std::pair<int, int> sizes[] = {{9, 5}, {0, 1}, {3, 3}};
    for (const auto& [asked, kept] : sizes) {
        call(QStringLiteral("Zelvaro.vac_set_size(2, %1);").arg(asked));
        EXPECT_EQ(vacs.get_size(channel), kept) << asked;
    }
    call(QStringLiteral("Zelvaro.vac_set_color(2, '#00ff00'); Zelvaro.vac_set_unit(2, 'mA');"));
    EXPECT_EQ(vacs.get_color(channel), QColor(Qt::green));
    EXPECT_EQ(vacs.get_unit(channel), QStringLiteral("mA"));
    // Channels this decoder never made are left alone.
    call(QStringLiteral("Zelvaro.vac_set_size(7, 4); Zelvaro.vac_set_unit(7, 'x');"));
    // 3 is what the last round of the loop above left behind.
    EXPECT_EQ(vacs.get_size(channel), 3);
}

TEST_F(VacApiTest, RemovingAnUnknownChannelIsNoError)
{
    EXPECT_EQ(error_of(QStringLiteral("Zelvaro.vac_remove_channel(5)")), QStringLiteral("none"));
    EXPECT_EQ(error_of(QStringLiteral("Zelvaro.vac_create_channel(1, 'V', 'blue', 'a');"
                                      "Zelvaro.vac_remove_channel(1)")),
              QStringLiteral("none"));
    EXPECT_EQ(vacs.count(), 0);
}

// The script's thread never waits for the manager's (GUI) thread, which here
// waits for the script: a stop on the GUI thread while the decoder makes
// channels does not hang.
TEST_F(VacApiTest, ChannelsAreMadeAndRemovedWhileTheManagersThreadWaitsForTheScript)
{
    // Channel numbers repeat every four rounds, so many calls make a channel that still exists,
    // and that must not add a second one. The last rounds make 2, 3, 0 and 1, and only 3 is
    // removed again, in round 47.
    EXPECT_EQ(call(QStringLiteral("for (var i = 0; i < 50; i++) {"
                                  "  Zelvaro.vac_create_channel(i % 4, 'V', 'blue', 'a' + i);"
                                  "  if (i % 3 == 2) Zelvaro.vac_remove_channel(i % 4);"
                                  "}"
                                  "return 'done';"),
                   test_wait::generous_ms)
                  .toString(),
              QStringLiteral("done"));
    // Channel 3 was removed last at i = 47 and not made again.
    EXPECT_EQ(vacs.count(), 3);
    EXPECT_EQ(vacs.index_of(vac::vac_id_t{static_cast<qint64>(dec->get_id()), 3}), -1);
}

} // namespace
