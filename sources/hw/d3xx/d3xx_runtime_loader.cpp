/*
 * Opens the shared library with dlopen, resolves its functions by name into an array, and wraps
 * them as an api object whose methods call through that array by index. The wrapper owns the
 * module handle, so the library stays loaded as long as someone holds the shared pointer from
 * load. Each failure is logged through say_once and then thrown, which lets callers retry without
 * filling the log.
 */
#include "hw/d3xx/d3xx_runtime_loader.h"

#include <QDebug>
#include <QString>

#include <dlfcn.h>

// Integer arguments go out as unsigned long and integer results come back
// through zeroed 64-bit slots, so the calls are right whether the library's
// 32-bit types are int- or long-sized; only the low 32 bits carry meaning.

namespace d3xx {

namespace {

using wide = unsigned long;

using out_fn = std::uint32_t (*)(void*);
using handle_out_fn = std::uint32_t (*)(handle_t, void*);
using create_fn = std::uint32_t (*)(void*, wide, handle_t*);
using handle_fn = std::uint32_t (*)(handle_t);
using pipe_transfer_fn = std::uint32_t (*)(handle_t, unsigned char, unsigned char*, wide, void*, void*);
using pipe_fn = std::uint32_t (*)(handle_t, unsigned char);
using handle_const_fn = std::uint32_t (*)(handle_t, const void*);
using info_list_fn = std::uint32_t (*)(device_info_node*, void*);
using pipe_wide_fn = std::uint32_t (*)(handle_t, unsigned char, wide);
using handle_wide_fn = std::uint32_t (*)(handle_t, wide);
using handle_two_wide_fn = std::uint32_t (*)(handle_t, wide, wide);

// Drops whatever sits above bit 31: a slot of 0x100000002 gives 2.
std::uint32_t low_word(std::uint64_t slot)
{
    return static_cast<std::uint32_t>(slot & 0xFFFFFFFFu);
}

// Owns the dlopen handle and closes it on destruction, after which the pointers in functions are
// dead. The methods call their entry without a null check, which holds because load hands out an
// object only when every name was resolved. Copying is deleted since two copies would close the
// same handle twice.
class loaded_library : public api
{
public:
    explicit loaded_library(void* module) : module_(module) {}
    ~loaded_library() override { dlclose(module_); }
    loaded_library(const loaded_library&) = delete;
    loaded_library& operator=(const loaded_library&) = delete;

    // The twenty functions in table order; null where missing.
    std::array<void*, 20> functions = {};

