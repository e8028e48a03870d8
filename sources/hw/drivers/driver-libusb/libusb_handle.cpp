/*
 * Opens one USB device for an owner and tears it down again, with every libusb call going through
 * backend(). open() and close() take the transmit, receive and stream locks and then the operation
 * lock, so both wait for running transfers before close_locked() does the shared teardown.
 * Failures go through throw_error(), which on an input/output error parks the handle in
 * lost_device_ without taking those locks. The atomic device pointers and the claim lock keep that
 * path consistent with a close on another thread.
 */
#include "hw/drivers/driver-libusb/libusb_handle.h"

#include "hw/driver_exceptions.h"
#include "hw/drivers/driver-libusb/device_examination.h"
#include "hw/drivers/driver-libusb/opened_devices.h"

#include <QDebug>

namespace libusb {

namespace {

// open() frees this interface from a kernel driver; claim_once() takes its number from the caller
// instead.
constexpr int claimed_interface = 1;

} // namespace

handle::~handle()
{
    // The device goes before the context: closing after libusb_exit would
    // touch a context that no longer exists.
    try {
        // An exception leaving a destructor would end the program, so failures are only logged and
        // the context is still exited below.
        close();
    } catch (const std::exception& e) {
        qWarning() << "USB device close failed:" << e.what();
    } catch (...) {
        qWarning() << "USB device close failed";
    }
    if (context_initialised_) {
        backend()->exit();
    }
}

void handle::init_context()
{
    const int result = backend()->init();
    // A failed init gave no reference, so this leaves before the flag changes and the destructor
    // exits only what was really initialised.
    if (result < 0) {
        throw exception(result);
    }
    // The new reference is taken before the surplus one is dropped: a repeated call goes from 1 to
    // 2 and back to 1, so the count does not touch zero and tear the context down.
    if (context_initialised_) {
        // One exit per init: this owner already holds a reference.
        backend()->exit();
    }
    context_initialised_ = true;
}

bool handle::open(const device_info& wanted)
{
    // No transfer runs while the device changes under the links.
    std::scoped_lock links(transmit_lock(), receive_lock(), stream_lock());
    std::lock_guard<std::mutex> operation(operation_lock_);
    // Whatever the outcome, the handle is no longer being closed.
    struct closing_cleared
    {
        // Declared after the lock guards, so it is destroyed first: the flag drops while the locks
        // are still held, on a return and on a throw alike.
        std::atomic<bool>& flag;
        ~closing_cleared() { flag = false; }
    } clear_closing{closing_};
    // The handle holds one device: one still open (or lost) is closed first,
    // or it would stay open and listed as held by this process for good.
    close_locked();
    ready_ = false;
    // One backend object serves the whole search even if set_backend() is called meanwhile, and it
    // outlives the list below, which is built on a reference to it.
    const std::shared_ptr<usb_api> library = backend();

    scoped_device_list listed(*library);
    const int count = library->get_device_list(listed.list);
    if (count < 0) {
        throw_error(count);
    }

    device_ref chosen = nullptr;
    device_info candidate;
    for (device_ref listed_device : listed.list.devices) {
        // Taken anew for each device, so a scan on another thread can slip in between two devices.
        std::lock_guard<std::mutex> enumeration(enumeration_lock());
        device_descriptor descriptor;
        const int result = library->get_device_descriptor(listed_device, descriptor);
        if (result < 0) {
            throw_error(result);
        }
        device_info record;
        record.vendor_id = descriptor.vendor_id;
        record.product_id = descriptor.product_id;
        // Only devices with matching ids have their strings read; the rest cannot match whatever
        // their serial number is.
        if (record.vendor_id == wanted.vendor_id && record.product_id == wanted.product_id) {
            read_strings(*library, listed_device, descriptor, record);
        }
        if (record.vendor_id == wanted.vendor_id && record.product_id == wanted.product_id &&
            record.serial == wanted.serial) {
            chosen = listed_device;
            candidate = record;
            break;
        }
    }
    if (!chosen) {
        return false;
    }

    device_handle_ref opened = nullptr;
    // Must run while the list is in scope, because chosen is one of its entries and libusb may
    // drop the device once the list is freed.
    const int open_result = library->open(chosen, opened);
    if (open_result < 0) {
        throw_error(open_result);
    }
    // Stored before the steps that can still fail, so that a throw from them leaves the handle
    // where close_locked() finds and closes it.
    device_ = opened;
    // Only the answer 1 leads to detach and reset; 0 and negative codes, such as -12 for not
    // supported, let the opening go on.
    if (library->kernel_driver_active(opened, claimed_interface) == 1) {
        const int detach_result = library->detach_kernel_driver(opened, claimed_interface);
        if (detach_result < 0) {
            throw_error(detach_result);
        }
        const int reset_result = library->reset_device(opened);
        if (reset_result < 0) {
            throw_error(reset_result);
        }
    }
    // Registered last, so a device whose detach or reset failed is not listed as open.
    found_ = candidate;
    opened_devices().add(found_);
    wanted_ = wanted;
    return true;
}

void handle::close()
{
    // Raised before the locks are requested, so that links watching the flag can stop and give
    // them up.
    closing_ = true;
    {
        std::scoped_lock links(transmit_lock(), receive_lock(), stream_lock());
        std::lock_guard<std::mutex> operation(operation_lock_);
        close_locked();
    }
    closing_ = false;
}

void handle::claim_once(int interface_number)
{
    int result = 0;
    {
        std::lock_guard<std::mutex> lock(claim_lock());
        // Check, claim and insert share one lock, so two threads asking for the same interface
        // make one libusb claim. Without an open device the call returns quietly and claims
        // nothing.
        const device_handle_ref open_device = device_.load();
        if (!open_device || claimed_.count(interface_number) != 0) {
            return;
        }
        result = backend()->claim_interface(open_device, interface_number);
        if (result >= 0) {
            claimed_.insert(interface_number);
            return;
        }
    }
    // Thrown outside the block above because throw_error() may take the claim lock itself, and
    // locking it twice on one thread would deadlock.
    throw_error(result);
}

std::set<int> handle::claimed_interfaces()
{
    std::lock_guard<std::mutex> lock(claim_lock());
    return claimed_;
}

void handle::forget_claims()
{
    std::lock_guard<std::mutex> lock(claim_lock());
    claimed_.clear();
}

void handle::close_locked()
{
    // Checked before release_devices() empties both pointers; a lost device is still registered
    // under found_ too.
    if (device_.load() || lost_device_.load()) {
        opened_devices().remove(found_);
    }
    release_devices();
    forget_claims();
}

void handle::release_devices()
{
    const std::shared_ptr<usb_api> library = backend();
    // The exchange takes the pointer out in one step, so a throw_error() on another thread cannot
    // pick up the same handle and have it closed twice.
    if (device_handle_ref open_device = device_.exchange(nullptr)) {
        library->close(open_device);
    }
    if (device_handle_ref lost = lost_device_.exchange(nullptr)) {
        library->close(lost);
    }
}

void handle::throw_error(int code)
{
    if (code == error::io) {
        // When two threads fail on the same device, one gets the pointer and the other gets null
        // and moves nothing.
        if (device_handle_ref lost = device_.exchange(nullptr)) {
            // There is room for one lost handle, so one already parked is closed instead of
            // leaked.
            if (device_handle_ref older = lost_device_.exchange(lost)) {
                backend()->close(older);
            }
        }
        forget_claims();
        // Callers must hold neither this lock nor the claim lock when they report an error.
        std::lock_guard<std::mutex> lock(transfer_lock_);
        transfer_buffer_.clear();
    }
    throw exception(code);
}

} // namespace libusb
