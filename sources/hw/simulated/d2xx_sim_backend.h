#pragma once

#include "hw/drivers/ftdi/d2xx_api.h"
#include "hw/simulated/call_gate.h"
#include "hw/simulated/d2xx_sim_device.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace sim {

// The D2XX library over a table of simulated devices that can be plugged in
// and pulled out at any time. A device is opened by one handle at a time; the
// handle of a device pulled out fails with an I/O error until it is closed.
class d2xx_backend : public d2xx::api
{
public:
    d2xx_backend(std::shared_ptr<call_log> log, std::shared_ptr<fault_plan> plan);

    void plug(std::shared_ptr<d2xx_device> device);
    void unplug(const std::string& serial);
    // The device left the bus and came back at once (a chip that restarts):
    // every handle open on it is forgotten, as the library forgets them, and
    // fails with invalid_handle from now on.
    void reenumerate(const std::string& serial);
    std::shared_ptr<d2xx_device> find(const std::string& serial) const;
    // Library handles not yet closed.
    std::size_t open_handle_count() const;

    d2xx::status_t list_count(std::uint32_t& count) override;
    d2xx::status_t list_by_index(std::uint32_t index, std::uint32_t open_flag,
                                 d2xx::list_text& text) override;
    d2xx::status_t open_ex(const std::string& key, std::uint32_t open_flag, d2xx::handle_t& handle) override;
    d2xx::status_t close(d2xx::handle_t handle) override;
    d2xx::status_t read(d2xx::handle_t handle, void* buffer, std::uint32_t size,
                        std::uint32_t& received) override;
    d2xx::status_t write(d2xx::handle_t handle, const void* data, std::uint32_t size,
                         std::uint32_t& written) override;
    d2xx::status_t purge(d2xx::handle_t handle, std::uint32_t mask) override;
    d2xx::status_t get_queue_status(d2xx::handle_t handle, std::uint32_t& queued) override;
    d2xx::status_t get_modem_status(d2xx::handle_t handle, std::uint32_t& modem_status) override;
    d2xx::status_t set_bit_mode(d2xx::handle_t handle, std::uint8_t mask, std::uint8_t mode) override;
    d2xx::status_t get_bit_mode(d2xx::handle_t handle, std::uint8_t& pins) override;
    d2xx::status_t set_latency_timer(d2xx::handle_t handle, std::uint8_t latency_ms) override;
    d2xx::status_t set_timeouts(d2xx::handle_t handle, std::uint32_t read_timeout_ms,
                                std::uint32_t write_timeout_ms) override;
    d2xx::status_t set_usb_parameters(d2xx::handle_t handle, std::uint32_t in_size,
                                      std::uint32_t out_size) override;
    d2xx::status_t read_ee(d2xx::handle_t handle, std::uint32_t word_offset, std::uint16_t& value) override;
    d2xx::status_t write_ee(d2xx::handle_t handle, std::uint32_t word_offset, std::uint16_t value) override;
    d2xx::status_t ee_ua_read(d2xx::handle_t handle, std::uint8_t* data, std::uint32_t size,
                              std::uint32_t& read) override;
    d2xx::status_t ee_ua_write(d2xx::handle_t handle, const std::uint8_t* data, std::uint32_t size) override;

private:
    // The device behind an open handle; status is io_error for a device that
    // was pulled out and invalid_handle for an unknown handle.
    std::shared_ptr<d2xx_device> device_of(d2xx::handle_t handle, d2xx::status_t& status) const;
    bool plugged_locked(const std::shared_ptr<d2xx_device>& device) const;
    // Passes the gate, then runs act on the device behind the open handle:
    // the gate's code, else the handle's status.
    template <typename Act>
    d2xx::status_t on_device(const std::string& function, d2xx::handle_t handle, const std::string& more,
                             Act act);

    call_gate gate_;
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<d2xx_device>> plugged_;
    std::map<std::uintptr_t, std::shared_ptr<d2xx_device>> handles_;
    std::uintptr_t next_handle_ = 1;
};

} // namespace sim
