#pragma once

#include "hw/zelvaro_capture/zelvaro_capture.h"

#include <cstdint>
#include <functional>

namespace hw {

// What a family's buffer parser calls for every record it parses. The sink
// must outlive the callback.

// PE6 and RM5: one stream, group 0.
template <typename R>
std::function<void(R&)> record_callback(zelvaro_capture<R>& sink)
{
    return [&sink](R& record) { sink.append(record, 0); };
}

// VT7G: one parser per group, each handing over the records of its group.
template <typename R>
std::function<void(R&, std::uint8_t)> group_record_callback(zelvaro_capture<R>& sink)
{
    return [&sink](R& record, std::uint8_t group) { sink.append(record, group); };
}

} // namespace hw
