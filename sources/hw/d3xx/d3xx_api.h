#pragma once

// The program's own D3XX-shaped interface: the twenty functions of the FTDI
// D3XX library that the link looks up, in the order of its function table,
// with typed arguments. The library exists in two variants (WU and plain);
// each loaded variant is one api object.

#include <array>
#include <cstdint>

namespace d3xx {

using handle_t = void*;
using status_t = std::uint32_t;

namespace status {
constexpr status_t ok = 0;
constexpr status_t device_not_found = 2;
constexpr status_t device_not_opened = 3;
constexpr status_t io_error = 4;
constexpr status_t invalid_parameter = 6;
constexpr status_t not_supported = 17;
constexpr status_t timeout = 19;
constexpr status_t operation_aborted = 20;
constexpr status_t device_not_connected = 30;
constexpr status_t other_error = 32;
} // namespace status

enum class variant : std::uint32_t {
    none = 0,
    plain = 1,
    wu = 2,
};

constexpr std::uint32_t open_by_index = 0x10;

// One entry of the library's device list.
struct device_info_node
{
    std::uint32_t flags = 0;
    std::uint32_t type = 0;
    std::uint32_t id = 0;
    std::uint32_t location_id = 0;
    char serial_number[16] = {};
    char description[32] = {};
    handle_t handle = nullptr;
};

// Names looked up in a library file, in table order.
constexpr std::array<const char*, 20> function_names = {
    "FT_GetLibraryVersion",
    "FT_GetDriverVersion",
    "FT_Create",
    "FT_Close",
    "FT_WritePipe",
    "FT_ReadPipe",
    "FT_FlushPipe",
    "FT_AbortPipe",
    "FT_GetChipConfiguration",
    "FT_SetChipConfiguration",
    "FT_GetFirmwareVersion",
    "FT_ResetDevicePort",
    "FT_CreateDeviceInfoList",
    "FT_GetDeviceInfoList",
    "FT_SetPipeTimeout",
    "FT_SetSuspendTimeout",
    "FT_EnableGPIO",
    "FT_WriteGPIO",
    "FT_ReadGPIO",
    "FT_SetGPIOPull",
};

class api
{
public:
    virtual ~api() = default;

    virtual status_t get_library_version(std::uint32_t& version) = 0;
    virtual status_t get_driver_version(handle_t handle, std::uint32_t& version) = 0;
    virtual status_t create(std::uint32_t index, std::uint32_t flags, handle_t& handle) = 0;
    virtual status_t close(handle_t handle) = 0;
    virtual status_t write_pipe(handle_t handle, std::uint8_t pipe, const std::uint8_t* data,
                                std::uint32_t size, std::uint32_t& transferred) = 0;
    virtual status_t read_pipe(handle_t handle, std::uint8_t pipe, std::uint8_t* data, std::uint32_t size,
                               std::uint32_t& transferred) = 0;
    virtual status_t flush_pipe(handle_t handle, std::uint8_t pipe) = 0;
    virtual status_t abort_pipe(handle_t handle, std::uint8_t pipe) = 0;
    virtual status_t get_chip_configuration(handle_t handle, void* configuration) = 0;
    virtual status_t set_chip_configuration(handle_t handle, const void* configuration) = 0;
    virtual status_t get_firmware_version(handle_t handle, std::uint32_t& version) = 0;
    virtual status_t reset_device_port(handle_t handle) = 0;
    virtual status_t create_device_info_list(std::uint32_t& count) = 0;
    // count: in, the nodes available; out, the nodes written.
    virtual status_t get_device_info_list(device_info_node* nodes, std::uint32_t& count) = 0;
    virtual status_t set_pipe_timeout(handle_t handle, std::uint8_t pipe, std::uint32_t timeout_ms) = 0;
    virtual status_t set_suspend_timeout(handle_t handle, std::uint32_t timeout) = 0;
    virtual status_t enable_gpio(handle_t handle, std::uint32_t mask, std::uint32_t direction) = 0;
    virtual status_t write_gpio(handle_t handle, std::uint32_t mask, std::uint32_t data) = 0;
    virtual status_t read_gpio(handle_t handle, std::uint32_t& data) = 0;
    virtual status_t set_gpio_pull(handle_t handle, std::uint32_t mask, std::uint32_t pull) = 0;
};

} // namespace d3xx
