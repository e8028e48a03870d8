/*
 * Implements the serial port interface on QSerialPort and holds the process-wide choice of
 * backend. qt_backend lists ports and makes qt_port objects, which hold just a name until open
 * creates the Qt object. current_backend, set_backend and simulated_backend all go through the
 * single holder in process_backend.
 */
#include "hw/serial_port/qt_serial_backend.h"

#include "hw/replaceable_backend.h"

#include <QSerialPort>
#include <QSerialPortInfo>

namespace serial_port {

namespace {

// open must come before the read, write, flush and failed calls, which use port_ without a null
// test; close returns to the unopened state.
class qt_port : public port
{
public:
    explicit qt_port(const port_info& info) : name_(QString::fromStdString(info.name)) {}

    bool open(std::int64_t read_buffer) override
    {
        // Created here and not in the constructor, so that the Qt object belongs to the thread
        // that calls open.
        port_ = std::make_unique<QSerialPort>();
        port_->setPortName(name_);
        port_->setBaudRate(QSerialPort::Baud115200, QSerialPort::AllDirections);
        port_->setDataBits(QSerialPort::Data8);
        port_->setParity(QSerialPort::NoParity);
        port_->setStopBits(QSerialPort::OneStop);
        port_->setFlowControl(QSerialPort::NoFlowControl);
        port_->setReadBufferSize(read_buffer);
        return port_->open(QIODevice::ReadWrite);
    }

    bool wait_readable(int wait_ms) override
    {
        // waitForReadyRead reports new data only, so bytes already buffered have to be checked
        // first or they could sit for the whole wait.
        return port_->bytesAvailable() > 0 || port_->waitForReadyRead(wait_ms);
    }

    std::vector<std::uint8_t> read_all() override
    {
        const QByteArray data = port_->readAll();
        return {data.begin(), data.end()};
    }

    std::int64_t write(const std::vector<std::uint8_t>& bytes) override
    {
        // Qt only buffers the bytes here; flush gets them moving.
        return port_->write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    }

    bool flush(int wait_ms) override
    {
        if (port_->bytesToWrite() > 0) {
            // The wait's result is ignored, because the bytes still pending afterwards decide the
            // return value.
            port_->waitForBytesWritten(wait_ms);
            port_->flush();
        }
        return port_->bytesToWrite() > 0;
    }

    bool failed() const override
    {
        // Other errors, such as the time-out left by a wait that saw no data, do not count as
        // failure.
        const QSerialPort::SerialPortError error = port_->error();
        return error == QSerialPort::ResourceError || error == QSerialPort::PermissionError ||
               error == QSerialPort::DeviceNotFoundError || !port_->isOpen();
    }

    void close() override
    {
        // Allows repeated calls: the destructor closes again after an explicit close.
        if (!port_) {
            return;
        }
        // Comes before close because QSerialPort can clear its buffers only while open.
        port_->clear();
        if (port_->isOpen()) {
            port_->close();
        }
        port_->clearError();
        port_.reset();
    }

    ~qt_port() override { close(); }

private:
    QString name_;
    std::unique_ptr<QSerialPort> port_;
};

hw::replaceable_backend<backend, qt_backend>& process_backend()
{
    static hw::replaceable_backend<backend, qt_backend> instance;
    return instance;
}

} // namespace

std::vector<port_info> qt_backend::ports()
{
    std::vector<port_info> found;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        found.push_back({info.portName().toStdString(), info.serialNumber().toUtf8().toStdString(),
                         info.description().toStdString()});
    }
    return found;
}

std::unique_ptr<port> qt_backend::make_port(const port_info& info)
{
    return std::make_unique<qt_port>(info);
}

std::shared_ptr<backend> current_backend()
{
    // The shared pointer keeps this backend alive for the caller even if set_backend replaces it
    // meanwhile.
    return process_backend().get();
}

void set_backend(std::shared_ptr<backend> replacement)
{
    process_backend().set(std::move(replacement));
}

bool simulated_backend()
{
    return current_backend()->simulated();
}

} // namespace serial_port
