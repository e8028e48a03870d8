// The slots with which a decoder script reads the captured transitions.

#include "features/scripting/decoder/decoder.h"

#include "features/scripting/decoder/fast_api.h"
#include "features/trs/manager.h"

#include <QScriptContext>

namespace script {

namespace {} // namespace

// Checks a channel number before a slot touches the per-channel iterators, read-aheads or
// samplers. On false the caller must return at once with a default value: range_error raises a
// script exception but does not leave the C++ function.
bool decoder::valid_channel(qint64 channel)
{
    // The cursors and samplers read the workspace's store.
    if (!in_workspace())
        return false;
    // The test is made on the signed number because callers cast it to size_t afterwards: -1 would
    // turn into a huge index.
    if (channel >= 0 && channel < channel_count)
        return true;
    range_error(QStringLiteral("Invalid channel number"));
    return false;
}

// Finds where an error has to be thrown: the context of a running native call first, else the
// current context of the engine that is calling. It is null when neither exists, and the two error
// functions below then write to the console.
QScriptContext* decoder::calling_context()
{
    if (QScriptContext* native = native_call_context())
        return native;
    if (script::engine* caller = script::engine::calling())
        return caller->qt_engine().currentContext();
    return nullptr;
}

// throwError only marks the exception in the script engine, so the C++ code after this call still
// runs and each caller has to return by itself.
void decoder::script_error(const QString& text)
{
    if (QScriptContext* target = calling_context())
        target->throwError(text);
    else
        console.error(text, -1);
}

void decoder::range_error(const QString& text)
{
    if (QScriptContext* target = calling_context())
        target->throwError(QScriptContext::RangeError, text);
    else
        console.error(text, -1);
}

// Gives 0 when no store is in reach. As a double, the count is exact up to 2^53.
double decoder::get_available_samples()
{
    return api_call([&]() -> double {
        const trs::manager* store = store_in_reach();
        return store == nullptr ? 0.0 : static_cast<double>(store->get_available_samples());
    });
}

void decoder::trs_reset(qlonglong channel_index)
{
    api_call([&] {
        if (!valid_channel(channel_index))
            return;
        const auto channel = static_cast<std::size_t>(channel_index);
        // The iterator is placed afresh on the next line, so what was read ahead from the old
        // position is dropped rather than settled.
        reads_ahead[channel].forget();
        iterators[channel].reset(0, full_resolution, 0);
    });
}

// Resets the channel's iterator to the target and steps back, which gives the transition in force
// there. With transitions at 10 and 20, a target of 15 gives 10 and a target of 20 gives 20. It
// also moves the position from which trs_get_next and trs_get_previous go on.
trs::tr decoder::trs_get_before(qlonglong channel_index, qlonglong target_sample)
{
    return api_call([&]() -> trs::tr {
        if (!valid_channel(channel_index))
            return {};
        const auto channel = static_cast<std::size_t>(channel_index);
        reads_ahead[channel].forget();
        trs::iterator& cursor = iterators[channel];
        cursor.reset(target_sample, full_resolution, 0);
        return cursor.previous();
    });
}

trs::tr decoder::trs_get_next(qlonglong channel_index)
{
    return api_call([&]() -> trs::tr {
        if (!valid_channel(channel_index))
            return {};
        const auto channel = static_cast<std::size_t>(channel_index);
        return reads_ahead[channel].next(iterators[channel]);
    });
}

trs::tr decoder::trs_get_previous(qlonglong channel_index)
{
    return api_call([&]() -> trs::tr {
        if (!valid_channel(channel_index))
            return {};
        const auto channel = static_cast<std::size_t>(channel_index);
        // trs_get_next reads through the read-ahead, so the iterator has to be settled with it
        // before it is stepped directly.
        reads_ahead[channel].settle(iterators[channel]);
        return iterators[channel].previous();
    });
}

bool decoder::trs_is_not_last(qlonglong channel_index)
{
    return api_call([&]() -> bool {
        if (!valid_channel(channel_index))
            return false;
        const auto channel = static_cast<std::size_t>(channel_index);
        // A transition already read ahead answers the question without asking the iterator.
        // Otherwise the iterator is settled first, so that has_next speaks for the script's
        // position.
        if (reads_ahead[channel].has_following())
            return true;
        reads_ahead[channel].settle(iterators[channel]);
        return iterators[channel].has_next();
    });
}

void decoder::bit_sampler_init(qlonglong channel_index, qlonglong start_sample_index,
                               qlonglong samples_increment)
{
    api_call([&] {
        if (!valid_channel(channel_index))
            return;
        if (samples_increment < 1) {
            script_error(QStringLiteral("invalid bitsampler increment"));
            return;
        }
        bit_samplers[static_cast<std::size_t>(channel_index)].init(start_sample_index, samples_increment);
    });
}

int decoder::bit_sampler_next(qlonglong channel_index)
{
    return api_call([&]() -> int {
        if (!valid_channel(channel_index))
            return 0;
        // Only the lowest bit is the level, so the script gets 0 or 1. An invalid channel gives 0
        // too.
        return bit_samplers[static_cast<std::size_t>(channel_index)].next() & 1;
    });
}

decoder_helper::result decoder::bit_sampler_get_word(qlonglong channel_index, qlonglong start_sample_index,
                                                     qlonglong bit_sampler_increments, bool msb_first,
                                                     int bits_per_word)
{
    return api_call([&]() -> decoder_helper::result {
        Q_UNUSED(start_sample_index)
        Q_UNUSED(msb_first)
        script_error(QStringLiteral("bit_sampler_get_word is not implemented yet."));
        if (!valid_channel(channel_index))
            return {};
        if (bits_per_word < 1 || bits_per_word > 64) {
            script_error(QStringLiteral("invalid number of bits per word"));
            return {};
        }
        if (bit_sampler_increments < 1)
            script_error(QStringLiteral("invalid bitsampler increment"));
        return {};
    });
}

// Checks the arguments that the helper takes on trust, then hands them over as one request. The
// first check that fails ends the call with an empty result.
decoder_helper::result decoder::sync_decode(qlonglong clock_channel, const QVector<int>& data_channels,
                                            qlonglong clock_start_sample, int clock_polarity, bool msb_first,
                                            int bits_per_word, bool bits_interleaving, int clk_skip,
                                            qlonglong word_end_sample)
{
    return api_call([&]() -> decoder_helper::result {
        if (!valid_channel(clock_channel))
            return {};
        for (const int channel : data_channels) {
            if (!valid_channel(channel))
                return {};
        }
        if (data_channels.size() > max_data_channels) {
            script_error(QStringLiteral("too many data channels (at most ") +
                         QString::number(max_data_channels) + QLatin1Char(')'));
            return {};
        }
        // The helper shifts the finished words right by 64 - bits_per_word. With 0 bits that would
        // be a shift by 64, which C++ leaves undefined.
        if (bits_per_word < 1 || bits_per_word > 64) {
            script_error(QStringLiteral("invalid number of bits per word"));
            return {};
        }
        // This has to come before the interleaving check, which divides by the number of channels.
        if (data_channels.isEmpty()) {
            script_error(QStringLiteral("invalid data channels array"));
            return {};
        }
        // Interleaved, each clock edge places one bit per data channel, and the helper compares
        // with the word length only after a whole edge. 8 bits on 4 channels end exactly after 2
        // edges; on 3 channels the third edge would place a ninth bit.
        if (bits_interleaving && bits_per_word % data_channels.size() != 0) {
            script_error(QStringLiteral("bits_per_word must be divisble by the number of data channels"));
            return {};
        }
        decoder_helper::word_request request;
        request.clock_channel = static_cast<std::uint64_t>(clock_channel);
        request.data_channels = data_channels;
        request.clock_start_sample = clock_start_sample;
        request.clock_polarity = clock_polarity;
        // For the sampled bits 1, 0, 1, 1 on one channel with 4 bits per word, most significant
        // first gives 11 unsigned and -5 signed; the other order gives 13 and -3.
        request.msb_first = msb_first;
        request.bits_per_word = bits_per_word;
        request.bits_interleaving = bits_interleaving;
        // Counts only edges that match the polarity and are not before the start; zero or less
        // skips none.
        request.clk_skip = clk_skip;
        // The bound is exclusive: an edge exactly on this sample is no longer sampled.
        request.word_end_sample = word_end_sample;
        // The helper reads with cursors of its own, so the positions of trs_get_next and
        // trs_get_previous stay where the script left them.
        return word_decoder.sync_decode(request);
    });
}

decoder_helper::result decoder::get_parallel_word(qlonglong clock_channel, const QVector<int>& data_channels,
                                                  qlonglong clock_start_sample, int clock_polarity)
{
    return api_call([&]() -> decoder_helper::result {
        Q_UNUSED(data_channels)
        Q_UNUSED(clock_start_sample)
        Q_UNUSED(clock_polarity)
        if (!valid_channel(clock_channel))
            return {};
        script_error(QStringLiteral("get_parallel_word is not implemented yet."));
        return {};
    });
}

} // namespace script
