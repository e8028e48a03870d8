/*
 * Merges the devices this process already holds open with a fresh pass over the attached ones. The
 * registry is copied first; the pass then filters by ids, reads strings under the enumeration lock
 * and filters by serial number.
 */
#include "hw/drivers/driver-libusb/libusb_listing.h"

#include "hw/drivers/driver-libusb/device_examination.h"
#include "hw/drivers/driver-libusb/opened_devices.h"

#include <algorithm>

namespace libusb {

namespace {

void append_once(std::vector<device_info>& records, const device_info& record)
{
    if (std::find(records.begin(), records.end(), record) == records.end()) {
        records.push_back(record);
    }
}

} // namespace

std::vector<device_info> list_devices(handle& error_handle, std::uint16_t vendor_id, std::uint16_t product_id,
                                      const std::string& prefix)
{
    std::vector<device_info> result;
    for (const device_info& record : opened_devices().records()) {
        append_once(result, record);
    }

    const std::shared_ptr<usb_api> library = backend();
    scoped_device_list listed(*library);
    const int count = library->get_device_list(listed.list);
    if (count < 0) {
        // With code -1 this also moves the handle's own open device to its lost slot, not just
        // raises the exception.
        error_handle.throw_error(count);
    }
    for (device_ref listed_device : listed.list.devices) {
        device_info record;
        {
            std::lock_guard<std::mutex> enumeration(enumeration_lock());
            device_descriptor descriptor;
            const int result_code = library->get_device_descriptor(listed_device, descriptor);
            if (result_code < 0) {
                error_handle.throw_error(result_code);
            }
            record.vendor_id = descriptor.vendor_id;
            record.product_id = descriptor.product_id;
            // Ids are compared first so that strings are read only from candidates; continue also
            // releases the enumeration lock.
            if (record.vendor_id != vendor_id || record.product_id != product_id) {
                continue;
            }
            read_strings(*library, listed_device, descriptor, record);
        }
        // With prefix "AB", serial "AB12" matches and "A" does not; an empty prefix accepts every
        // serial number.
        if (record.serial.compare(0, prefix.size(), prefix) == 0) {
            append_once(result, record);
        }
    }
    return result;
}

} // namespace libusb
