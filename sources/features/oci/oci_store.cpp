/*
 * Turns steps or drawn signals into the word list of one program. Steps go straight into the
 * stored words. A drawing is first read as one word per transition, then stretched to the next
 * transition, wrapped in a root loop for the repeat count and closed by an end word. Stored words
 * take precedence over the drawing, so clear() has to come between two programs.
 */
#include "features/oci/oci_store.h"

#include "features/oci/oci_loop.h"
#include "vel_cpp/utils/vel_assert.h"

#include <QDebug>

#include <algorithm>
#include <stdexcept>

namespace oci {

// Only the address of the capabilities is kept, so they must outlive the store. data_ready_ is
// declared before transitions_, which receives its address.
store::store(const caps& capabilities)
    : caps_(&capabilities), transitions_(capabilities.channels, &data_ready_)
{}

// The repeat count survives a clear.
void store::clear()
{
    transitions_.clear(trs::manager::all_channels);
    words_.clear();
}

std::uint32_t store::get_remaining_words(mode_t m)
{
    VEL_ASSERT(m != mode_t::unknown);
    // Counting must not keep the drawn program: the user may still redraw
    // before the chunk is started.
    const std::size_t used = m == mode_t::drawn ? build_drawn_program().size() : words_.size();
    const std::uint32_t maximum = caps_->max_chunk_size;
    // Compared before subtracting, as the unsigned difference would wrap for a program above the
    // maximum.
    return used >= maximum ? 0 : static_cast<std::uint32_t>(maximum - used);
}

void store::add_hold(const levels_t& levels, std::int64_t hold, bool scaled, std::vector<word>& words) const
{
    if (hold <= 0) {
        throw std::invalid_argument("a pattern step must hold for at least one sample");
    }
    word held;
    held.levels = levels;
    if (scaled) {
        held.hold = hold;
        held.scaled = 1;
        words.push_back(held);
        return;
    }
    split_hold(held, hold, words);
}

void store::add_step(const levels_t& levels, std::int64_t hold, bool scaled)
{
    add_hold(levels, hold, scaled, words_);
}

// With 9 hold bits a unit is 512 samples: a hold of 1300 becomes a scaled word of 2 units and a
// plain word of 276. A hold of 300000 needs three words: 511 units, 74 units and a plain 480. An
// exact multiple of the unit leaves no plain word.
void store::split_hold(word held, std::int64_t hold, std::vector<word>& words) const
{
    const std::int64_t unit = std::int64_t{1} << caps_->hold_bits;
    std::int64_t remaining = hold;
    while (remaining > 0) {
        if (remaining < unit) {
            held.hold = remaining;
            held.scaled = 0;
            words.push_back(held);
            return;
        }
        const std::int64_t units = std::min(remaining / unit, unit - 1);
        held.hold = units;
        held.scaled = 1;
        words.push_back(held);
        remaining -= units * unit;
    }
}

std::vector<word> store::build_chunk_legacy()
{
    qDebug() << "building OCI chunk";
    std::vector<word> words;
    // The last word holds its levels until the next transition, split into
    // words that repeat those levels.
    const auto hold_last_word = [&](std::int64_t hold) {
        // Samples ahead of the first transition get no word, since there is none to stretch yet.
        if (hold <= 0 || words.empty()) {
            return;
        }
        const word held = words.back();
        words.pop_back();
        const std::size_t first = words.size();
        qDebug() << "hold_remaining(0): " << hold;
        qDebug() << "hold bits" << caps_->hold_bits.load();
        split_hold(held, hold, words);
        for (std::size_t i = first; i < words.size(); ++i) {
            qDebug() << "OCI HOLD: " << words[i].hold << "scaled" << words[i].scaled;
        }
        qDebug() << "hold_remaining(1): " << 0;
    };

    trs::bus_iterator bus = transitions_.get_bus_iterator({});
    bus.reset();
    std::int64_t previous_sample = 0;
    while (bus.has_next()) {
        const trs::bus_tr value = bus.next();
        hold_last_word(value.sample - previous_sample);
        word step;
        step.levels = levels_of(value.value);
        words.push_back(step);
        previous_sample = value.sample;
    }
    // The last transition has no successor, so the sample count of the drawing ends its hold.
    hold_last_word(transitions_.get_max_samples_count() - previous_sample);
    words.push_back(control_word(command::end));
    return words;
}

std::vector<word> store::build_drawn_program()
{
    const std::vector<word> drawn = build_chunk_legacy();
    // The root loop has level 0 and no words before it. For one drawn word, 100 plays and a margin
    // of 3, it gives 3 plain copies, 2 more from an odd play, a marked block of 4 words played 23
    // times, its loop-end word and 3 copies after it.
    loop root(*this, 0, 0, repeat_count_);
    for (const word& w : drawn) {
        // A word that ends where the drawing ends plays for no time.
        if (w.cmd == command::puthold && w.hold > 0) {
            // Plain words are already shorter than one unit here, so each comes out as a single
            // word again.
            add_hold(w.levels, w.hold, w.scaled != 0, root.body());
        }
    }
    std::vector<word> program;
    // Nothing drawn plays nothing, even when repeated without end.
    if (!root.body().empty()) {
        loop::end(root, program);
    }
    program.push_back(control_word(command::end));
    return program;
}

std::vector<word> store::build_chunk()
{
    // The result is never empty, as even an empty drawing gives an end word, so later calls return
    // the same program. If building throws, words_ stays empty.
    if (words_.empty()) {
        words_ = build_drawn_program();
    }
    return words_;
}

} // namespace oci
