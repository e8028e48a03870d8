// The VT7G configuration record: byte form, group numbers and the rules of a
// capture configuration.

#include "hw/drivers/driver-rmxg/vt7g_config.h"
#include "hw/exception.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using bytes = std::vector<std::uint8_t>;

// Turns VT7G configuration records into bytes and back, and checks what the reader accepts, how
// groups are numbered and what the capture rules change or refuse. busy_record supplies
// recognisable values, form_of gives their bytes, and deserialize fills a second record that
// expect_same_groups compares with the first. Older and damaged streams are made by editing such
// bytes at fixed offsets, so those tests depend on the exact layout of a one-group form. The
// numbering and rule tests work on records in memory alone.
bytes form_of(const vt7g::config& cfg)
{
    bytes out;
    vt7g::serialize(cfg, out);
    return out;
}

// Every field set to a value other than its default.
vt7g::config busy_record(std::size_t groups)
{
    vt7g::config cfg(groups);
    // k goes up once per bank and is not reset between groups. The banks of the first group take 1
    // and 2, those of the second 3 and 4, and the fields after the bank loop see 3, then 5, then
    // 7, so swapped banks or groups show up as differences.
    std::uint8_t k = 1;
    for (vt7g::group_t& g : cfg.groups) {
        for (vt7g::bank_t& bank : g.banks) {
            bank.threshold_mv = static_cast<std::uint16_t>(900 + k);
            bank.vout_mv = static_cast<std::uint16_t>(1800 + k);
            for (std::size_t i = 0; i < 9; ++i) {
                bank.mode_a[i] = static_cast<std::uint8_t>(k + i);
                // Doubling k keeps the two tables apart: for k = 1, mode_a holds 1 to 9 and mode_b
                // holds 2 to 10.
                bank.mode_b[i] = static_cast<std::uint8_t>(2 * k + i);
            }
            ++k;
        }
        g.state_clk_source = vt7g::state_clk_source_t::ch18;
        g.state_clk_mode = vt7g::state_clk_mode_t::dual_edge;
        g.oci_aux_a = k;
        g.oci_start_on_trigger = false;
        g.oci_loaded = false;
        // Eighteen one bits less k, for example 0x3FFFC in the first group, so the value needs
        // more than two bytes.
        g.idle_levels = 0x3FFFFu - k;
        g.clk_out_enable = {true, false};
        g.clk_out_value = {0x1122334455667788ull + k, 42u + k};
        g.trigger.engines[0] = {100000000u + k, static_cast<std::uint8_t>(k + 3)};
        g.trigger.engines[1] = {50000000u + k, static_cast<std::uint8_t>(k + 4)};
        // The two fast inputs carry opposite flag patterns, and their large value sits in a
        // different field, so a mix-up of inputs or of the a and b values is seen.
        g.trigger.fast[0] = {true, false, true, false, 0xA0000000u + k, 7u};
        g.trigger.fast[1] = {false, true, false, true, 9u, 0xB0000000u + k};
        g.trigger.select_fast = {true, false};
        g.trigger.sequence = 2;
        g.trigger.aux = true;
        // k is 3 only after the banks of the first group. With several groups this moves the
        // master away from the last entry, where a new record has it.
        g.master = k == 3;
    }
    cfg.global_aux = 7;
    cfg.sampling_rate = 12500000;
    // Needs 33 bits. Cut to 32 bits it would read back as 0x23456789, the number post_trig_samples
    // holds.
    cfg.total_samples = 0x123456789ull;
    cfg.post_trig_samples = 0x23456789ull;
    // The engine source is wider than one byte so that the round trip can show what is left of it.
    cfg.global_trigger = {true, false, 0x1234567u, 4321};
    cfg.v2_flag = true;
    return cfg;
}

