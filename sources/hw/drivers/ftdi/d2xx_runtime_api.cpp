/*
 * Forwards each call of the api interface to the vendor's shared library, through a table of
 * function pointers that the first call fills by name lookup. The methods get the table from
 * loaded() and use it only when it is not null; otherwise they return a fixed status,
 * device_not_found for listing and opening and invalid_handle for calls that take a handle.
 * Results that are counts or status words pass through counting_call, which supplies the wide slot
 * and narrows what the library wrote. No method here takes a lock around the library call itself,
 * so ordering calls between threads is left to the callers.
 */
#include "hw/drivers/ftdi/d2xx_runtime_api.h"

#include <QDebug>

#include <dlfcn.h>

// Integer arguments go out as unsigned long and integer results come back
// through zeroed 64-bit slots, so the calls are right whether the library's
// 32-bit types are int- or long-sized; only the low 32 bits carry meaning.

namespace d2xx {

namespace {

using wide = unsigned long;

using list_devices_fn = std::uint32_t (*)(void*, void*, wide);
using open_ex_fn = std::uint32_t (*)(void*, wide, handle_t*);
using handle_fn = std::uint32_t (*)(handle_t);
using read_fn = std::uint32_t (*)(handle_t, void*, wide, void*);
using write_fn = std::uint32_t (*)(handle_t, const void*, wide, void*);
using handle_wide_fn = std::uint32_t (*)(handle_t, wide);
using handle_out_fn = std::uint32_t (*)(handle_t, void*);
using set_bit_mode_fn = std::uint32_t (*)(handle_t, unsigned char, unsigned char);
using set_latency_fn = std::uint32_t (*)(handle_t, unsigned char);
using handle_two_wide_fn = std::uint32_t (*)(handle_t, wide, wide);
using read_ee_fn = std::uint32_t (*)(handle_t, wide, std::uint16_t*);
using write_ee_fn = std::uint32_t (*)(handle_t, wide, std::uint16_t);
using ua_read_fn = std::uint32_t (*)(handle_t, unsigned char*, wide, void*);
using ua_write_fn = std::uint32_t (*)(handle_t, const unsigned char*, wide);

// Selects what FT_ListDevices does with its first argument: with this flag it is a pointer that
// receives the device count, with the next one it is the device index itself, passed by value in
// the pointer.
constexpr wide list_number_only = 0x80000000UL;
constexpr wide list_by_index_flag = 0x40000000UL;

// A library that writes only 4 bytes leaves the other half of the zeroed slot at 0, and one that
// writes 8 has its upper half dropped here: 0x100000005 becomes 5.
std::uint32_t low_word(std::uint64_t slot)
{
    return static_cast<std::uint32_t>(slot & 0xFFFFFFFFu);
}

} // namespace

// One pointer for each library function in use. A table handed out by loaded() has every pointer
// set, so the methods call through it without testing single entries.
struct runtime_api::functions
{
    list_devices_fn list_devices = nullptr;
    open_ex_fn open_ex = nullptr;
    handle_fn close = nullptr;
    read_fn read = nullptr;
    write_fn write = nullptr;
    handle_wide_fn purge = nullptr;
    handle_out_fn get_queue_status = nullptr;
    handle_out_fn get_modem_status = nullptr;
    set_bit_mode_fn set_bit_mode = nullptr;
    handle_out_fn get_bit_mode = nullptr;
    set_latency_fn set_latency_timer = nullptr;
    handle_two_wide_fn set_timeouts = nullptr;
    handle_two_wide_fn set_usb_parameters = nullptr;
    read_ee_fn read_ee = nullptr;
    write_ee_fn write_ee = nullptr;
    ua_read_fn ee_ua_read = nullptr;
    ua_write_fn ee_ua_write = nullptr;
};

namespace {

// Calls a library function that writes a count back through a slot and hands
// on its low 32 bits; without the library the count is 0 and the call fails
// with the given status.
template <typename Call>
status_t counting_call(const runtime_api::functions* f, status_t missing, std::uint32_t& count, Call call)
{
    // Cleared before the check, so the caller never sees an old count, even when the library is
    // missing.
    count = 0;
    if (!f) {
        return missing;
    }
    // Must start at zero: a 4-byte write by the library would otherwise leave stray bits in the
    // rest of the slot.
    std::uint64_t slot = 0;
    const status_t result = call(*f, &slot);
    // Taken over whatever the status, so after a failed call the count is what the library wrote,
    // or 0 if it wrote nothing.
    count = low_word(slot);
    return result;
}

} // namespace

// The table goes first because its pointers lead into the module and mean nothing once that is
// unloaded. No call may still be running on another thread at this point.
runtime_api::~runtime_api()
{
    delete functions_;
    if (module_) {
        dlclose(module_);
    }
}

// Runs the load under call_once, so threads that arrive together wait for one attempt and then see
// the same result. A failed attempt counts as done too: the pointer stays null for the life of
// this object, and installing the library later needs a new object.
const runtime_api::functions* runtime_api::loaded()
{
    std::call_once(load_once_, [this] {
        // RTLD_NOW resolves the library's undefined functions here, so a broken dependency shows
        // up as a failed load and not in the middle of a later call. RTLD_LOCAL keeps its symbols
        // from serving libraries loaded afterwards.
        void* module = dlopen(library_file, RTLD_NOW | RTLD_LOCAL);
        // Information of the device layer, at debug level: the info level
        // is the log's record of the user's actions.
        if (!module) {
            qDebug() << "FTDI D2XX library" << library_file
                     << "is not installed, no D2XX device will be listed";
            return;
        }
        auto table = new functions;
        bool complete = true;
        // Casts the address to the type of the field it is given, so the field's declaration alone
        // decides the signature used. A missing name does not stop the search, which lets the log
        // list all the missing ones in one go.
        auto find = [&](auto& slot, const char* name) {
            slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(module, name));
            if (!slot) {
                qDebug() << "FTDI D2XX library" << library_file << "lacks" << name;
                complete = false;
            }
        };
        find(table->list_devices, "FT_ListDevices");
        find(table->open_ex, "FT_OpenEx");
        find(table->close, "FT_Close");
        find(table->read, "FT_Read");
        find(table->write, "FT_Write");
        find(table->purge, "FT_Purge");
        find(table->get_queue_status, "FT_GetQueueStatus");
        find(table->get_modem_status, "FT_GetModemStatus");
        find(table->set_bit_mode, "FT_SetBitMode");
        find(table->get_bit_mode, "FT_GetBitMode");
        find(table->set_latency_timer, "FT_SetLatencyTimer");
        find(table->set_timeouts, "FT_SetTimeouts");
        find(table->set_usb_parameters, "FT_SetUSBParameters");
        find(table->read_ee, "FT_ReadEE");
        find(table->write_ee, "FT_WriteEE");
        find(table->ee_ua_read, "FT_EE_UARead");
        find(table->ee_ua_write, "FT_EE_UAWrite");
        // All or nothing: a library that lacks even one function is treated as not installed,
        // which is what lets the methods test only the table pointer.
        if (!complete) {
            delete table;
            dlclose(module);
            return;
        }
        // The members are set only once the table is complete, so the destructor finds either both
        // or neither.
        module_ = module;
        functions_ = table;
    });
    return functions_;
}

