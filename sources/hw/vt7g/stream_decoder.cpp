/*
 * Provides the one instantiation that the header's extern template declaration refers to.
 */
#include "hw/vt7g/stream_decoder.h"

namespace vt7g {

template class basic_stream_decoder<record_sink>;

} // namespace vt7g
