// The PE6 firmware update through the core against the emulator's flash.

#include "hw/flash_update/jump_block.h"
#include "hw/flash_update/placeholder_firmware.h"
#include "hw/serial_port/serial_port.h"

#include "pe6_fixture.h"

namespace {

using namespace pe6_test;
using bytes = std::vector<std::uint8_t>;

// Reads the 24-bit address that follows the command byte, high byte first: 20 01 20 00 gives
// 0x012000. at() throws on a frame with fewer than four bytes.
std::uint32_t frame_address(const sim::spi_nor::frame& frame)
{
    return std::uint32_t{frame.bytes.at(1)} << 16 | std::uint32_t{frame.bytes.at(2)} << 8 | frame.bytes.at(3);
}

// The emulated ports, listed as if they were real ones.
class real_looking_backend : public serial_port::backend
{
public:
    // Holds a reference and does not own the inner backend, which therefore has to outlive this
    // one.
    explicit real_looking_backend(serial_port::backend& inner) : inner_(inner) {}
    std::vector<serial_port::port_info> ports() override { return inner_.ports(); }
    std::unique_ptr<serial_port::port> make_port(const serial_port::port_info& info) override
    {
        return inner_.make_port(info);
    }

private:
    serial_port::backend& inner_;
};

class Pe6Update : public Pe6Fixture
{
protected:
    // Runs one update to its end and returns the code the core left in its holder, -1 for none. A
    // refusal thrown by launch_fw_update itself comes straight out of this call instead.
    int update(const bytes& image)
    {
        core->launch_fw_update(image, serial);
        EXPECT_TRUE(test_wait::until([&] { return !core->update_busy(); }));
        return held_code(core->exception_holder);
    }
};

TEST_F(Pe6Update, BuiltInImageTakesTheDeviceFromVersionOneToTwo)
{
    const flash_update::firmware_image image = pe6::builtin_firmware();
    EXPECT_EQ(image.version, 2);
    // The built-in image is a placeholder, which is accepted here because the backend is a
    // simulated one.
    EXPECT_TRUE(flash_update::is_placeholder(image.bytes));

    open();
    ASSERT_TRUE(core->update.is_needed(image));
    EXPECT_EQ(update(image.bytes), -1);
    EXPECT_TRUE(core->update_done);
    EXPECT_TRUE(log.contains("Flash memory test before update = true"));
    EXPECT_TRUE(log.contains("Jump command injected OK, proceeding with firmware update"));
    EXPECT_TRUE(log.contains("New fw version = 2"));
    EXPECT_TRUE(went_through(10, "Done! New firmware version: 0.2"));
    // The last status is back at state 1 with no text, the state in which open() left the core.
    EXPECT_EQ(status_history().back(), std::make_pair(1, std::string()));

    // The jump block's sector is erased before the block is programmed.
    const auto erases = device->flash_frames_of(0x20);
    ASSERT_FALSE(erases.empty());
    EXPECT_EQ(frame_address(erases.front()), flash_update::jump_block_address & ~0xFFFu);
    const auto lines = log.lines();
    // Gives the index of the first line equal to the text, or lines.size() when there is none.
    const auto at = [&](const std::string& text) {
        return std::find(lines.begin(), lines.end(), text) - lines.begin();
    };
    EXPECT_LT(at("erasing"), at("programming"));
    EXPECT_LT(at("programming"), at("read back"));
    EXPECT_EQ(device->flash_bytes(flash_update::jump_block_address, 32),
              bytes(flash_update::jump_block.begin(), flash_update::jump_block.end()));

    bytes grown = image.bytes;
    // The expected image is filled up with zeros to the next multiple of 256: 1000 bytes become
    // 1024. A size that is already a multiple gains a whole page, so 512 becomes 768.
    grown.resize((grown.size() / 256 + 1) * 256, 0);
    EXPECT_EQ(device->flash_bytes(0, static_cast<std::uint32_t>(grown.size())), grown);
    EXPECT_EQ(device->reboots(), 1u);
    EXPECT_EQ(device->version(), 2);
    // The same image was needed before the update; now that the device reports version 2 it no
    // longer is.
    EXPECT_FALSE(core->update.is_needed(image));
    EXPECT_TRUE(log.contains("Firmware version on device = 2 FW version on PC: 2"));
    // Status requests are the frame 00 00 00 02 1A.
    EXPECT_FALSE(device->words_of(2).empty());
    EXPECT_EQ(pe6::config_loader::frame(2, 0), (bytes{0x00, 0x00, 0x00, 0x02, 0x1A}));
}

TEST_F(Pe6Update, JumpBlockThatDoesNotTakeStopsBeforeAnyErase)
{
    device->set_jump_block_stuck(true);
    open();
    EXPECT_EQ(update(bytes(1000, 0x42)), hw::HW_hardware_fault);
    // went_through compares the whole text, so this string has to equal the core's message letter
    // for letter.
    EXPECT_TRUE(went_through(10, "Critical error, aboring firmware update to protect device"));
    // Only the jump block's own sector was erased.
    for (const auto& frame : device->flash_frames_of(0x20))
        EXPECT_EQ(frame_address(frame), flash_update::jump_block_address & ~0xFFFu);
    EXPECT_FALSE(core->update_done);
    // With no reboot the device goes on running the firmware it had.
    EXPECT_EQ(device->reboots(), 0u);
}

TEST_F(Pe6Update, DeviceThatDoesNotStartAfterTheRebootIsNotResponding)
{
    device->set_reboot_start(false);
    open();
    EXPECT_EQ(update(bytes(1000, 0x42)), hw::HW_not_responding);
    EXPECT_FALSE(core->update_done);
    // The reboot did happen, so the failure belongs to the wait for the device afterwards, not to
    // the writing of the flash.
    EXPECT_EQ(device->reboots(), 1u);
}

TEST_F(Pe6Update, PlaceholderNeverGoesToARealPort)
{
    open();
    // The backend is swapped after open(), so the core is already connected and what changes is
    // how the ports are regarded.
    serial_port::set_backend(std::make_shared<real_looking_backend>(serial_env.serial()));
    ASSERT_FALSE(serial_port::simulated_backend());
    const flash_update::firmware_image image = pe6::builtin_firmware();
    EXPECT_FALSE(core->update.is_needed(image));
    // Removes the traffic of open(), so that words found below could come only from the launch.
    device->clear_words();
    try {
        // The refusal is thrown to the caller before an update gets going: no word reaches the
        // device and the core is not left busy.
        core->launch_fw_update(image.bytes, serial);
        FAIL() << "placeholder launched";
    } catch (const hw::exception& e) {
        EXPECT_EQ(e.code(), hw::HW_invalid_firmware);
    }
    EXPECT_TRUE(device->words().empty());
    EXPECT_FALSE(core->update_busy());
}

} // namespace