status_t runtime_api::list_count(std::uint32_t& count)
{
    return counting_call(loaded(), status::device_not_found, count,
                         [](const functions& f, std::uint64_t* slot) {
                             return f.list_devices(slot, nullptr, list_number_only);
                         });
}

// Asks for one device's text, with open_flag choosing which text: a flag of 1 goes out as
// 0x40000001.
status_t runtime_api::list_by_index(std::uint32_t index, std::uint32_t open_flag, list_text& text)
{
    // Leaves an empty string for the caller if the library is missing or writes nothing.
    text[0] = '\0';
    const functions* f = loaded();
    if (!f) {
        return status::device_not_found;
    }
    // The index travels as the pointer's value, so index 2 is passed as address 2 and is not read
    // through.
    const status_t result = f->list_devices(reinterpret_cast<void*>(static_cast<std::uintptr_t>(index)), text,
                                            list_by_index_flag | open_flag);
    // Ends the text inside the buffer even if the library filled it to the last byte.
    text[list_text_size - 1] = '\0';
    return result;
}

status_t runtime_api::open_ex(const std::string& key, std::uint32_t open_flag, handle_t& handle)
{
    // The handle stays null unless the library stores one, so a failed open leaves no old value
    // behind.
    handle = nullptr;
    const functions* f = loaded();
    if (!f) {
        return status::device_not_found;
    }
    // The library's parameter is not const, hence the cast; the key's characters need to live only
    // for the length of this call.
    return f->open_ex(const_cast<char*>(key.c_str()), open_flag, &handle);
}

