#include "main/gone_frame_error_filter.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QWindow>

#include <cstdint>
#include <cstring>

namespace {

// The head of an X11 error as the platform hands it over (the protocol's
// error packet, as libxcb keeps it): 0, the error code, the sequence number,
// the resource the error is about, the minor and the major opcode.
struct x_error_head
{
    std::uint8_t response_type;
    std::uint8_t error_code;
    std::uint16_t sequence;
    std::uint32_t resource_id;
    std::uint16_t minor_code;
    std::uint8_t major_code;
};

bool isOwnWindow(std::uint32_t id)
{
    const auto windows = QGuiApplication::allWindows();
    for (const QWindow* window : windows) {
        if (window->handle() != nullptr && window->winId() == id)
            return true;
    }
    return false;
}

} // namespace

bool GoneFrameErrorFilter::nativeEventFilter(const QByteArray& eventType, void* message, long* /*result*/)
{
    if (message == nullptr || eventType != "xcb_generic_event_t")
        return false;
    x_error_head error;
    std::memcpy(&error, message, sizeof error);
    return error.response_type == 0 && error.error_code == bad_window &&
           error.major_code == translate_coordinates && !isOwnWindow(error.resource_id);
}
