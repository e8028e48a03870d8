/*
 * Decodes synthetic I2C traffic with the bundled i2c.js and checks the items, hex bytes and
 * packets it produces. A small bus writer turns starts, bytes and stops into timed levels on two
 * channels; a test writes these into the transitions store, runs the decoder with the channel
 * choices of page(), and then reads the stored results. The capture has to be in the store before
 * decode() is called. The last test takes its signal from the script's own demo builder instead.
 */
#include "builtin_fixture.h"
#include "fake_builder.h"

#include <gtest/gtest.h>

namespace {

using decoder_test::signal_writer;

constexpr std::uint64_t sda_ch = 0;
constexpr std::uint64_t scl_ch = 1;
constexpr double quarter = 3; // samples per quarter clock period

// Lays out I2C transfers on SDA and SCL.
class i2c_writer
{
public:
    i2c_writer() : w(std::map<std::uint64_t, int>{{sda_ch, 1}, {scl_ch, 1}}) { w.hold(quarter * 8); }

    // Drops SDA while SCL is high. From an idle bus the first two steps change nothing; after a
    // byte they raise SDA while SCL is still low, so a repeated start does not look like a stop.
    void start()
    {
        step(1, -1, 1);
        step(-1, 1, 2);
        step(0, -1, 2);
        step(-1, 0, 1);
    }

    // Expects SCL low, as bit() and start() leave it. SCL rises once more before SDA does, so the
    // decoder sees an extra clock edge that belongs to no byte.
    void stop()
    {
        step(0, -1, 1);
        step(-1, 1, 2);
        step(1, -1, 4);
    }

    // One clock period of 12 samples: 3 low with the new value, 6 high, 3 low. SDA changes only
    // while SCL is low, as a change during the high part would be a start or a stop.
    void bit(int value)
    {
        step(value, -1, 1);
        step(-1, 1, 2);
        step(-1, 0, 1);
    }

    // Bits of a byte, the first `count` of them, most significant first.
    void bits(int value, int count)
    {
        // With count 4 this runs from bit 7 down to bit 4, so 0x22 sends 0, 0, 1, 0.
        for (int i = 7; i >= 8 - count; --i)
            bit((value >> i) & 1);
    }

    void byte(int value, bool ack)
    {
        bits(value, 8);
        bit(ack ? 0 : 1);
    }

    void idle(double quarters) { w.hold(quarter * quarters); }
    signal_writer& writer() { return w; }

private:
    // A level of -1 leaves that line as it is; the resulting levels then last for the given
    // quarters.
    void step(int sda, int scl, double quarters)
    {
        if (sda >= 0)
            w.set(sda_ch, sda);
        if (scl >= 0)
            w.set(scl_ch, scl);
        w.hold(quarter * quarters);
    }

    signal_writer w;
};

class I2cScriptTest : public decoder_test::builtin_fixture
{
protected:
    QMap<QString, QString> page()
    {
        return {{QStringLiteral("ch_sda"), QString::number(sda_ch)},
                {QStringLiteral("ch_scl"), QString::number(scl_ch)}};
    }

