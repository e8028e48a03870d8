/*
 * Reads and rewrites the USB product id in the EEPROM of the first attached device whose
 * description belongs to one of two known families. A bus session is held from before the search
 * until the device is closed, and the search hands over a description, by which the device is
 * opened. Reading fetches the one word that holds the id. Rewriting splits by family: one passes
 * the change to an injected writer and saves and restores four user-area bytes around it, the
 * other rewrites all 128 words with a fresh checksum. The update methods own the handle they
 * receive and close it on each path.
 */
#include "features/devices/eeprom/product_id_tool.h"

#include "hw/drivers/ftdi/ftdi_lock.h"

#include <QDebug>

#include <array>
#include <cstring>
#include <thread>

namespace ftdi_eeprom {

namespace {

constexpr std::uint32_t product_id_word = 2;
constexpr std::uint32_t checksum_word = 127;
constexpr std::uint32_t eeprom_words = 128;
constexpr std::uint32_t user_area_backup_bytes = 4;

// The sum covers words 0 to 17 and 64 to 126. Word 127 is left out because it holds the sum
// itself, and words 18 to 63 can change without making it stale.
bool in_checksum(std::uint32_t address)
{
    return address < checksum_word && (address < 18 || address > 63);
}

// strnlen bounds the scan, so a description that fills the buffer without a terminator gives at
// most list_text_size characters.
std::string text_of(const d2xx::list_text& text)
{
    return std::string(text, strnlen(text, d2xx::list_text_size));
}

// Compares the whole string, case included, so a further model has to be listed here before
// search() finds it.
bool is_mirrow(const std::string& description)
{
    return description == "MIRROW" || description == "MIRROW V2";
}

bool is_kt(const std::string& description)
{
    return description == "Halvin KT1" || description == "Halvin KT2" || description == "Halvin KT3" ||
           description == "Halvin KT4";
}

// Drops the status of the close, so the callers' answers rest on the EEPROM operations before it.
void close_device(d2xx::handle_t handle)
{
    d2xx::backend()->close(handle);
}

} // namespace

std::uint16_t kt_checksum(const std::uint16_t (&words)[128])
{
    std::uint16_t checksum = 0xAAAA;
    for (std::uint32_t address = 0; address < checksum_word; ++address) {
        if (!in_checksum(address)) {
            continue;
        }
        checksum = static_cast<std::uint16_t>(checksum ^ words[address]);
        // The rotation makes the sum depend on the order of the words too. From 0xAAAA with a
        // first word of 0x0001, the XOR gives 0xAAAB, the shift gives 0x15556, the old top bit
        // returns as bit 0 for 0x15557, and the cast keeps 0x5557.
        checksum = static_cast<std::uint16_t>((checksum << 1) | (checksum >> 15));
    }
    return checksum;
}

product_id_tool::product_id_tool(std::shared_ptr<program_data_writer> writer,
                                 std::chrono::milliseconds settle)
    : writer_(std::move(writer)), settle_(settle)
{}

// Takes no bus session of its own; get_pid() and set_pid() reach it through search() with theirs
// already open.
unsigned product_id_tool::get_n_ftdi_devices()
{
    std::uint32_t count = 0;
    if (d2xx::backend()->list_count(count) != d2xx::status::ok) {
        qDebug() << "Error getting devices count";
        return count_failed;
    }
    return count;
}

// ok tells that the listing worked, not that a device matched: with only unknown devices attached
// it is true and the type stays none. It is false when nothing is attached, or when the count or a
// listing fails. The first match in list order ends the loop.
product_id_tool::search_result product_id_tool::search()
{
    search_result result;
    const unsigned count = get_n_ftdi_devices();
    if (count == 0 || count == count_failed) {
        return result;
    }
    qDebug() << "DEV MON: List devices found: " << count << " devices";
    for (std::uint32_t index = 0; index < count; ++index) {
        d2xx::list_text text = {};
        if (d2xx::backend()->list_by_index(index, d2xx::open_by_description, text) != d2xx::status::ok) {
            qDebug() << "DEV MON: listing devices failed @ index :" << index;
            return result;
        }
        const std::string description = text_of(text);
        // Kept whether or not it matches, because set_pid() falls back on it.
        if (index == 0) {
            result.first_description = description;
        }
        qDebug() << "Found: " << description.c_str();
        if (is_mirrow(description) || is_kt(description)) {
            result.type = is_mirrow(description) ? device_type::mirrow : device_type::kt;
            result.index = index;
            result.description = description;
            break;
        }
    }
    result.ok = true;
    return result;
}

int product_id_tool::get_pid()
{
    // One bus operation from the search to the close: no D2XX operation of
    // the program and no listing of the devices monitor comes in between.
    const d2xx::bus_session session;
    const search_result found = search();
    if (!found.ok || found.type == device_type::none) {
        return -1;
    }
    d2xx::handle_t handle = nullptr;
    const d2xx::status_t opened =
        d2xx::backend()->open_ex(found.description, d2xx::open_by_description, handle);
    if (opened != d2xx::status::ok) {
        qDebug() << "DEV MON: FAILED to open FT DEVICE @ index :" << found.index << "error = " << opened;
        return -1;
    }
    std::uint16_t pid = 0;
    const d2xx::status_t read = d2xx::backend()->read_ee(handle, product_id_word, pid);
    // Closed before the status is looked at, so a failed read does not leave the device open.
    close_device(handle);
    if (read != d2xx::status::ok) {
        qDebug() << "DEV MON: FAILED to read the product id, error = " << read;
        return -1;
    }
    // Widened from 16 bits to int: 0xFFFF comes back as 65535 and cannot be mistaken for -1.
    return pid;
}

bool product_id_tool::set_pid(int pid)
{
    // Keeps the later casts to 16 bits exact; 0x10000 would otherwise be written as 0.
    if (pid < 0 || pid > 0xFFFF) {
        qDebug() << "DEV MON: invalid product id" << pid;
        return false;
    }
    // One bus operation from the search to the close: no D2XX operation of
    // the program and no listing of the devices monitor comes in between,
    // however long the settling pause and the EEPROM rewrite take.
    const d2xx::bus_session session;
    const search_result found = search();
    if (!found.ok) {
        return false;
    }
    if (found.type == device_type::mirrow) {
        qDebug() << "Working on RM device";
    } else if (found.type == device_type::kt) {
        qDebug() << "Working on KT device";
    }
    // Without a match the first listed device is opened, and only closed.
    const std::string& description =
        found.type == device_type::none ? found.first_description : found.description;
    d2xx::handle_t handle = nullptr;
    const d2xx::status_t opened = d2xx::backend()->open_ex(description, d2xx::open_by_description, handle);
    // The pause comes before the status test, so a failed open waits as well; a settle time of
    // zero skips it.
    if (settle_.count() > 0) {
        std::this_thread::sleep_for(settle_);
    }
    if (opened != d2xx::status::ok) {
        qDebug() << "DEV MON: FAILED to open FT Device @ index :" << found.index << "error = " << opened;
        return false;
    }
    // The update methods take over the handle and close it; only the none case closes it here.
    switch (found.type) {
    case device_type::mirrow:
        return update_mirrow(handle, static_cast<std::uint16_t>(pid));
    case device_type::kt:
        return update_kt(handle, static_cast<std::uint16_t>(pid));
    case device_type::none:
        break;
    }
    qDebug() << "Unknown device type";
    close_device(handle);
    return false;
}

// The saved bytes are written back whatever the programming answered, and true needs both the
// programming and the restore to succeed.
bool product_id_tool::update_mirrow(d2xx::handle_t handle, std::uint16_t pid)
{
    std::array<std::uint8_t, user_area_backup_bytes> backup = {};
    std::uint32_t read = 0;
    const d2xx::status_t backed_up =
        d2xx::backend()->ee_ua_read(handle, backup.data(), user_area_backup_bytes, read);
    // Without a good backup the restore below would write garbage over the
    // device id.
    if (backed_up != d2xx::status::ok || read != user_area_backup_bytes) {
        qDebug() << "could not back up device ID, aborting, error = " << backed_up;
        close_device(handle);
        return false;
    }
    qDebug() << "backing up device ID" << backup[0] << backup[1] << backup[2] << backup[3];
    // Four zero bytes count as no device id, and the method stops before anything is written.
    if (backup == std::array<std::uint8_t, user_area_backup_bytes>{}) {
        qDebug() << "empty device ID, aborting to preserve EEPROM.";
        close_device(handle);
        return false;
    }

    // With d2xx_program_data_writer this comes back as not_supported; the restore still runs and
    // the answer is false.
    const d2xx::status_t programmed = writer_->write_product_id(handle, pid);
    bool result = programmed == d2xx::status::ok;
    if (result) {
        qDebug() << "RM device update to Os X 10.9 done";
    } else {
        qDebug() << "RM device update to Os X 10.9 FAILED!! reason=" << programmed;
    }

    // Programming rewrites the EEPROM: put every backed-up byte of the
    // device id back, the fourth included.
    qDebug() << "restoring device ID";
    const d2xx::status_t restored =
        d2xx::backend()->ee_ua_write(handle, backup.data(), user_area_backup_bytes);
    if (restored != d2xx::status::ok) {
        qDebug() << "restoring device ID FAILED, error = " << restored;
        // Overrides a successful programming: a new product id with the device id not restored
        // counts as a failure.
        result = false;
    }
    close_device(handle);
    return result;
}

// Reads all 128 words before writing the first, so a failed read leaves the device as it was. The
// id is changed before the checksum is computed, because word 2 is among the words summed.
bool product_id_tool::update_kt(d2xx::handle_t handle, std::uint16_t pid)
{
    // The size has to stay 128, as kt_checksum() takes a reference to an array of exactly that
    // length.
    std::uint16_t words[eeprom_words] = {};
    for (std::uint32_t address = 0; address < eeprom_words; ++address) {
        if (d2xx::backend()->read_ee(handle, address, words[address]) != d2xx::status::ok) {
            qDebug() << "could not read eeprom content, aborting";
            close_device(handle);
            return false;
        }
    }
    words[product_id_word] = pid;

    // Logs the words that enter the checksum, with the new product id already in place; addresses
    // are decimal, contents hexadecimal.
    for (std::uint32_t address = 0; address < checksum_word; ++address) {
        if (in_checksum(address)) {
            qDebug() << "EEprom @ " << address << "=" << Qt::hex << words[address];
        }
    }
    const std::uint16_t checksum = kt_checksum(words);
    qDebug() << "\n\nold Checksum is" << Qt::hex << words[checksum_word];
    qDebug() << "\n\nnew Checksum is" << Qt::hex << checksum;
    words[checksum_word] = checksum;
    qDebug() << "Writing new eeprom...";

    // The user-area words go back as they were read. Addresses rise, so the checksum in word 127
    // is written last.
    for (std::uint32_t address = 0; address < eeprom_words; ++address) {
        if (d2xx::backend()->write_ee(handle, address, words[address]) != d2xx::status::ok) {
            qDebug() << "could not write eeprom content, FATAL ERROR, aborting";
            close_device(handle);
            return false;
        }
    }
    close_device(handle);
    return true;
}

} // namespace ftdi_eeprom
