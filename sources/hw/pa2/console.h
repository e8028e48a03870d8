#pragma once

#include <functional>
#include <string>

namespace pa2 {

// Where the PA2 code writes its diagnostic texts. The program writes them to
// standard output; tests hand in their own recorder.
using print_fn = std::function<void(const std::string&)>;

// Writes the text to standard output as it stands and flushes it.
print_fn standard_output();

// printf-style formatting of one diagnostic text.
std::string formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace pa2
