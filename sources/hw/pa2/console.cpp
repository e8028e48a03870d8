/*
 * Formats the PA2's diagnostic texts and supplies the default function that prints them.
 */
#include "hw/pa2/console.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace pa2 {

print_fn standard_output()
{
    return [](const std::string& text) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    };
}

std::string formatted(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    // Measuring uses up an argument list, so it works on a copy and the second pass still has the
    // original.
    va_list counting;
    va_copy(counting, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, counting);
    va_end(counting);
    std::string text;
    // A format error (negative length) gives an empty string.
    if (length > 0) {
        std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, arguments);
        text.assign(buffer.data(), static_cast<std::size_t>(length));
    }
    va_end(arguments);
    return text;
}

} // namespace pa2
