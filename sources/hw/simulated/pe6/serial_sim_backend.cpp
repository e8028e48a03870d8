/*
 * Connects the program's serial port interface to emulated devices. The backend keeps plugged
 * devices by serial number, lists them as ports and makes port objects that forward reads and
 * writes to the device. The environment installs the backend when constructed and removes it when
 * destroyed, so it must outlive the code that looks for ports.
 */
#include "hw/simulated/pe6/serial_sim_backend.h"

#include "hw/simulated/pe6/pe6_device.h"

namespace sim {

namespace {

// Shares ownership of its device, so an unplugged device stays alive while a port still refers to
// it. The device may be null, so the other calls need a successful open first.
class sim_serial_port : public serial_port::port
{
public:
    explicit sim_serial_port(std::shared_ptr<pe6_device> device) : device_(std::move(device)) {}
    ~sim_serial_port() override { close(); }

    bool open(std::int64_t) override
    {
        if (!device_ || !device_->connected()) {
            return false;
        }
        // Opening twice counts once, which keeps the device's count of open ports in balance with
        // close.
        if (!open_) {
            open_ = true;
            device_->port_opened();
        }
        return true;
    }
    bool wait_readable(int wait_ms) override { return device_->wait_output(wait_ms); }
    std::vector<std::uint8_t> read_all() override { return device_->take_output(); }

    std::int64_t write(const std::vector<std::uint8_t>& bytes) override
    {
        if (!device_->connected()) {
            return -1;
        }
        device_->host_write(bytes);
        return static_cast<std::int64_t>(bytes.size());
    }

    bool flush(int) override { return false; }
    bool failed() const override { return !device_->connected(); }
    void close() override
    {
        // Makes an explicit close followed by the destructor's close harmless.
        if (open_) {
            open_ = false;
            device_->port_closed();
        }
    }

private:
    std::shared_ptr<pe6_device> device_;
    bool open_ = false;
};

} // namespace

void serial_backend::plug(std::shared_ptr<pe6_device> device)
{
    std::lock_guard<std::mutex> lock(mutex_);
    device->set_connected(true);
    devices_[device->serial()] = std::move(device);
}

// Marks the device disconnected before dropping it, so ports already made for it report failure
// and refuse writes.
void serial_backend::unplug(const std::string& serial)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = devices_.find(serial);
    if (found != devices_.end()) {
        found->second->set_connected(false);
        devices_.erase(found);
    }
}

std::vector<serial_port::port_info> serial_backend::ports()
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<serial_port::port_info> listed;
    for (const auto& [serial, device] : devices_) {
        listed.push_back({"simpe6-" + serial, serial, "PE6 emulator"});
    }
    return listed;
}

std::unique_ptr<serial_port::port> serial_backend::make_port(const serial_port::port_info& info)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = devices_.find(info.serial_number);
    // An unknown serial number still yields a port, but its open returns false.
    return std::make_unique<sim_serial_port>(found == devices_.end() ? nullptr : found->second);
}

serial_environment::serial_environment() : backend_(std::make_shared<serial_backend>())
{
    serial_port::set_backend(backend_);
}

serial_environment::~serial_environment()
{
    serial_port::set_backend(nullptr);
}

} // namespace sim
