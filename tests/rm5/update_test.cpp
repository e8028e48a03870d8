// The RM5 firmware update through the core against the emulator's flash.

#include "hw/d3xx/d3xx_library.h"
#include "hw/exception.h"
#include "hw/flash_update/jump_block.h"
#include "hw/flash_update/placeholder_firmware.h"

#include "rm5_fixture.h"

namespace {

using namespace rm5_test;
using bytes = std::vector<std::uint8_t>;

// Byte 0 of a frame is the command and bytes 1 to 3 the address, highest byte first: 02 00 01 00
// gives 256. A frame too short to hold an address makes at() throw and fails the test.
std::vector<std::uint32_t> frame_addresses(const std::vector<sim::spi_nor::frame>& frames)
{
    std::vector<std::uint32_t> addresses;
    for (const auto& frame : frames)
        addresses.push_back(std::uint32_t{frame.bytes.at(1)} << 16 | std::uint32_t{frame.bytes.at(2)} << 8 |
                            frame.bytes.at(3));
    return addresses;
}

// The simulated devices behind a loader that says it is the real library.
class hardware_loader : public d3xx::library_loader
{
public:
    explicit hardware_loader(std::shared_ptr<d3xx::library_loader> inner) : inner_(std::move(inner)) {}
    // Loading is the one thing passed on to the simulated loader; whatever else the base class
    // answers stays as it is there.
    std::shared_ptr<d3xx::api> load(d3xx::variant which) override { return inner_->load(which); }

private:
    std::shared_ptr<d3xx::library_loader> inner_;
};

class Rm5Update : public Rm5Fixture
{
protected:
    // Runs an update to its end; the code it left (-1 none).
    int update(const bytes& image)
    {
        // The update runs in the background and leaves its failure in the core's exception holder,
        // which is read once the core is no longer busy.
        core->launch_fw_update(image, serial);
        EXPECT_TRUE(test_wait::until([&] { return !core->update_busy(); }));
        return held_code(core->exception_holder);
    }

