/*
 * Opens one FTDI device by serial number and runs its transfers through the installed D2XX
 * backend. Reads and writes take the process-wide lock, apply the FIFO mode if it is not in force,
 * call the library and turn a bad status into an exception. The atomic handle and configured flag
 * carry the state; the pin code clears that flag to force a new configuration.
 */
#include "hw/drivers/ftdi/d2xx_device.h"

#include "hw/driver_exceptions.h"
#include "hw/drivers/ftdi/d2xx_error.h"
#include "hw/drivers/ftdi/ftdi_lock.h"
#include "vel_cpp/utils/vel_assert.h"

#include <QDebug>

#include <algorithm>
#include <limits>

namespace d2xx {

namespace {

// Held for a whole wrapped operation, released also when it throws.
class wrapped_operation
{
public:
    // The lock is a member, so it is already held when the body restarts the stamp.
    wrapped_operation() : lock_(ftdi_lock()) { restart_stamp(); }

private:
    std::lock_guard<std::mutex> lock_;
};

} // namespace

device::device(transfer_settings settings) : pins_(*this), settings_(settings) {}

device::~device()
{
    close_quietly();
}

void device::open(const std::string& serial)
{
    // The object holds one handle. One still open is closed first, exactly
    // as close() does, or the library would keep that device for good.
    close();
    // Taken only after close(), whose is_connected() probe locks the same non-recursive mutex.
    wrapped_operation operation;
    configured_ = false;
    handle_t opened = nullptr;
    const status_t result = backend()->open_ex(serial, open_by_serial_number, opened);
    if (result != status::ok) {
        throw_error(result);
    }
    handle_ = opened;
    configured_ = false;
}

// Takes no lock itself: the data operations here call it with the lock already held. If the mode
// call fails, configured_ stays false and the next operation tries again.
void device::configure()
{
    if (configured_) {
        return;
    }
    const std::shared_ptr<api> library = backend();
    const handle_t h = handle_.load();
    const status_t result = library->set_bit_mode(h, 0xFF, mode_sync_fifo);
    if (result != status::ok) {
        throw_error(result);
    }
    // The chip keeps working with its previous values if one of these fails.
    library->set_latency_timer(h, settings_.latency_ms);
    library->set_usb_parameters(h, settings_.in_transfer_size, settings_.out_transfer_size);
    library->set_timeouts(h, settings_.read_timeout_ms, settings_.write_timeout_ms);
    configured_ = true;
}

bool device::is_connected()
{
    wrapped_operation operation;
    handle_t h = handle_.load();
    if (!h) {
        return false;
    }
    const std::shared_ptr<api> library = backend();
    std::uint32_t modem_status = 0;
    if (library->get_modem_status(h, modem_status) == status::ok) {
        return true;
    }
    // Gone from the bus: release the library's handle as well, or it leaks.
    if (handle_.compare_exchange_strong(h, nullptr)) {
        // Only the thread that swapped the handle out closes it, so two threads cannot both
        // release it.
        configured_ = false;
        library->close(h);
    }
    return false;
}

std::vector<std::uint8_t> device::read(std::uint64_t n)
{
    wrapped_operation operation;
    configure();
    if (n == 0) {
        return {};
    }
    // The library counts in 32 bits, so a larger n is cut to 4294967295 rather than wrapped.
    const std::uint32_t size =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(n, std::numeric_limits<std::uint32_t>::max()));
    std::vector<std::uint8_t> v(size, 0);
    std::uint32_t received = 0;
    const status_t result = backend()->read(handle_.load(), v.data(), size, received);
    if (result != status::ok) {
        throw_error(result);
    }
    // Drops the zero filler behind the received bytes; after a timeout that can be the whole
    // buffer.
    v.resize(std::min(received, size));
    return v;
}

// A count below v.size() with an ok status is returned, not raised, so the caller must compare. An
// empty v fails the assertion.
std::uint32_t device::write(const std::vector<std::uint8_t>& v)
{
    VEL_ASSERT(v.size());
    VEL_ASSERT(v.size() <= std::numeric_limits<std::uint32_t>::max());
    wrapped_operation operation;
    configure();
    std::uint32_t written = 0;
    const status_t result =
        backend()->write(handle_.load(), v.data(), static_cast<std::uint32_t>(v.size()), written);
    if (result != status::ok) {
        throw_error(result);
    }
    return written;
}

std::uint32_t device::write_byte(std::uint8_t byte)
{
    wrapped_operation operation;
    configure();
    std::uint32_t written = 0;
    const status_t result = backend()->write(handle_.load(), &byte, 1, written);
    if (result != status::ok) {
        throw_error(result);
    }
    return written;
}

std::uint32_t device::queue_status()
{
    wrapped_operation operation;
    configure();
    std::uint32_t queued = 0;
    const status_t result = backend()->get_queue_status(handle_.load(), queued);
    if (result != status::ok) {
        throw_error(result);
    }
    return queued;
}

void device::purge(std::uint32_t mask)
{
    wrapped_operation operation;
    const status_t result = backend()->purge(handle_.load(), mask);
    if (result != status::ok) {
        throw_error(result);
    }
}

void device::close()
{
    if (!handle_.load()) {
        configured_ = false;
        return;
    }
    // A device that no longer answers has been released by the probe.
    const bool connected = is_connected();
    // Emptied before the library call, so the device counts as closed even if that call fails, and
    // a handle the probe released is not closed again.
    const handle_t h = handle_.exchange(nullptr);
    configured_ = false;
    if (!connected || !h) {
        return;
    }
    const status_t result = backend()->close(h);
    if (result != status::ok) {
        throw_error(result);
    }
}

void device::close_quietly() noexcept
{
    // The destructor relies on this, since an exception leaving it would end the process. The D2XX
    // type is caught first so that its status reaches the log.
    try {
        close();
    } catch (const exception& e) {
        qWarning() << "FTDI device close failed, status" << e.status();
    } catch (const std::exception& e) {
        qWarning() << "FTDI device close failed:" << e.what();
    } catch (...) {
        qWarning() << "FTDI device close failed";
    }
}

} // namespace d2xx
