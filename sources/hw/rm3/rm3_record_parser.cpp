/*
 * Works out capture progress as a percentage; a capture wanting no post-trigger samples reads 100,
 * avoiding division by zero.
 */
#include "hw/rm3/rm3_record_parser.h"

#include <algorithm>

namespace rm3 {

std::uint8_t record_parser::percent() const
{
    if (post_trig_samples_ == 0)
        return 100;
    const double percent = static_cast<double>(count_) * 100.0 / static_cast<double>(post_trig_samples_);
    return static_cast<std::uint8_t>(std::min(percent, 100.0));
}

} // namespace rm3