    void put_jump_block()
    {
        // Puts the block straight into the emulated flash, past the SPI commands, so it does not
        // show up among the recorded write frames.
        device->set_flash_bytes(flash_update::jump_block_address,
                                bytes(flash_update::jump_block.begin(), flash_update::jump_block.end()));
    }
};

TEST_F(Rm5Update, IsNeededOnlyForAReadyOlderDevice)
{
    open();
    // The device must be both older and ready: 5 against 6 needs the update, 6 against 6 does not,
    // and a device that is not ready is turned down whatever its version, with a line in the log.
    device->set_version(5);
    EXPECT_TRUE(core->update.is_needed(6));
    device->set_version(6);
    EXPECT_FALSE(core->update.is_needed(6));
    device->set_version(5);
    device->set_ready(false);
    EXPECT_FALSE(core->update.is_needed(6));
    EXPECT_TRUE(log.contains("Unexpected behavior, aboring update"));
}

TEST_F(Rm5Update, PresentJumpBlockIsKeptAndTheImageGoesInOneSectorAndFourPages)
{
    put_jump_block();
    open();
    bytes image(1000);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>(i ^ 0x5A);
    EXPECT_EQ(update(image), -1);
    EXPECT_TRUE(core->update_done);
    EXPECT_EQ(core->status.get().state, 1);
    EXPECT_EQ(core->progress.get(), 100);

    EXPECT_TRUE(log.contains("Flash memory test before update = true"));
    EXPECT_TRUE(log.contains("Jump command found, ok to proceed with firmware update"));
    EXPECT_TRUE(went_through(10, "Recovery firmware valid, proceeding with update"));
    // 0x20 is the sector erase and 0x02 the page program. 1000 bytes fit in one sector and take
    // four pages of 256, and no frame goes to the jump block, which was already there.
    EXPECT_EQ(frame_addresses(device->flash_frames_of(0x20)), std::vector<std::uint32_t>{0});
    EXPECT_EQ(frame_addresses(device->flash_frames_of(0x02)), (std::vector<std::uint32_t>{0, 256, 512, 768}));
    bytes grown = image;
    // The last page is filled up with 24 zero bytes, from 1000 to 1024.
    grown.resize(1024, 0);
    EXPECT_EQ(device->flash_bytes(0, 1024), grown);
    EXPECT_EQ(device->reboots(), 1u);
    EXPECT_EQ(device->words().front(), 0x0A000003u); // flash access before the probe
}

TEST_F(Rm5Update, JumpBlockThatDoesNotTakeStopsBeforeAnyErase)
{
    // The emulator keeps the jump block from being stored. The update may try to write it, but on
    // finding it still absent has to stop while the old firmware is untouched: one write frame, no
    // erase and no reboot.
    device->set_jump_block_stuck(true);
    open();
    EXPECT_EQ(update(bytes(1000, 0x42)), hw::HW_hardware_fault);
    EXPECT_EQ(core->status.get().text, "Critical error, aboring firmware update to protect device");
    EXPECT_TRUE(device->flash_frames_of(0x20).empty());
    EXPECT_EQ(frame_addresses(device->flash_frames_of(0x02)),
              std::vector<std::uint32_t>{flash_update::jump_block_address});
    EXPECT_FALSE(core->update_done);
    EXPECT_EQ(device->reboots(), 0u);
}

TEST_F(Rm5Update, BuiltInImageTakesTheDeviceFromVersionFiveToSix)
{
    // Runs the whole path with no jump block in place, so the update has to write it first, then
    // the image, and then find version 6 after the reboot.
    const flash_update::firmware_image image = rm5::builtin_firmware();
    EXPECT_EQ(image.version, 6);
    EXPECT_TRUE(flash_update::is_placeholder(image.bytes));

    device->set_version(5);
    open();
    ASSERT_TRUE(core->update.is_needed(image));
    EXPECT_EQ(update(image.bytes), -1);
    EXPECT_TRUE(core->update_done);
    EXPECT_TRUE(log.contains("Jump command injected OK, proceeding with firmware update"));
    EXPECT_TRUE(log.contains("New fw version = 6"));
    // Looks up each text in the history on its own; the order of the steps is not checked here.
    for (const char* text :
         {"Updating device firmware - checking recovery firmware.", "Fixing recovery firmware",
          "Recovery firmware fixed, proceeding with update", "Erasing old firmware", "Writing new firmware",
          "Rebooting with new firmware", "Done! New firmware version: 0.6"})
        EXPECT_TRUE(went_through(10, text)) << text;
    EXPECT_EQ(status_history().back(), std::make_pair(1, std::string()));
    bytes grown = image.bytes;
    // The image grows to the next full page, and by a whole page of zeros if it already ends on
    // one: 1000 bytes become 1024, and 1024 become 1280.
    grown.resize((grown.size() / 256 + 1) * 256, 0);
    EXPECT_EQ(device->flash_bytes(0, static_cast<std::uint32_t>(grown.size())), grown);
    EXPECT_EQ(device->flash_bytes(flash_update::jump_block_address, 32),
              bytes(flash_update::jump_block.begin(), flash_update::jump_block.end()));

    // The emulator reports the new version after its reboot, so the same image is no longer
    // needed.
    EXPECT_EQ(rm5::decode(device->status_word()).fw_version, 6);
    EXPECT_FALSE(core->update.is_needed(image));
    EXPECT_TRUE(log.contains("Firmware version on device = 6 FW version on PC: 6"));
}

TEST_F(Rm5Update, DeviceThatDoesNotStartAfterTheRebootIsNotResponding)
{
    put_jump_block();
    // The reboot itself is carried out and counted, but the device does not come up again, so the
    // update must end as failed and not as done.
    device->set_reboot_start(false);
    open();
    EXPECT_EQ(update(bytes(1000, 0x42)), hw::HW_not_responding);
    EXPECT_FALSE(core->update_done);
    EXPECT_EQ(device->reboots(), 1u);
}

TEST_F(Rm5Update, PlaceholderNeverGoesToARealDevice)
{
    // Swapped before open(), so the core meets the emulated device through a library that does not
    // count as simulated. The assertion below makes sure of that, as the refusal depends on it.
    d3xx::set_library_loader(std::make_shared<hardware_loader>(env.d3xx().shared_from_this()));
    ASSERT_FALSE(d3xx::simulated_library());
    open();
    const flash_update::firmware_image image = rm5::builtin_firmware();
    EXPECT_FALSE(core->update.is_needed(image));
    // Drops the words sent so far. The launch has to throw in the caller, before any word goes out
    // and before an update is under way.
    device->clear_words();
    try {
        core->launch_fw_update(image.bytes, serial);
        FAIL() << "placeholder launched";
    } catch (const hw::exception& e) {
        EXPECT_EQ(e.code(), hw::HW_invalid_firmware);
    }
    EXPECT_TRUE(device->words().empty());
    EXPECT_FALSE(core->update_busy());
}

TEST_F(Rm5Update, SmallFlashIsRefusedBeforeAnythingIsWritten)
{
    // A second device with its own serial number, as the fixture's has the default flash. The
    // lambda is called on the spot and returns a copy of that default with another identity and a
    // size of 0x400000 bytes, 4 MiB.
    auto small = std::make_shared<sim::rm5_device>("6404620A0002", [] {
        sim::spi_nor::config flash = sim::rm5_device::default_flash();
        flash.manufacturer = 0x9D;
        flash.device = 0x15;
        flash.memory_size = 0x400000;
        return flash;
    }());
    small->plug_into(env);
    core->open({"6404620A0002", "RM5-CORE"});
    core->launch_fw_update(bytes(1000, 0x42), "6404620A0002");
    ASSERT_TRUE(test_wait::until([&] { return !core->update_busy(); }));
    // Here the launch itself succeeds and the refusal comes from the running update, so it is
    // found in the holder. Neither an erase nor a page write was sent by then.
    EXPECT_EQ(held_code(core->exception_holder), hw::HW_hardware_fault);
    EXPECT_TRUE(small->flash_frames_of(0x20).empty());
    EXPECT_TRUE(small->flash_frames_of(0x02).empty());
}

} // namespace