// Leaves out oci_legacy, which the reader does not take from a current form; the tests check it by
// themselves.
void expect_same_groups(const vt7g::config& a, const vt7g::config& b)
{
    // The loop indexes both records by the size of a, so a mismatch has to stop here. It ends this
    // helper only, and the calling test goes on.
    ASSERT_EQ(a.groups.size(), b.groups.size());
    for (std::size_t i = 0; i < a.groups.size(); ++i) {
        SCOPED_TRACE("group " + std::to_string(i));
        const vt7g::group_t& x = a.groups[i];
        const vt7g::group_t& y = b.groups[i];
        for (std::size_t n = 0; n < 2; ++n) {
            EXPECT_EQ(x.banks[n].threshold_mv, y.banks[n].threshold_mv);
            EXPECT_EQ(x.banks[n].vout_mv, y.banks[n].vout_mv);
            EXPECT_EQ(x.banks[n].mode_a, y.banks[n].mode_a);
            EXPECT_EQ(x.banks[n].mode_b, y.banks[n].mode_b);
            EXPECT_EQ(x.trigger.engines[n].clock, y.trigger.engines[n].clock);
            EXPECT_EQ(x.trigger.engines[n].steps, y.trigger.engines[n].steps);
            const vt7g::fast_input_t& f = x.trigger.fast[n];
            const vt7g::fast_input_t& g = y.trigger.fast[n];
            EXPECT_EQ(f.ext_enable, g.ext_enable);
            EXPECT_EQ(f.ext_in_pol, g.ext_in_pol);
            EXPECT_EQ(f.ext_aux_a, g.ext_aux_a);
            EXPECT_EQ(f.ext_aux_b, g.ext_aux_b);
            EXPECT_EQ(f.ext_value_a, g.ext_value_a);
            EXPECT_EQ(f.ext_value_b, g.ext_value_b);
        }
        EXPECT_EQ(x.state_clk_source, y.state_clk_source);
        EXPECT_EQ(x.state_clk_mode, y.state_clk_mode);
        EXPECT_EQ(x.oci_aux_a, y.oci_aux_a);
        EXPECT_EQ(x.oci_start_on_trigger, y.oci_start_on_trigger);
        EXPECT_EQ(x.oci_loaded, y.oci_loaded);
        EXPECT_EQ(x.idle_levels, y.idle_levels);
        EXPECT_EQ(x.clk_out_enable, y.clk_out_enable);
        EXPECT_EQ(x.clk_out_value, y.clk_out_value);
        EXPECT_EQ(x.trigger.select_fast, y.trigger.select_fast);
        EXPECT_EQ(x.trigger.sequence, y.trigger.sequence);
        EXPECT_EQ(x.trigger.aux, y.trigger.aux);
        EXPECT_EQ(x.master, y.master);
    }
}

// The size is 35 bytes plus 119 for each group: 154 for one, 273 for two and 392 for three. A
// change to the size of any field moves these numbers and the offsets used in the tests below.
TEST(Vt7gConfig, DefaultVt7lFormIs154BytesWithVersionAndClosingValue)
{
    const bytes form = form_of(vt7g::config(1));
    ASSERT_EQ(form.size(), 154u);
    EXPECT_EQ(form.front(), 0x02);
    // The closing value 0xAABBCCDD, least significant byte first.
    EXPECT_EQ(bytes(form.end() - 4, form.end()), (bytes{0xDD, 0xCC, 0xBB, 0xAA}));
    EXPECT_EQ(form_of(vt7g::config(2)).size(), 273u);
    EXPECT_EQ(form_of(vt7g::config(3)).size(), 392u);
}

TEST(Vt7gConfig, RoundTripKeepsEveryFieldButTheReadersOwn)
{
    vt7g::config written = busy_record(3);
    written.run_flag_a = 1;
    written.run_flag_b = 1;
    written.oci_builder_active = 1;
    // 77 must not reach the reader, whose own 5 is set below; two different non-zero numbers tell
    // a kept value from a copied or cleared one.
    written.groups[0].oci_legacy = 77;
    const bytes form = form_of(written);

    vt7g::config read(3);
    read.groups[0].oci_legacy = 5;
    std::size_t index = 0;
    vt7g::deserialize(read, form, index);
    // The index ends behind the closing value, so a caller could go on reading from there.
    EXPECT_EQ(index, form.size());
    expect_same_groups(read, written);
    EXPECT_EQ(read.global_aux, written.global_aux);
    EXPECT_EQ(read.sampling_rate, written.sampling_rate);
    EXPECT_EQ(read.total_samples, written.total_samples);
    EXPECT_EQ(read.post_trig_samples, written.post_trig_samples);
    EXPECT_EQ(read.global_trigger.aux, written.global_trigger.aux);
    EXPECT_EQ(read.global_trigger.trig_out_polarity, written.global_trigger.trig_out_polarity);
    EXPECT_EQ(read.global_trigger.param, written.global_trigger.param);
    EXPECT_EQ(read.v2_flag, written.v2_flag);
    // The reader's own values, and only the low byte of the engine source.
    EXPECT_EQ(read.run_flag_a, 0);
    EXPECT_EQ(read.run_flag_b, 0);
    EXPECT_EQ(read.oci_builder_active, 0);
    EXPECT_EQ(read.groups[0].oci_legacy, 5);
    // 0x1234567 was written and its low byte is 0x67.
    EXPECT_EQ(read.global_trigger.engine_source, 0x67u);
}

