#pragma once

#include "hw/drivers/driver-libusb/libusb_handle.h"

#include <cstdint>
#include <vector>

namespace libusb {

// One bulk interface of a device opened through a handle: an interface
// number with its OUT and IN endpoints. A write runs under the handle's
// transmit lock and a read under its receive lock (or its stream lock), so
// one of each may be in flight at once; the interface is claimed once per open device before the
// first transfer.
class interface_bulk
{
public:
    // What a transfer did. A skipped transfer moved nothing: the handle was
    // being closed or held no device.
    struct result
    {
        int code = 0;
        int transferred = 0;
        bool skipped = false;
    };

    // Which of the handle's locks a read holds: the receive lock, shared by
    // the reads of every interface, or the stream lock, for a data stream
    // read beside a control link so that neither waits for the other.
    enum class read_lock_t : std::uint8_t {
        receive = 1,
        stream,
    };

    interface_bulk(handle& owner, std::uint8_t interface_number, std::uint8_t out_endpoint,
                   std::uint8_t in_endpoint, read_lock_t read_lock = read_lock_t::receive);

    // Writes the whole frame once; a partial write is not completed. The
    // results 0, time-out (-7) and other error (-99) come back with the bytes
    // moved; any other failure is raised through handle::throw_error.
    result write(const std::vector<std::uint8_t>& bytes, unsigned int timeout_ms);
    // Reads up to length bytes; buffer ends holding what arrived. Codes as
    // for write.
    result read(std::vector<std::uint8_t>& buffer, std::size_t length, unsigned int timeout_ms);

    handle& owner() { return owner_; }
    std::uint8_t interface_number() const { return interface_number_; }
    std::uint8_t out_endpoint() const { return out_endpoint_; }
    std::uint8_t in_endpoint() const { return in_endpoint_; }

private:
    result transfer(std::uint8_t endpoint, std::uint8_t* data, int length, unsigned int timeout_ms);

    handle& owner_;
    const std::uint8_t interface_number_;
    const std::uint8_t out_endpoint_;
    const std::uint8_t in_endpoint_;
    const read_lock_t read_lock_;
};

} // namespace libusb
