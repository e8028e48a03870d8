#include "features/oci/oci_loop.h"

#include "features/oci/oci_store.h"
#include "vel_cpp/utils/vel_assert.h"

#include <stdexcept>
#include <string>

namespace oci {

namespace {

// Index of the last word that starts a loop, -1 without one.
std::int64_t last_marker_index(const std::vector<word>& words)
{
    for (std::size_t i = words.size(); i > 0; --i) {
        if (words[i - 1].loop_level != no_loop) {
            return static_cast<std::int64_t>(i - 1);
        }
    }
    return -1;
}

void append(std::vector<word>& destination, const std::vector<word>& words)
{
    destination.insert(destination.end(), words.begin(), words.end());
}

// The device starts a loop only on a word that follows a hold, and only
// margin words after the previous loop start. Scripts can ask for other
// layouts, so they are refused rather than asserted.
void check_loop_start(const std::vector<word>& words, std::uint64_t margin)
{
    const std::int64_t gap = static_cast<std::int64_t>(words.size()) - last_marker_index(words) - 1;
    if (words.empty() || gap < static_cast<std::int64_t>(margin)) {
        throw std::invalid_argument("a loop starts " + std::to_string(gap) +
                                    " words after the previous loop start; the device needs at least " +
                                    std::to_string(margin));
    }
    switch (words.back().cmd) {
    case command::puthold:
        return;
    case command::pause:
        throw std::invalid_argument(
            "a repeated loop cannot start right after a pause: add a step between them");
    case command::loop_end:
        // Only a loop without end closes without plain copies after it.
        throw std::invalid_argument(
            "a repeating loop cannot end with a loop without end: add a step after the inner loop");
    case command::end:
        break;
    }
    throw std::invalid_argument("a loop cannot start after the end of the program");
}

} // namespace

loop::loop(const store& program, std::uint8_t level, std::uint64_t position, std::int64_t repetitions)
    : store_(&program), level_(level), position_(position), repetitions_(repetitions),
      endless_(repetitions == 0)
{
    if (repetitions < 0) {
        throw std::invalid_argument("a loop cannot play a negative number of times");
    }
}

std::uint64_t loop::count_words() const
{
    const std::uint64_t body_size = body_.size();
    if (body_size == 0) {
        return 0;
    }
    const std::uint64_t margin = store_->capabilities().loop_margin;
    std::int64_t n = repetitions_;
    std::uint64_t estimate = 0;

    for (std::uint64_t position = position_; position < margin && (n > 0 || endless_);
         position += body_size) {
        estimate += 2 * body_size;
        if (!endless_) {
            --n;
        }
    }
    for (std::uint64_t tail = 0; tail < margin && (n > 0 || endless_); tail += body_size) {
        estimate += body_size;
        if (!endless_) {
            --n;
        }
    }
    std::uint64_t size = body_size;
    while ((n > 1 || endless_) && size < margin) {
        size *= 2;
        if (n % 2 == 1) {
            estimate += body_size;
        }
        if (!endless_) {
            n /= 2;
        }
    }
    return estimate + size + 1;
}

std::uint64_t loop::end(loop& finished, std::vector<word>& destination)
{
    if (finished.body_.empty()) {
        if (finished.endless_) {
            throw std::invalid_argument("a loop without end needs at least one step");
        }
        return finished.position_;
    }
    // A refused loop leaves the destination as it was.
    const std::size_t kept = destination.size();
    try {
        return finished.fold_into(destination);
    } catch (...) {
        destination.resize(kept);
        throw;
    }
}

std::uint64_t loop::fold_into(std::vector<word>& destination)
{
    const bool endless = endless_;
    const std::uint64_t margin = store_->capabilities().loop_margin;
    std::vector<word> body = body_;
    std::int64_t n = repetitions_;
    std::uint64_t position = position_;

    // Head: plain copies until the parent has the margin since its last
    // loop start.
    while (position < margin && (n > 0 || endless)) {
        append(destination, body);
        if (!endless) {
            VEL_ASSERT(n > 0);
            --n;
        }
        position += body.size();
    }

    // Tail: plain copies after the loop, so that what follows keeps the
    // margin too.
    std::vector<word> tail;
    if (!endless && margin != 0 && n != 0) {
        while (tail.size() < margin && n > 0) {
            append(tail, body);
            --n;
        }
    }

    // Core: a body shorter than the margin is doubled, an odd play going out
    // as a plain copy.
    while ((n >= 2 || endless) && body.size() < margin) {
        if (n % 2 == 1) {
            append(destination, body);
            --n;
            position += body.size();
        }
        const std::vector<word> copy = body;
        append(body, copy);
        n /= 2;
    }

    if (n > 0 || endless) {
        if (n > 1 || endless) {
            check_loop_start(destination, margin);
            body.front().loop_level = level_;
            marked_ = true;
            append(destination, body);
            position = 0;
        } else {
            append(destination, body);
            position += body.size();
        }
    }
    if (marked_) {
        destination.push_back(control_word(command::loop_end, endless ? 0 : static_cast<std::uint64_t>(n)));
    }
    append(destination, tail);
    position += tail.size();
    return position;
}

} // namespace oci
