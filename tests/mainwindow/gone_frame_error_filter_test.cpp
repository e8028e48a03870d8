// The X11 errors kept out of the log: BadWindow of TranslateCoords about a
// window that is not the application's (a frame the window manager has just
// destroyed), and nothing else.

#include "main/gone_frame_error_filter.h"

#include <QByteArray>
#include <QWidget>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>

namespace {

// An event as the X11 platform hands it to the filters: 32 bytes, an error
// when the first is 0 (then the code, the sequence, the resource and the
// minor and major opcode).
std::array<std::uint8_t, 32> x_event(std::uint8_t type, std::uint8_t code, std::uint32_t resource,
                                     std::uint8_t major)
{
    std::array<std::uint8_t, 32> bytes{};
    bytes[0] = type;
    bytes[1] = code;
    bytes[2] = 0x12;
    std::memcpy(&bytes[4], &resource, sizeof resource);
    bytes[10] = major;
    return bytes;
}

} // namespace

TEST(GoneFrameErrorFilter, KeepsOutOnlyTranslateErrorsAboutWindowsNotTheApplications)
{
    QWidget own;
    own.show();
    const auto own_id = static_cast<std::uint32_t>(own.winId());
    const std::uint32_t frame = own_id + 0x100000;
    constexpr std::uint8_t error = 0;
    constexpr std::uint8_t bad_window = GoneFrameErrorFilter::bad_window;
    constexpr std::uint8_t bad_match = 8;
    constexpr std::uint8_t translate = GoneFrameErrorFilter::translate_coordinates;
    constexpr std::uint8_t query_tree = 15;
    constexpr std::uint8_t expose = 12;
    const struct
    {
        const char* what;
        QByteArray type;
        std::array<std::uint8_t, 32> event;
        bool kept_out;
    } cases[] = {
        {"a gone frame", "xcb_generic_event_t", x_event(error, bad_window, frame, translate), true},
        {"an own window", "xcb_generic_event_t", x_event(error, bad_window, own_id, translate), false},
        {"another request", "xcb_generic_event_t", x_event(error, bad_window, frame, query_tree), false},
        {"another error", "xcb_generic_event_t", x_event(error, bad_match, frame, translate), false},
        {"no error", "xcb_generic_event_t", x_event(expose, bad_window, frame, translate), false},
        {"another platform", "windows_generic_MSG", x_event(error, bad_window, frame, translate), false},
    };
    GoneFrameErrorFilter filter;
    for (auto c : cases) {
        long result = 0;
        EXPECT_EQ(filter.nativeEventFilter(c.type, c.event.data(), &result), c.kept_out) << c.what;
    }
}
