#include "decoder_fixture.h"

#include <gtest/gtest.h>

namespace {

using decoder_test::wait_until;

class VacApiTest : public decoder_test::decoder_fixture
{
protected:
    qint64 unique_id_of(qint64 vac_id)
    {
        const int index = vacs.index_of(vac::vac_id_t{static_cast<qint64>(dec->get_id()), vac_id});
        return index < 0 ? -1 : vacs.get_unique_ids().value(index, -1);
    }

    QString error_of(const QString& statements)
    {
        return call_serving_events(QStringLiteral("try { ") + statements +
                                   QStringLiteral("; return 'none'; } catch (e) { return e.message; }"))
            .toString();
    }

    // Whose creations time out soon, for the case where nobody serves them.
    vac::manager unserved{nullptr, 300};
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
    EXPECT_TRUE(wait_until([&] { return vacs.get_points_count(channel) == 3; }));
    EXPECT_EQ(vacs.get_min(channel), -0.5);
    EXPECT_EQ(vacs.get_max(channel), 3.25);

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

TEST_F(VacApiTest, CreationNobodyServesTimesOut)
{
    // The manager's thread is blocked in the call itself.
    settle();
    dec = make_decoder(QStringLiteral("none.js"), unserved);
    EXPECT_EQ(call(QStringLiteral("try { Zelvaro.vac_create_channel(1, 'V', 'blue', 'a'); return 'none'; }"
                                  " catch (e) { return e.message; }"))
                  .toString(),
              QStringLiteral("VAC creation timed out"));
}

} // namespace