// Version 1 streams: no v2_flag byte, old trigger and pattern-generator
// blocks. Built from a version-2 form by editing bytes in place.
TEST(Vt7gConfig, OlderBlocksAndVersionOneStreamsAreRead)
{
    const vt7g::config written = busy_record(1);
    const bytes form = form_of(written);
    // Version byte, group marker, two banks of 23 bytes (a marker, two 16-bit voltages and 18 mode
    // bytes) and three more bytes: offset 51. The trigger block then ends at 94.
    constexpr std::size_t trigger_block = 1 + 1 + 46 + 3;   // offset of the trigger block version
    constexpr std::size_t trigger_end = trigger_block + 43; // after the trigger's aux byte
    constexpr std::size_t oci_block = trigger_end;          // pattern-generator block version
    // Guards the edits below: if the layout moves, they would land in other fields and the test
    // would no longer feed old blocks.
    ASSERT_EQ(form[trigger_block], 2);
    ASSERT_EQ(form[oci_block], 2);

    // A version-1 trigger block has one byte more after aux.
    bytes old_trigger = form;
    old_trigger[trigger_block] = 1;
    // The reader has to step over this byte. Left in the stream, 0x5A would be taken for the
    // version of the pattern-generator block that follows.
    old_trigger.insert(old_trigger.begin() + trigger_end, 0x5A);
    // A version-1 pattern-generator block has a u16 in place of oci_loaded.
    bytes old_oci = form;
    old_oci[oci_block] = 1;
    // Overwrites the oci_loaded byte with the low half of the 16-bit value; the high half 0x12 is
    // inserted behind it, which makes 0x1234.
    old_oci[oci_block + 3] = 0x34;
    old_oci.insert(old_oci.begin() + oci_block + 4, 0x12);
    // A version-1 stream has no v2_flag byte.
    bytes version_one = form;
    version_one[0] = 1;
    // The last four bytes are the closing value, so the fifth from the end, offset 149, is
    // v2_flag.
    version_one.erase(version_one.end() - 5);

    {
        vt7g::config read(1);
        std::size_t index = 0;
        vt7g::deserialize(read, old_trigger, index);
        EXPECT_EQ(index, old_trigger.size());
        expect_same_groups(read, written);
    }
    {
        vt7g::config read(1);
        std::size_t index = 0;
        vt7g::deserialize(read, old_oci, index);
        EXPECT_EQ(read.groups[0].oci_legacy, 0x1234);
        EXPECT_TRUE(read.groups[0].oci_loaded); // kept: the old block has none
    }
    {
        vt7g::config read(1);
        // The source record has the flag set, so a reader that took it from somewhere in the
        // stream would turn this to true.
        read.v2_flag = false;
        std::size_t index = 0;
        vt7g::deserialize(read, version_one, index);
        EXPECT_EQ(index, version_one.size());
        EXPECT_FALSE(read.v2_flag);
        EXPECT_EQ(read.sampling_rate, written.sampling_rate);
    }
}

// A refused stream must leave both the index and the record as they were, even when the failure
// comes at the very last byte. The reader therefore cannot fill the caller's record step by step.
TEST(Vt7gConfig, BadFormsAreRefusedAndTheRecordKept)
{
    const bytes good = form_of(busy_record(1));
    struct bad_form
    {
        const char* name;
        bytes data;
    };
    // Works on a copy, so each edited case has a single wrong byte in an otherwise good form.
    auto edited = [&](std::size_t at, std::uint8_t value) {
        bytes b = good;
        b[at] = value;
        return b;
    };
    // The offsets hold for a one-group form of 154 bytes. 51 and 94 are the block versions located
    // in the test above, and 153 is the last byte, where 0xAA belongs.
    const bad_form cases[] = {
        {"empty", {}},
        {"cut inside a value", bytes(good.begin(), good.begin() + 100)},
        {"cut before the closing value", bytes(good.begin(), good.end() - 1)},
        {"version 3", edited(0, 3)},
        {"group marker", edited(1, 0)},
        {"bank marker", edited(2, 2)},
        {"trigger block version 3", edited(51, 3)},
        {"engine marker", edited(52, 0)},
        {"pattern-generator block version 0", edited(94, 0)},
        {"global trigger marker", edited(143, 0)},
        {"closing value", edited(153, 0xAB)},
    };
    for (const bad_form& c : cases) {
        SCOPED_TRACE(c.name);
        vt7g::config record(1);
        // The streams carry 12500000, so 1234 surviving shows that nothing was copied.
        record.sampling_rate = 1234;
        std::size_t index = 0;
        try {
            vt7g::deserialize(record, c.data, index);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "invalid stream");
        }
        EXPECT_EQ(index, 0u);
        EXPECT_EQ(record.sampling_rate, 1234u);
        // The streams carry false here and a new record has true, which shows that the groups were
        // not touched either.
        EXPECT_TRUE(record.groups[0].oci_loaded);
    }
}

