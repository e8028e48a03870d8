/*
 * Runs a device step under one common catch, so that callers get true or false instead of an
 * exception. D3XX and D2XX errors, and hardware errors that have a text, are also shown in a
 * message box; other standard exceptions are only logged. After a caught failure the state is set
 * to idle and the status is notified.
 */
#include "highlevel/workspace/hardware_error_text.h"
#include "highlevel/workspace/workspace_device.h"

#include "hw/driver_exceptions.h"
#include "hw/exception.h"
#include "hw/status.h"

#include <QDebug>

bool Workspace_device::trycatch(const QString& step, const std::function<void()>& action)
{
    try {
        action(); // an empty action raises std::bad_function_call
        return true;
    } catch (const hw::exception& error) {
        qDebug() << step << "hw::exception" << error.code();
        report_hw_error(error);
    } catch (const d3xx::exception& error) {
        qDebug() << step << "d3xx::exception" << int(error.status());
        report_d3xx_error(error);
    } catch (const d2xx::exception& error) {
        qDebug() << step << "d2xx::exception" << error.status();
        report_d2xx_error(error);
    } catch (const std::exception& error) {
        qDebug() << step << "std::exception" << error.what();
    }
    _hw_status->set(hw::state_t::idle);
    notify_status();
    return false;
}

void Workspace_device::report_hw_error(const hw::exception& error)
{
    // No text means no message box; trycatch has still logged the code and sets the idle state
    // afterwards.
    if (const auto text = workspace_errors::hw_error_text(error)) {
        emit showErrorMessageBox(*text);
    }
}

void Workspace_device::report_d2xx_error(d2xx::exception error)
{
    emit showErrorMessageBox(workspace_errors::d2xx_error_text(error));
}

void Workspace_device::report_d3xx_error(d3xx::exception error)
{
    emit showErrorMessageBox(workspace_errors::d3xx_error_text(error));
}
