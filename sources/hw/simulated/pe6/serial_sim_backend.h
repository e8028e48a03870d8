#pragma once

#include "hw/serial_port/serial_port.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace sim {

class pe6_device;

// Serial ports of emulated devices: each plugged device is listed as a port
// with its serial number; a port opened on it talks to the device, and
// fails once the device is pulled out.
class serial_backend : public serial_port::backend
{
public:
    void plug(std::shared_ptr<pe6_device> device);
    void unplug(const std::string& serial);

    std::vector<serial_port::port_info> ports() override;
    std::unique_ptr<serial_port::port> make_port(const serial_port::port_info& info) override;
    bool simulated() const override { return true; }

private:
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<pe6_device>> devices_;
};

// Installs a serial backend of emulated devices for its lifetime (the
// QSerialPort backend comes back after it). One at a time per process.
class serial_environment
{
public:
    serial_environment();
    ~serial_environment();
    serial_environment(const serial_environment&) = delete;
    serial_environment& operator=(const serial_environment&) = delete;

    serial_backend& serial() { return *backend_; }

private:
    std::shared_ptr<serial_backend> backend_;
};

} // namespace sim
