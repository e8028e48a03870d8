/*
 * Lets a script's signal-building function write logic levels straight into a transitions store,
 * so that a test can decode the result. run() executes the function, which calls the public slots
 * back from the script; each accepted segment is appended after the previous one on its channel.
 * Per-channel vectors carry the position and last level from call to call, and run() finally
 * extends the channels to the full length.
 */
#pragma once

#include "common/wait_until.h"
#include "features/scripting/base.h"
#include "features/trs/manager.h"

#include <algorithm>
#include <vector>

namespace decoder_test {

// Stands in for the signal-builder runner: the builder slots the built-in
// scripts use, writing segments into the channels of a transitions store.
class fake_builder : public script::base
{
    Q_OBJECT

public:
    fake_builder(const QString& file_name, script::console::append_callback cb, trs::manager* transitions,
                 qint64 samples_count, double sampling_period_s)
        : base(script::kind::builder, file_name, std::move(cb), QStringLiteral("Demo"), transitions, nullptr),
          max_samples(samples_count), period_s(sampling_period_s), levels(transitions->channels_count(), 3),
          written(transitions->channels_count(), 0), touched(transitions->channels_count(), false)
    {}

    // Runs a function of a program text, then ends every channel at the
    // samples count as the runner does.
    bool run(const QString& program, const QString& function)
    {
        engine.run(false, program, function, vel::timeout{test_wait::generous_ms, false});
        for (std::uint64_t ch = 0; ch < trs->channels_count(); ++ch) {
            trs::store* store = trs->get_channel_store(ch).transitions;
            store->set_rescaled(touched[ch]);
            // Done even after a failed script run. A channel that got no segment still holds the
            // marker 3 and is ended at level 0.
            store->set_end(max_samples, levels[ch] == 3 ? 0 : levels[ch]);
        }
        return engine.last_run_ok();
    }

public slots:
    bool builder_add_samples(qlonglong channel, int level, qlonglong count)
    {
        if (level < 0 || level > 1) {
            throw_script_error(QStringLiteral("Invalid logic level"));
            return false;
        }
        if (channel < 0 || channel >= static_cast<qlonglong>(trs->channels_count())) {
            // Passes the channels count, the first number out of range, so that a negative channel
            // is not cast to a huge unsigned one.
            check_channel(static_cast<std::uint64_t>(trs->channels_count()));
            return false;
        }
        if (count < 1) {
            throw_script_error(QStringLiteral("Invalid samples count"));
            return false;
        }
        const auto ch = static_cast<std::size_t>(channel);
        // Cuts the segment at the capture's end: with 12000 samples in total and 11990 written, a
        // count of 50 becomes 10.
        count = std::min(count, max_samples - written[ch]);
        trs::store* store = trs->get_channel_store(ch).transitions;
        if (!touched[ch]) {
            touched[ch] = true;
            store->clear();
        }
        // Segments of equal level merge: 5 and then 3 samples at level 1 give one edge at sample 0
        // and an end at 8.
        if (levels[ch] != level)
            store->add(static_cast<std::uint64_t>(written[ch]), level);
        written[ch] += count;
        store->set_end(written[ch], static_cast<std::uint8_t>(level));
        levels[ch] = static_cast<std::uint8_t>(level);
        return true;
    }

    qlonglong builder_get_samples_acc(qlonglong channel)
    {
        return written.at(static_cast<std::size_t>(channel));
    }
    qlonglong builder_get_sample_rate() { return static_cast<qlonglong>(1.0 / period_s); }
    qlonglong builder_get_maximum_samples_count() { return max_samples; }

private:
    qint64 max_samples;
    double period_s;
    // Last level of each channel; 3 equals neither 0 nor 1, so the first segment always adds an
    // edge.
    std::vector<std::uint8_t> levels;
    std::vector<qint64> written;
    std::vector<bool> touched;
};

} // namespace decoder_test
