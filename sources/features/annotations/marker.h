#pragma once

#include <QDataStream>

#include <cstdint>
#include <string>

namespace annotations {

enum marker_type : std::uint32_t {
    marker_ordinary = 0,
    marker_trigger = 1,
    marker_log_view = 2,
};

// A named sample position on the capture.
struct marker
{
    qint64 id = 0;
    qint64 sample = 0;
    std::string name;
    std::uint32_t type = marker_ordinary;
    bool modified = false; // set by a move that changed the sample; not stored
    // Set by the marker list: no other marker of the list, before or after,
    // has it, so that it names this marker with its name. Not stored.
    std::uint64_t name_stamp = 0;
};

// One element of a stored marker vector: version 3, id, sample, name and the
// low byte of the type. A reader meeting another version throws
// std::runtime_error "unknown stream".
QDataStream& operator<<(QDataStream& stream, const marker& record);
QDataStream& operator>>(QDataStream& stream, marker& record);

} // namespace annotations
