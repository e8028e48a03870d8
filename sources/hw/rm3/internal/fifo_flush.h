#pragma once

#include <cstdint>

namespace d2xx {
class device;
}

namespace rm3 {

// Sleeps for the milliseconds of a timing-profile pause (none for 0).
void pause_ms(std::int64_t milliseconds);

// Empties the FIFO before a new exchange: 100 zero bytes, a settling pause,
// then purges and 0xF3 bytes while anything is queued, for at most the
// profile's flush limit; a device that still sends then is left to the
// next step.
void flush_fifo(d2xx::device& link);

} // namespace rm3
