#pragma once

// A capture parser fed an arbitrary device stream, once whole and once in
// chunks (byte 0 of the input seeds their sizes, the rest is the stream): both
// must give the same records and stop at the same broken record.

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_chunks.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <tuple>
#include <vector>

namespace zelvaro_fuzz {

struct parsed
{
    std::vector<std::tuple<std::uint64_t, std::uint64_t, std::uint8_t>> records;
    bool stopped = false;

    template <typename Record>
    void add(const Record& r)
    {
        records.emplace_back(r.word, r.delay, r.is_trigger);
    }
};

// make_parser(parsed&) gives a parser; feed(parser, bytes) hands it one
// buffer and throws std::exception where the stream breaks.
template <typename MakeParser, typename Feed>
int compare_whole_and_chunks(const std::uint8_t* data, std::size_t size, MakeParser make_parser, Feed feed)
{
    if (size < 1)
        return 0;
    const std::vector<std::uint8_t> stream(data + 1, data + size);

    parsed whole;
    {
        auto parser = make_parser(whole);
        try {
            feed(parser, stream);
        } catch (const std::exception&) {
            whole.stopped = true;
        }
    }
    parsed cut;
    {
        auto parser = make_parser(cut);
        for (const std::vector<std::uint8_t>& chunk : chunks(data + 1, size - 1, data[0], 64)) {
            try {
                feed(parser, chunk);
            } catch (const std::exception&) {
                cut.stopped = true;
                break;
            }
        }
    }
    ZELVARO_FUZZ_CHECK(whole.stopped == cut.stopped);
    ZELVARO_FUZZ_CHECK(whole.records == cut.records);
    return 0;
}

} // namespace zelvaro_fuzz
