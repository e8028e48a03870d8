/*
 * Moves data over one bulk interface of an opened device. write and read each take the handle's
 * lock for their direction and then share transfer, which checks that the device is still there,
 * has the interface claimed and makes a single backend call.
 */
#include "hw/drivers/driver-libusb/interface_bulk.h"

#include "hw/drivers/driver-libusb/usb_api.h"

#include <mutex>

namespace libusb {

interface_bulk::interface_bulk(handle& owner, std::uint8_t interface_number, std::uint8_t out_endpoint,
                               std::uint8_t in_endpoint, read_lock_t read_lock)
    : owner_(owner), interface_number_(interface_number), out_endpoint_(out_endpoint),
      in_endpoint_(in_endpoint), read_lock_(read_lock)
{}

interface_bulk::result interface_bulk::write(const std::vector<std::uint8_t>& bytes, unsigned int timeout_ms)
{
    std::lock_guard<std::mutex> lock(owner_.transmit_lock());
    // transfer takes a pointer to non-const data for both directions, so the constant input is
    // copied first.
    std::vector<std::uint8_t> frame = bytes;
    return transfer(out_endpoint_, frame.data(), static_cast<int>(frame.size()), timeout_ms);
}

interface_bulk::result interface_bulk::read(std::vector<std::uint8_t>& buffer, std::size_t length,
                                            unsigned int timeout_ms)
{
    std::lock_guard<std::mutex> lock(read_lock_ == read_lock_t::stream ? owner_.stream_lock()
                                                                       : owner_.receive_lock());
    // The buffer must have its full length before the call, since the backend writes straight into
    // it. Afterwards it shrinks to what arrived: 64 bytes of a requested 512 leave a size of 64,
    // and a skipped read leaves it empty. If transfer throws, it keeps the full length.
    buffer.resize(length);
    result outcome = transfer(in_endpoint_, buffer.data(), static_cast<int>(length), timeout_ms);
    buffer.resize(static_cast<std::size_t>(outcome.transferred));
    return outcome;
}

// Called with the direction's lock held.
interface_bulk::result interface_bulk::transfer(std::uint8_t endpoint, std::uint8_t* data, int length,
                                                unsigned int timeout_ms)
{
    result outcome;
    if (owner_.closing() || !owner_.device()) {
        outcome.skipped = true;
        return outcome;
    }
    owner_.claim_once(interface_number_);
    // The device is fetched again after the claim, so a handle that no longer holds one by then
    // leads to a skip and not to a call with null.
    const device_handle_ref device = owner_.device();
    if (!device) {
        outcome.skipped = true;
        return outcome;
    }
    outcome.code = backend()->bulk_transfer(device, endpoint, data, length, outcome.transferred, timeout_ms);
    // An impossible count becomes 0 because read uses it as the new buffer size.
    if (outcome.transferred < 0 || outcome.transferred > length) {
        outcome.transferred = 0;
    }
    if (outcome.code < 0 && outcome.code != error::timeout && outcome.code != error::other) {
        owner_.throw_error(outcome.code);
    }
    return outcome;
}

} // namespace libusb