    QStringList first_texts()
    {
        QStringList texts;
        for (const script::dec_item& item : items_on(sda_ch))
            texts << item.content.value(0);
        return texts;
    }
};

TEST_F(I2cScriptTest, DecodesWritesAndReads)
{
    i2c_writer bus;
    bus.start();
    bus.byte(0xA0, true);
    for (const int v : {0x00, 0x10, 0x48})
        bus.byte(v, true);
    bus.stop();
    bus.idle(10);
    bus.start();
    bus.byte(0xA1, true);
    bus.byte(0x41, true);
    bus.byte(0x42, false); // the master ends the read
    bus.stop();
    bus.idle(10);
    bus.writer().write(transitions);
    QMap<QString, QString> values = page();
    values.insert(QStringLiteral("points"), QStringLiteral("True"));
    decode(QStringLiteral("i2c.js"), values);

    EXPECT_EQ(hex_bytes(sda_ch), std::vector<int>({0xA0, 0x00, 0x10, 0x48, 0xA1, 0x41, 0x42}));
    EXPECT_EQ(first_texts(),
              QStringList({"Start", "Write to 0x50", "ACK", "0x00", "ACK", "0x10", "ACK", "0x48", "ACK",
                           "Stop", "Start", "Read from 0x50", "ACK", "0x41", "ACK", "0x42", "NACK", "Stop"}));
    // This includes the NACK after 0x42: a refused last byte is the normal end of a read, unlike
    // the refused write in the next test.
    for (const script::dec_item& item : items_on(sda_ch))
        EXPECT_EQ(item.emphasis, script::dec_item::emphasis_none) << item.content.value(0).toStdString();
    // The address 0xA0 read bit by bit, then its acknowledge.
    using sp = script::dec_item::sample_point;
    const auto list = items_on(sda_ch);
    EXPECT_EQ(list.at(1).sample_pts_types,
              QList<sp>({sp::one, sp::zero, sp::one, sp::zero, sp::zero, sp::zero, sp::zero, sp::zero}));
    EXPECT_EQ(list.at(2).sample_pts_types, QList<sp>({sp::dot}));
    EXPECT_EQ(packet_titles().count(QStringLiteral("I2C Write")), 1);
    EXPECT_EQ(packet_titles().count(QStringLiteral("I2C Read")), 1);
}

TEST_F(I2cScriptTest, WarnsOfAMissingAcknowledge)
{
    i2c_writer bus;
    bus.start();
    bus.byte(0xA0, true);
    bus.byte(0x01, true);
    bus.byte(0x02, false);
    bus.stop();
    bus.idle(10);
    bus.writer().write(transitions);
    decode(QStringLiteral("i2c.js"), page());

    // The refused byte 0x02 still counts as data; the refusal shows only in the NACK item and the
    // Error packet.
    EXPECT_EQ(hex_bytes(sda_ch), std::vector<int>({0xA0, 0x01, 0x02}));
    const auto nacks = items_starting(sda_ch, QStringLiteral("NACK"));
    ASSERT_EQ(nacks.size(), 1U);
    EXPECT_EQ(nacks.at(0).emphasis, script::dec_item::emphasis_warning);
    EXPECT_TRUE(packet_titles().contains(QStringLiteral("Error")));
}

TEST_F(I2cScriptTest, RepeatedStartBeginsASecondTransfer)
{
    i2c_writer bus;
    bus.start();
    bus.byte(0x90, true);
    bus.byte(0x07, true);
    bus.start();
    bus.byte(0x91, true);
    bus.byte(0x3C, false);
    bus.stop();
    bus.idle(10);
    bus.writer().write(transitions);
    decode(QStringLiteral("i2c.js"), page());

    EXPECT_EQ(hex_bytes(sda_ch), std::vector<int>({0x90, 0x07, 0x91, 0x3C}));
    EXPECT_EQ(first_texts(), QStringList({"Start", "Write to 0x48", "ACK", "0x07", "ACK", "Repeated start",
                                          "Read from 0x48", "ACK", "0x3C", "NACK", "Stop"}));
    // Each of the two transfers gives exactly one packet, although no stop separates them.
    EXPECT_EQ(packet_titles().count(QStringLiteral("I2C Write")) +
                  packet_titles().count(QStringLiteral("I2C Read")),
              2);
}

TEST_F(I2cScriptTest, CaptureEndingInsideAByteKeepsTheWholeOnes)
{
    i2c_writer bus;
    bus.start();
    bus.byte(0xA0, true);
    bus.byte(0x11, true);
    bus.bits(0x22, 4);
    bus.writer().write(transitions);
    decode(QStringLiteral("i2c.js"), page());
    EXPECT_EQ(hex_bytes(sda_ch), std::vector<int>({0xA0, 0x11}));
    // Running out of samples is not an error on the bus, so the four loose bits give neither a
    // byte nor a warning.
    EXPECT_TRUE(items_starting(sda_ch, QStringLiteral("Incomplete")).empty());
}

TEST_F(I2cScriptTest, StopInsideAByteWarns)
{
    i2c_writer bus;
    bus.start();
    bus.byte(0xA0, true);
    bus.bits(0x22, 4);
    // The clock edge inside stop() comes on top of the four bits, so SCL rises five times after
    // the acknowledge, still short of a byte.
    bus.stop();
    bus.idle(10);
    bus.writer().write(transitions);
    decode(QStringLiteral("i2c.js"), page());
    EXPECT_EQ(hex_bytes(sda_ch), std::vector<int>({0xA0}));
    const auto warnings = items_starting(sda_ch, QStringLiteral("Incomplete byte"));
    ASSERT_EQ(warnings.size(), 1U);
    EXPECT_EQ(warnings.at(0).emphasis, script::dec_item::emphasis_warning);
}

TEST_F(I2cScriptTest, DemoSignalsDecodeBackToTheirTransfers)
{
    decoder_test::fake_builder demo(QStringLiteral("i2c.js"), log.callback(), &transitions, 12000, 1e-6);
    ASSERT_TRUE(demo.run(builtin_text(QStringLiteral("i2c.js")), QStringLiteral("on_build_demo_signals")));
    decode(QStringLiteral("i2c.js"), page());
    const std::vector<int> bytes = hex_bytes(sda_ch);
    ASSERT_GE(bytes.size(), 8U);
    // The loop below takes slices of eight, so a remainder would make the last slice run past the
    // end of the vector.
    ASSERT_EQ(bytes.size() % 8, 0U);
    for (std::size_t i = 0; i < bytes.size(); i += 8) {
        // The third byte of each group counts the groups: 0 for the bytes from index 0, 1 for
        // those from index 8, starting again at 0 after 255.
        const int counter = static_cast<int>(i / 8);
        EXPECT_EQ(
            std::vector<int>(bytes.begin() + static_cast<long>(i), bytes.begin() + static_cast<long>(i) + 8),
            std::vector<int>({0xA0, 0x00, counter & 0xFF, 0x48, 0x69, 0xA1, 0x48, 0x69}));
    }
    for (const script::dec_item& item : items_on(sda_ch))
        EXPECT_EQ(item.emphasis, script::dec_item::emphasis_none);
}

} // namespace
