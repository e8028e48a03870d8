#pragma once

// Invariant checks that stay on in every build type. A failed check prints
// the expression with its source file and line, then stops the program.
// Only for preconditions the caller guarantees: data that comes from a file,
// a device or the network gets an exception instead.

namespace vel {
[[noreturn]] void assertion_failed(const char* expression, const char* file, int line) noexcept;
}

#define VEL_ASSERT(expr) \
    ((expr) ? static_cast<void>(0) : ::vel::assertion_failed(#expr, __FILE__, __LINE__))