    status_t get_library_version(std::uint32_t& version) override
    {
        // The slot starts at zero because a library with 32-bit types writes only half of it, and
        // the other half must not hold leftovers. If the call fails without writing, the caller
        // gets 0. The other result-returning methods rely on the same pattern.
        std::uint64_t slot = 0;
        const status_t result = fn<out_fn>(0)(&slot);
        version = low_word(slot);
        return result;
    }
    status_t get_driver_version(handle_t handle, std::uint32_t& version) override
    {
        std::uint64_t slot = 0;
        const status_t result = fn<handle_out_fn>(1)(handle, &slot);
        version = low_word(slot);
        return result;
    }
    status_t create(std::uint32_t index, std::uint32_t flags, handle_t& handle) override
    {
        // Cleared first so that a failed call that writes nothing leaves a null handle and not the
        // caller's old one.
        handle = nullptr;
        // The index travels as the pointer value itself, not as the address of a variable: device
        // 2 is passed as the pointer 2.
        return fn<create_fn>(2)(reinterpret_cast<void*>(static_cast<std::uintptr_t>(index)), flags, &handle);
    }
    status_t close(handle_t handle) override { return fn<handle_fn>(3)(handle); }
    status_t write_pipe(handle_t handle, std::uint8_t pipe, const std::uint8_t* data, std::uint32_t size,
                        std::uint32_t& transferred) override
    {
        std::uint64_t slot = 0;
        // The cast is needed because reads and writes share one function type, whose data pointer
        // is not const.
        const status_t result =
            fn<pipe_transfer_fn>(4)(handle, pipe, const_cast<std::uint8_t*>(data), size, &slot, nullptr);
        transferred = low_word(slot);
        return result;
    }
    status_t read_pipe(handle_t handle, std::uint8_t pipe, std::uint8_t* data, std::uint32_t size,
                       std::uint32_t& transferred) override
    {
        std::uint64_t slot = 0;
        const status_t result = fn<pipe_transfer_fn>(5)(handle, pipe, data, size, &slot, nullptr);
        transferred = low_word(slot);
        return result;
    }
    status_t flush_pipe(handle_t handle, std::uint8_t pipe) override { return fn<pipe_fn>(6)(handle, pipe); }
    status_t abort_pipe(handle_t handle, std::uint8_t pipe) override { return fn<pipe_fn>(7)(handle, pipe); }
    status_t get_chip_configuration(handle_t handle, void* configuration) override
    {
        // The block goes to the library as it is, without a slot, so the caller must supply one as
        // large as the library fills; no size is passed or checked here.
        return fn<handle_out_fn>(8)(handle, configuration);
    }
    status_t set_chip_configuration(handle_t handle, const void* configuration) override
    {
        return fn<handle_const_fn>(9)(handle, configuration);
    }
    status_t get_firmware_version(handle_t handle, std::uint32_t& version) override
    {
        std::uint64_t slot = 0;
        const status_t result = fn<handle_out_fn>(10)(handle, &slot);
        version = low_word(slot);
        return result;
    }
    status_t reset_device_port(handle_t handle) override { return fn<handle_fn>(11)(handle); }
    status_t create_device_info_list(std::uint32_t& count) override
    {
        std::uint64_t slot = 0;
        const status_t result = fn<out_fn>(12)(&slot);
        count = low_word(slot);
        return result;
    }
    status_t get_device_info_list(device_info_node* nodes, std::uint32_t& count) override
    {
        // This slot carries a value in as well as out: it starts with the caller's count, so a
        // call that writes nothing hands the same count back. With room for 4 nodes it goes in as
        // 4.
        std::uint64_t slot = count;
        const status_t result = fn<info_list_fn>(13)(nodes, &slot);
        count = low_word(slot);
        return result;
    }
    status_t set_pipe_timeout(handle_t handle, std::uint8_t pipe, std::uint32_t timeout_ms) override
    {
        return fn<pipe_wide_fn>(14)(handle, pipe, timeout_ms);
    }
    status_t set_suspend_timeout(handle_t handle, std::uint32_t timeout) override
    {
        return fn<handle_wide_fn>(15)(handle, timeout);
    }
    status_t enable_gpio(handle_t handle, std::uint32_t mask, std::uint32_t direction) override
    {
        return fn<handle_two_wide_fn>(16)(handle, mask, direction);
    }
    status_t write_gpio(handle_t handle, std::uint32_t mask, std::uint32_t data) override
    {
        return fn<handle_two_wide_fn>(17)(handle, mask, data);
    }
    status_t read_gpio(handle_t handle, std::uint32_t& data) override
    {
        std::uint64_t slot = 0;
        const status_t result = fn<handle_out_fn>(18)(handle, &slot);
        data = low_word(slot);
        return result;
    }
    status_t set_gpio_pull(handle_t handle, std::uint32_t mask, std::uint32_t pull) override
    {
        return fn<handle_two_wide_fn>(19)(handle, mask, pull);
    }

private:
    // The array holds untyped pointers, so the type and the index in each call must belong
    // together. The compiler cannot notice a mismatch, and calling through the wrong type is
    // undefined behaviour.
    template <class F>
    F fn(std::size_t index) const
    {
        return reinterpret_cast<F>(functions[index]);
    }

    void* module_;
};

} // namespace

std::shared_ptr<api> runtime_loader::load(variant which)
{
    // A variant that is not offered is refused before dlopen and without a log line.
    if (!offers(which)) {
        throw library_missing_error();
    }
    // RTLD_NOW resolves the library's own undefined symbols here, so a missing dependency fails
    // the load and not some later call. RTLD_LOCAL keeps its symbols from being used to resolve
    // those of libraries loaded afterwards.
    void* module = dlopen(plain_library_file, RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        say_once(std::string("FTDI D3XX library ") + plain_library_file +
                 " is not installed, no D3XX device will be listed");
        throw library_missing_error();
    }
    // From here the object owns the module, so the throw in the loop below also closes the
    // library.
    auto library = std::make_shared<loaded_library>(module);
    // Position i in function_names becomes position i in functions, so the order of the names must
    // match the numbers used in the methods above. Adding, removing or moving a name means
    // changing those numbers too. One missing function rejects the whole library.
    for (std::size_t i = 0; i < function_names.size(); ++i) {
        library->functions[i] = dlsym(module, function_names[i]);
        if (!library->functions[i]) {
            say_once(std::string("FTDI D3XX library ") + plain_library_file + " lacks " + function_names[i] +
                     ", no D3XX device will be listed");
            throw function_missing_error(function_names[i]);
        }
    }
    return library;
}

void runtime_loader::say_once(const std::string& line)
{
    {
        // The set remembers whole lines, so a different missing function is still reported once.
        // The inner block releases the mutex before the line is written, which keeps logging
        // outside the lock.
        std::lock_guard<std::mutex> lock(said_mutex_);
        if (!said_.insert(line).second) {
            return;
        }
    }
    qDebug().noquote() << QString::fromStdString(line);
}

} // namespace d3xx
