/*
 * Reports a failed check on stderr and aborts.
 */
#include "vel_cpp/utils/vel_assert.h"

#include <cstdio>
#include <cstdlib>

namespace vel {

void assertion_failed(const char* expression, const char* file, int line) noexcept
{
    std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", expression, file, line);
    // Flushed explicitly, since abort() need not flush open streams.
    std::fflush(stderr);
    std::abort();
}

} // namespace vel
