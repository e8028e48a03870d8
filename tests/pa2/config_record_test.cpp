// The configuration record's byte form: what the device and workspace files
// get, and how a damaged form is refused.

#include "hw/drivers/driver-pa2/pa2_config.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using bytes = std::vector<std::uint8_t>;

// Multi-byte fields go out lowest byte first and without padding: 1,000,000 is 0x0F4240, so its
// eight bytes start 40 42 0F.
TEST(Pa2ConfigRecord, DefaultRecordBytes)
{
    bytes out;
    pa2::config{}.serialize(out);
    const bytes expected = {0x01,                                           // version
                            0x40, 0x42, 0x0F, 0x00, 0x00, 0x00, 0x00, 0x00, // 1,000,000 samples
                            0xA0, 0xBB, 0x0D, 0x00, 0x00, 0x00, 0x00, 0x00, // 900,000 after the trigger
                            0x40, 0x42, 0x0F, 0x00,                         // 1 MHz
                            0xE4, 0x0C,                                     // 3300 mV
                            0x00,                                           // run
                            0xDD, 0xCC, 0xBB, 0xAA};                        // magic word
    EXPECT_EQ(out, expected);
}

TEST(Pa2ConfigRecord, RoundTripInsideALongerStreamKeepsRunAndStopsOnTheNextField)
{
    pa2::config written;
    // Eight different bytes, so a swapped, dropped or truncated byte changes the value read back.
    written.total_samples = 0x0102030405060708ull;
    written.post_trigger_samples = 123456789;
    written.sampling_rate = 25000000;
    written.target_voltage = 1800;
    written.run = 1;

    // The byte in front shows that serialize appends to the vector, and it makes the read start at
    // index 1 instead of 0.
    bytes stream = {0xEE};
    written.serialize(stream);
    stream.push_back(0x77);

    pa2::config read;
    std::size_t index = 1;
    read.deserialize(stream, index);
    // The record takes 1 + 8 + 8 + 4 + 2 + 1 + 4 = 28 bytes, so the index ends at 29, on the 0x77.
    EXPECT_EQ(index, 1u + 28u);
    EXPECT_EQ(stream.at(index), 0x77);
    EXPECT_EQ(read, written);
    EXPECT_EQ(read.run, 1);
}

TEST(Pa2ConfigRecord, DamagedFormsAreRefusedAndChangeNothing)
{
    struct damage
    {
        const char* name;
        std::function<void(bytes&)> apply;
    };
    // Each entry spoils an otherwise valid form; the last turns the final magic byte 0xAA into
    // 0xAB, which shows only at the very end of the record.
    const damage damages[] = {
        {"empty", [](bytes& form) { form.clear(); }},
        {"version only", [](bytes& form) { form.resize(1); }},
        {"one byte short", [](bytes& form) { form.pop_back(); }},
        {"version 2", [](bytes& form) { form[0] = 2; }},
        {"version 0", [](bytes& form) { form[0] = 0; }},
        {"wrong magic word", [](bytes& form) { form.back() = 0xAB; }},
    };

    pa2::config source;
    source.total_samples = 5000;
    source.post_trigger_samples = 4000;
    source.run = 1;
    // Differs from source in all five fields, so even one field copied before the refusal breaks
    // the comparison with target.
    pa2::config kept;
    kept.sampling_rate = 10000000;
    kept.target_voltage = 2500;

    for (const damage& d : damages) {
        SCOPED_TRACE(d.name);
        // Built anew on each pass, so damages don't add up.
        bytes form;
        source.serialize(form);
        d.apply(form);
        pa2::config target = kept;
        std::size_t index = 0;
        try {
            target.deserialize(form, index);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "invalid stream");
        }
        EXPECT_EQ(target, kept);
        EXPECT_EQ(index, 0u);
    }
}

} // namespace
