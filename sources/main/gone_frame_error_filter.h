#pragma once

#include <QAbstractNativeEventFilter>

// Keeps one X11 error of Qt's own out of the log. When a modal dialog
// closes, Qt's X11 platform looks for the window under the pointer to give
// it the pointer back: it maps the pointer's place from the root window down
// through the window manager's frames, one request per level. The frame of
// the dialog just closed is still there for the first request and destroyed
// by the window manager before the next one, which fails with BadWindow
// (TranslateCoords). Qt treats the missing answer as "no window there"; the
// error itself would only reach the log. Errors about the application's own
// windows, and every other error, go on as before.
class GoneFrameErrorFilter : public QAbstractNativeEventFilter
{
public:
    bool nativeEventFilter(const QByteArray& eventType, void* message, long* result) override;

    // The X11 error codes it keeps out of the log.
    static constexpr unsigned char bad_window = 3;
    static constexpr unsigned char translate_coordinates = 40;
};