// A number is 100 plus the distance from the last entry: with three groups, entry 2 is 100, entry
// 1 is 101 and entry 0 is 102.
TEST(Vt7gConfig, GroupNumbersCountFromTheLastEntry)
{
    vt7g::config cfg(3);
    EXPECT_EQ(cfg.master_group_number(), 100u);
    EXPECT_EQ(&cfg.master_group(), &cfg.groups[2]);
    cfg.groups[2].master = false;
    cfg.groups[0].master = true;
    EXPECT_EQ(cfg.master_group_number(), 102u);
    EXPECT_EQ(&cfg.group(101), &cfg.groups[1]);
    // Three groups cover 100 to 102, so 103 and 99 are the first numbers outside on either side.
    EXPECT_THROW(cfg.group(103), std::out_of_range);
    EXPECT_THROW(cfg.group(99), std::out_of_range);
    // Leaves no master at all; the lookup throws instead of falling back to an entry.
    cfg.groups[0].master = false;
    EXPECT_THROW(cfg.master_group_number(), std::out_of_range);
}

TEST(Vt7gConfig, CaptureRulesMakeSlavesFollowTheMastersTriggerOutput)
{
    vt7g::config cfg(3);
    // The slaves must copy this polarity into ext_in_pol, checked below.
    cfg.global_trigger.trig_out_polarity = false;
    cfg.run_flag_a = 1;
    cfg.oci_builder_active = 1;
    cfg.global_trigger.engine_source = 7;
    // The rules return a new record and leave the argument alone, so cfg still holds its 7 and its
    // flags for the second call.
    const vt7g::config ruled = vt7g::apply_capture_rules(cfg);
    // Entry 2 is the master of a new record, so entries 0 and 1 are the slaves.
    for (std::size_t i = 0; i < 2; ++i) {
        const vt7g::group_trigger_t& t = ruled.groups[i].trigger;
        EXPECT_EQ(t.sequence, 3);
        EXPECT_TRUE(t.fast[0].ext_enable);
        EXPECT_FALSE(t.fast[0].ext_in_pol);
        EXPECT_EQ(t.select_fast, (std::array<bool, 2>{true, false}));
    }
    EXPECT_EQ(ruled.groups[2].trigger.sequence, 0); // the master is left alone
    EXPECT_EQ(ruled.global_trigger.engine_source, 1u);
    EXPECT_EQ(ruled.run_flag_a, 0);
    EXPECT_EQ(ruled.oci_builder_active, 0);

    // The master taking engine A from its fast input 0.
    vt7g::group_t& master = cfg.master_group();
    master.trigger.select_fast[0] = true;
    master.trigger.fast[0].ext_enable = true;
    // Has to equal the polarity of the trigger output, false in this record; otherwise the rules
    // refuse it, as the next test shows.
    master.trigger.fast[0].ext_in_pol = false;
    // The engine source follows from the master's input choice: 1 before, 0 now, whatever the
    // record held.
    EXPECT_EQ(vt7g::apply_capture_rules(cfg).global_trigger.engine_source, 0u);
}

TEST(Vt7gConfig, RecordsBreakingTheRulesAreRefusedWithCode5)
{
    vt7g::config no_master(2);
    // The last entry is the default master, so clearing it leaves the record without one.
    no_master.groups[1].master = false;
    vt7g::config wrong_polarity(1);
    wrong_polarity.groups[0].trigger.select_fast[0] = true;
    wrong_polarity.groups[0].trigger.fast[0].ext_enable = true;
    wrong_polarity.groups[0].trigger.fast[0].ext_in_pol = false;
    // Starts from the record above and sets the polarity right, so the enabled fast input 1 is
    // what remains to be refused.
    vt7g::config fast_one_used = wrong_polarity;
    fast_one_used.groups[0].trigger.fast[0].ext_in_pol = true;
    fast_one_used.groups[0].trigger.fast[1].ext_enable = true;
    for (const vt7g::config* cfg : {&no_master, &wrong_polarity, &fast_one_used}) {
        try {
            vt7g::apply_capture_rules(*cfg);
            ADD_FAILURE() << "accepted";
        } catch (const hw::exception& e) {
            EXPECT_EQ(e.code(), hw::HW_invalid_configration);
        }
    }
}

} // namespace
