#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace serial_port {

// One serial port of the machine as the listing gives it.
struct port_info
{
    // What the port is opened by ("ttyUSB0", "/dev/pts/3").
    std::string name;
    // The USB serial number of the adapter behind it, UTF-8; empty if none.
    std::string serial_number;
    std::string description;
};

// One opened serial port, used by one thread at a time.
class port
{
public:
    virtual ~port() = default;

    // Read and write, 115,200 baud 8N1 without flow control, with a read
    // buffer of read_buffer bytes. False when the port cannot be opened.
    virtual bool open(std::int64_t read_buffer) = 0;
    // True when bytes can be read, waiting at most wait_ms for them.
    virtual bool wait_readable(int wait_ms) = 0;
    virtual std::vector<std::uint8_t> read_all() = 0;
    // The number of bytes taken, -1 when the port failed.
    virtual std::int64_t write(const std::vector<std::uint8_t>& bytes) = 0;
    // Pushes written bytes out, waiting at most wait_ms; true while bytes
    // are still waiting to go.
    virtual bool flush(int wait_ms) = 0;
    // The port failed for good (for example its adapter was pulled out).
    virtual bool failed() const = 0;
    // Drops unread and unwritten bytes and closes the port.
    virtual void close() = 0;
};

// Where ports come from.
class backend
{
public:
    virtual ~backend() = default;
    virtual std::vector<port_info> ports() = 0;
    virtual std::unique_ptr<port> make_port(const port_info& info) = 0;
    // True for emulated devices (never real hardware).
    virtual bool simulated() const { return false; }
};

// The process-wide backend: QSerialPort unless a test installed another.
std::shared_ptr<backend> current_backend();
// Null goes back to QSerialPort.
void set_backend(std::shared_ptr<backend> replacement);
bool simulated_backend();

} // namespace serial_port
