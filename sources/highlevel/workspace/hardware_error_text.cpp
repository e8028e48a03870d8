/*
 * Turns the hardware layers' exceptions into the text the user reads. A few known cases get a
 * fixed sentence; the rest go through coded_text, which adds the numeric code and its name.
 */
#include "highlevel/workspace/hardware_error_text.h"

#include "hw/d3xx/d3xx_status.h"
#include "hw/driver_exceptions.h"
#include "hw/drivers/ftdi/d2xx_error.h"
#include "hw/exception.h"

namespace workspace_errors {
namespace {

QString coded_text(const char* kind, const char* what, qint64 code, const char* name)
{
    // The multi-argument arg() fills the places in one pass, so a "%1" inside the error text
    // itself is not expanded.
    return QStringLiteral("%1 : \n%2 (Code error: %3, %4)")
        .arg(QLatin1String(kind), QLatin1String(what), QString::number(code), QLatin1String(name));
}

} // namespace

std::optional<QString> hw_error_text(const hw::exception& error)
{
    const std::int32_t code = error.code();
    if (code == hw::HW_aborted_by_user) {
        return std::nullopt;
    }
    if (code == hw::HW_busy) {
        return QStringLiteral("Device is busy.\nHardware error code 7");
    }
    return coded_text("hw Error", error.what(), code, hw::error_name(code));
}

QString d2xx_error_text(const d2xx::exception& error)
{
    return coded_text("D2XX Error", error.what(), error.status(), d2xx::status_text(error.status()));
}

QString d3xx_error_text(const d3xx::exception& error)
{
    // Status 1 gets advice on the port instead of the generic text with its code.
    if (error.status() == 1) {
        return QStringLiteral("USB3 error.\nMake sure you are unsing USB3 capable port.");
    }
    return coded_text("D3XX Error", error.what(), error.status(), d3xx::status_text(error.status()));
}

} // namespace workspace_errors