status_t runtime_api::close(handle_t handle)
{
    const functions* f = loaded();
    return f ? f->close(handle) : status::invalid_handle;
}

status_t runtime_api::read(handle_t handle, void* buffer, std::uint32_t size, std::uint32_t& received)
{
    return counting_call(
        loaded(), status::invalid_handle, received,
        [&](const functions& f, std::uint64_t* slot) { return f.read(handle, buffer, size, slot); });
}

status_t runtime_api::write(handle_t handle, const void* data, std::uint32_t size, std::uint32_t& written)
{
    return counting_call(
        loaded(), status::invalid_handle, written,
        [&](const functions& f, std::uint64_t* slot) { return f.write(handle, data, size, slot); });
}

status_t runtime_api::purge(handle_t handle, std::uint32_t mask)
{
    const functions* f = loaded();
    return f ? f->purge(handle, mask) : status::invalid_handle;
}

status_t runtime_api::get_queue_status(handle_t handle, std::uint32_t& queued)
{
    return counting_call(
        loaded(), status::invalid_handle, queued,
        [&](const functions& f, std::uint64_t* slot) { return f.get_queue_status(handle, slot); });
}

status_t runtime_api::get_modem_status(handle_t handle, std::uint32_t& modem_status)
{
    return counting_call(
        loaded(), status::invalid_handle, modem_status,
        [&](const functions& f, std::uint64_t* slot) { return f.get_modem_status(handle, slot); });
}

status_t runtime_api::set_bit_mode(handle_t handle, std::uint8_t mask, std::uint8_t mode)
{
    const functions* f = loaded();
    return f ? f->set_bit_mode(handle, mask, mode) : status::invalid_handle;
}

// Goes through the wide slot although the result is one byte, so a library that writes more than a
// byte cannot overrun the caller's pins. A slot of 0x1F3 gives pins 0xF3, and a missing library
// gives 0.
status_t runtime_api::get_bit_mode(handle_t handle, std::uint8_t& pins)
{
    std::uint32_t lines = 0;
    const status_t result =
        counting_call(loaded(), status::invalid_handle, lines,
                      [&](const functions& f, std::uint64_t* slot) { return f.get_bit_mode(handle, slot); });
    pins = static_cast<std::uint8_t>(lines & 0xFFu);
    return result;
}

status_t runtime_api::set_latency_timer(handle_t handle, std::uint8_t latency_ms)
{
    const functions* f = loaded();
    return f ? f->set_latency_timer(handle, latency_ms) : status::invalid_handle;
}

status_t runtime_api::set_timeouts(handle_t handle, std::uint32_t read_timeout_ms,
                                   std::uint32_t write_timeout_ms)
{
    const functions* f = loaded();
    return f ? f->set_timeouts(handle, read_timeout_ms, write_timeout_ms) : status::invalid_handle;
}

status_t runtime_api::set_usb_parameters(handle_t handle, std::uint32_t in_size, std::uint32_t out_size)
{
    const functions* f = loaded();
    return f ? f->set_usb_parameters(handle, in_size, out_size) : status::invalid_handle;
}

// Passes the caller's 16-bit value directly, without a wide slot, as the library's type here has a
// fixed width. The offset counts 16-bit words, so offset 3 is bytes 6 and 7.
status_t runtime_api::read_ee(handle_t handle, std::uint32_t word_offset, std::uint16_t& value)
{
    value = 0;
    const functions* f = loaded();
    return f ? f->read_ee(handle, word_offset, &value) : status::invalid_handle;
}

status_t runtime_api::write_ee(handle_t handle, std::uint32_t word_offset, std::uint16_t value)
{
    const functions* f = loaded();
    return f ? f->write_ee(handle, word_offset, value) : status::invalid_handle;
}

status_t runtime_api::ee_ua_read(handle_t handle, std::uint8_t* data, std::uint32_t size, std::uint32_t& read)
{
    return counting_call(
        loaded(), status::invalid_handle, read,
        [&](const functions& f, std::uint64_t* slot) { return f.ee_ua_read(handle, data, size, slot); });
}

status_t runtime_api::ee_ua_write(handle_t handle, const std::uint8_t* data, std::uint32_t size)
{
    const functions* f = loaded();
    return f ? f->ee_ua_write(handle, data, size) : status::invalid_handle;
}

} // namespace d2xx
