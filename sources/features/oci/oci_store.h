#pragma once

#include "features/oci/oci_caps.h"
#include "features/oci/oci_mode.h"
#include "features/oci/oci_word.h"
#include "features/trs/manager.h"
#include "vel_cpp/utils/vel_semaphore.h"

#include <cstdint>
#include <vector>

namespace oci {

// The pattern-generator program of one device: the words a script adds
// (steps mode) or the signals the user draws into the store's own
// transitions (drawn mode), which become words when the chunk is built.
// Used from the pattern-generator script's thread only; the transitions'
// watcher notifies data_ready() when the drawing changes.
class store
{
public:
    explicit store(const caps& capabilities);
    store(const store&) = delete;
    store& operator=(const store&) = delete;

    const caps& capabilities() const { return *caps_; }
    // The program built so far; a script's runner ends its loops into it.
    std::vector<word>& words() { return words_; }
    const std::vector<word>& words() const { return words_; }
    trs::manager& transitions() { return transitions_; }
    const trs::manager& transitions() const { return transitions_; }
    std::vector<trs::channel_store_t> get_channel_stores() { return transitions_.get_channel_stores(); }
    vel::semaphore& data_ready() { return data_ready_; }

    // Empties the drawn signals and the words.
    void clear();

    std::uint32_t get_max_chunk_size() const { return caps_->max_chunk_size; }
    // The words a chunk still has room for: in drawn mode beside the program
    // the drawing builds into (built for counting only, never kept), in steps
    // mode beside the words added so far; 0 when the program is already too
    // big.
    std::uint32_t get_remaining_words(mode_t m);

    void set_repeat_count(std::uint32_t count) { repeat_count_ = count; }
    std::uint32_t repeat_count() const { return repeat_count_; }

    static void push_word(const word& w, std::vector<word>& words) { words.push_back(w); }
    // Appends puthold words holding levels for hold samples: as given when
    // scaled, else split into units of 2^hold bits samples (at most
    // 2^hold bits - 1 units a word) and a plain rest. A hold of 0 or less is
    // refused with std::invalid_argument.
    void add_hold(const levels_t& levels, std::int64_t hold, bool scaled, std::vector<word>& words) const;
    void add_step(const levels_t& levels, std::int64_t hold, bool scaled);

    // The drawn signals as puthold words, each transition of any channel
    // starting a word, closed by an end word.
    std::vector<word> build_chunk_legacy();
    // The words added so far, or else the drawn program played repeat_count
    // times (0: without end); the latter stay in the store until it is
    // cleared.
    std::vector<word> build_chunk();

private:
    std::vector<word> build_drawn_program();
    void split_hold(word held, std::int64_t hold, std::vector<word>& words) const;

    const caps* caps_;
    vel::semaphore data_ready_{1, 0};
    trs::manager transitions_;
    std::vector<word> words_;
    std::uint32_t repeat_count_ = 1;
};

} // namespace oci
