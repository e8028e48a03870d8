#pragma once

#include "features/oci/oci_word.h"

#include <cstdint>
#include <vector>

namespace oci {

class store;

// An open loop of a program: its body is built like any word list, and end()
// folds it into the parent's words. Plays that fit are unrolled so that loop
// starts keep the capabilities' loop margin apart; the rest becomes one
// marked block with a loop-end word.
class loop
{
public:
    // position: the parent's words since its last loop start. repetitions 0
    // plays without end; a negative count is refused with
    // std::invalid_argument.
    loop(const store& program, std::uint8_t level, std::uint64_t position, std::int64_t repetitions);

    std::vector<word>& body() { return body_; }
    const std::vector<word>& body() const { return body_; }
    std::uint8_t level() const { return level_; }
    bool endless() const { return endless_; }
    bool marked() const { return marked_; }

    // An upper estimate of the words end() would append now.
    std::uint64_t count_words() const;

    // Appends the loop to destination; answers the parent's words since its
    // last loop start after it. An endless loop without words would never
    // end and is refused with std::invalid_argument; a counted loop without
    // words appends nothing. A loop start the device cannot take (right
    // after a pause, or too close to the previous loop start) is refused
    // with std::invalid_argument too, and destination keeps what it held.
    static std::uint64_t end(loop& finished, std::vector<word>& destination);

private:
    std::uint64_t fold_into(std::vector<word>& destination);

    std::vector<word> body_;
    const store* store_;
    std::uint8_t level_;
    std::uint64_t position_;
    std::int64_t repetitions_;
    bool endless_;
    bool marked_ = false;
};

} // namespace oci
