// The SPI-flash firmware update shared by the RM5 and PE6, driven against a
// simulated memory through a plain transport, with the family's status and
// reboot played by the test. Pauses run on a clock that moves only when the
// update pauses.

#include "hw/exception.h"
#include "hw/flash_update/jump_block.h"
#include "hw/flash_update/placeholder_firmware.h"
#include "hw/flash_update/spi_flash_update.h"
#include "hw/simulated/spi_nor/spi_nor.h"
#include "hw/status.h"
#include "vel_cpp/utils/vel_semaphore.h"

#include "log_lines.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using bytes = std::vector<std::uint8_t>;
using flash_update::jump_block;
using flash_update::jump_block_address;

// Both callbacks share one time point, kept alive by their copies of the pointer after this
// function returns. A sleep returns at once and just moves the clock, so long pauses cost no test
// time; a loop that watched the clock without sleeping would never end.
mem_flash_spi_timing virtual_timing()
{
    auto now = std::make_shared<std::chrono::steady_clock::time_point>();
    mem_flash_spi_timing timing;
    timing.clock.now = [now] { return *now; };
    timing.clock.sleep = [now](std::chrono::microseconds duration) { *now += duration; };
    return timing;
}

// The memory as the family's loader reaches it.
class memory_link
{
public:
    // The update takes its transport as a template argument, so no base class is needed; calls
    // pass to the simulated memory unchanged.
    explicit memory_link(sim::spi_nor& memory) : memory_(memory) {}
    void spi_set_cs(std::uint8_t level) { memory_.spi_set_cs(level); }
    std::uint8_t spi_transfer(std::uint8_t byte) { return memory_.spi_transfer(byte); }
    void spi_write_block(const bytes& block) { memory_.spi_write_block(block); }

private:
    // Not owned. The fixture declares its memory before the link, so the memory is built first and
    // destroyed last.
    sim::spi_nor& memory_;
};

// The two ids decide whether the update recognises the memory, and the size whether the jump block
// fits, so tests pick a refusal by these arguments.
sim::spi_nor::config memory_of(std::uint8_t manufacturer, std::uint8_t device, std::uint32_t size)
{
    sim::spi_nor::config c;
    c.manufacturer = manufacturer;
    c.device = device;
    c.memory_size = size;
    // Pages go out a fixed pause apart with no status poll between them: the
    // memory is done by then.
    c.busy_polls = 0;
    return c;
}

// Page programs (command 0x02, 24-bit address) in order.
std::vector<std::uint32_t> program_addresses(const sim::spi_nor& memory)
{
    std::vector<std::uint32_t> addresses;
    for (const auto& frame : memory.frames_of(0x02)) {
        // Byte 0 is the command; the address follows with its highest byte first, so 00 01 00
        // gives 256. A frame too short makes at() throw instead of reading past its end.
        addresses.push_back(std::uint32_t{frame.bytes.at(1)} << 16 | std::uint32_t{frame.bytes.at(2)} << 8 |
                            frame.bytes.at(3));
    }
    return addresses;
}

// Sector erases (command 0x20) in order, with the address laid out as in a page program. Each one
// clears 4096 bytes.
std::vector<std::uint32_t> erase_addresses(const sim::spi_nor& memory)
{
    std::vector<std::uint32_t> addresses;
    for (const auto& frame : memory.frames_of(0x20)) {
        addresses.push_back(std::uint32_t{frame.bytes.at(1)} << 16 | std::uint32_t{frame.bytes.at(2)} << 8 |
                            frame.bytes.at(3));
    }
    return addresses;
}

// Owns the simulated memory, the played device state and the objects the update reports into, so a
// test can read them all after do_update. The hooks capture this fixture, so an update must not
// outlive it.
class FlashUpdate : public ::testing::Test
{
protected:
    explicit FlashUpdate(sim::spi_nor::config memory_config = memory_of(0xEF, 0x16, 0x800000))
        : memory(memory_config)
    {}

    // With pe6_style the jump block's sector is erased before it is written, and the pause after
    // the check is 100 ms instead of 1000. Each update gets a virtual clock of its own.
    std::unique_ptr<flash_update::spi_flash_update<memory_link>> make_update(bool pe6_style = false)
    {
        flash_update::family_hooks hooks;
        hooks.read_state = [this] {
            ++state_reads;
            return state;
        };
        // Records each switch in order, so a test can compare the whole sequence.
        hooks.flash_access = [this](bool on) { access.push_back(on); };
        hooks.reboot = [this] {
            ++reboots;
            // The device starts from the new image.
            bytes head;
            for (std::uint32_t i = 0; i < 64; ++i)
                head.push_back(memory.byte_at(i));
            // Only an image with a placeholder marker changes the version. After any other image
            // the device keeps the one it had, 5 unless a test changed it.
            if (auto version = flash_update::placeholder_version(head.data(), head.size()))
                state.version = *version;
            // Lets a test play a device that does not come back.
            state.ready = starts_after_reboot;
        };
        hooks.erase_before_jump_block = pe6_style;
        hooks.pause_after_check = std::chrono::milliseconds(pe6_style ? 100 : 1000);
        return std::make_unique<flash_update::spi_flash_update<memory_link>>(
            link, hooks, flash_update::core_parts{lock, status, progress, log_fn, done}, virtual_timing());
    }

    void put_jump_block()
    {
        // Puts the block straight into the memory without a program command, so the address lists
        // in the tests hold only the update's own writes.
        memory.set_contents(jump_block_address, bytes(jump_block.begin(), jump_block.end()));
    }
    bytes jump_block_now() const
    {
        bytes b;
        for (std::uint32_t i = 0; i < jump_block.size(); ++i)
            b.push_back(memory.byte_at(jump_block_address + i));
        return b;
    }

    sim::spi_nor memory;
    memory_link link{memory};
    flash_update::device_state state{true, 5};
    bool starts_after_reboot = true;
    int state_reads = 0;
    int reboots = 0;
    std::vector<bool> access;

    std::timed_mutex lock;
    // Must stay above status and progress: members are built in declaration order and both take
    // this semaphore.
    vel::semaphore event{1, 0};
    hw::status status{event};
    vel::progress progress{event};
    test_support::log_lines log;
    std::function<void(std::string)> log_fn = log.fn();
    std::atomic<bool> done{false};
};

TEST(FlashUpdateSteps, ImagesGrowToTheNextWholePage)
{
    // Pairs of given and grown size. A size that is already whole still gains a page: 1000 goes to
    // 1024, but 1024 goes to 1280.
    const std::vector<std::pair<std::size_t, std::size_t>> sizes = {
        {1000, 1024}, {1024, 1280}, {1, 256}, {255, 256}, {256, 512}};
    for (const auto& [size, grown] : sizes) {
        const bytes image = flash_update::grow_image(bytes(size, 0x11), 256);
        EXPECT_EQ(image.size(), grown) << size;
        EXPECT_EQ(image.front(), 0x11);
        EXPECT_EQ(image.back(), grown > size ? 0x00 : 0x11) << size;
    }
}

TEST(FlashUpdateSteps, ProgressOfBothPhases)
{
    EXPECT_EQ(flash_update::erase_progress(0, 1024), 0u);
    EXPECT_EQ(flash_update::erase_progress(4096, 8192), 13u);
    EXPECT_EQ(flash_update::write_progress(0, 1024), 26u);
    // The values fit an erase phase from 0 to 26 and a write phase from 26 to 100 with fractions
    // dropped: 768 of 1024 is 55.5 of the remaining 74, so 81.
    EXPECT_EQ(flash_update::write_progress(768, 1024), 81u);
}

TEST_F(FlashUpdate, PresentJumpBlockIsLeftAloneAndTheImageGoesInWholeSectorsAndPages)
{
    put_jump_block();
    auto update = make_update();
    // Neighbouring bytes differ by 7, so data written one place off would show in the comparison
    // below.
    bytes image(1000);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>(i * 7);
    update->do_update(image, "6404620A0001");

    EXPECT_TRUE(log.contains("Jump command found, ok to proceed with firmware update"));
    EXPECT_TRUE(log.contains("Initial FW size: 0x3E8"));
    EXPECT_TRUE(log.contains("Resized FW size: 0x400"));
    // 1000 bytes grow to 1024, which is one sector to erase and four pages of 256 to program. The
    // 24 added bytes are zero.
    EXPECT_EQ(erase_addresses(memory), (std::vector<std::uint32_t>{0}));
    EXPECT_EQ(program_addresses(memory), (std::vector<std::uint32_t>{0, 256, 512, 768}));
    for (std::size_t i = 0; i < 1024; ++i)
        ASSERT_EQ(memory.byte_at(static_cast<std::uint32_t>(i)), i < 1000 ? image[i] : 0) << i;
    EXPECT_EQ(jump_block_now(), bytes(jump_block.begin(), jump_block.end()));
    EXPECT_EQ(access, std::vector<bool>{false});
    EXPECT_EQ(reboots, 1);
    EXPECT_TRUE(done);
    EXPECT_EQ(progress.get(), 100);
    // The patterned image has no version marker, so the reboot leaves the device at 5, shown as
    // 0.5.
    EXPECT_EQ(status.get().text, "Done! New firmware version: 0.5");
    EXPECT_TRUE(log.contains("Writing firmware done"));
}

TEST_F(FlashUpdate, MissingJumpBlockIsWrittenAndCheckedBeforeTheErase)
{
    auto update = make_update();
    update->do_update(flash_update::placeholder_image(6, 5000), "6404620A0001");

    EXPECT_TRUE(log.contains("Jump command NOT found, injecting JUMP command before firmware update"));
    EXPECT_TRUE(log.contains("Jump command injected OK, proceeding with firmware update"));
    EXPECT_EQ(jump_block_now(), bytes(jump_block.begin(), jump_block.end()));
    const std::vector<std::uint32_t> programs = program_addresses(memory);
    ASSERT_FALSE(programs.empty());
    // The jump block goes in ahead of the first image page.
    EXPECT_EQ(programs.front(), jump_block_address);
    // 5000 bytes grow to 5120 and so reach into a second sector. The jump block's sector is
    // missing from the list because this style programs it without an erase.
    EXPECT_EQ(erase_addresses(memory), (std::vector<std::uint32_t>{0, 4096}));
    // The device came back with the version of the image it was given.
    EXPECT_TRUE(done);
    EXPECT_EQ(status.get().text, "Done! New firmware version: 0.6");
    EXPECT_TRUE(log.contains("New fw version = 6"));
}

TEST_F(FlashUpdate, Pe6TwinErasesTheJumpBlockSectorBeforeWritingIt)
{
    memory.set_contents(jump_block_address, bytes(32, 0x00)); // a damaged block
    auto update = make_update(true);
    update->do_update(bytes(300, 0x42), "6403125A0001");

    const auto lines = log.lines();
    // Finds the first line equal to the text. A missing line gives the end, which sorts after
    // every real one, so "erasing" is checked for before positions are compared.
    const auto at = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line); };
    ASSERT_NE(at("erasing"), lines.end());
    EXPECT_LT(at("erasing"), at("programming"));
    EXPECT_LT(at("programming"), at("read back"));
    // The last 4096 bytes of the 0x800000 memory: 0x800000 less 0x1000. Only an erase can turn the
    // zeros there back into ones, so the block could not be written without it.
    EXPECT_EQ(erase_addresses(memory).front(), 0x7FF000u);
    EXPECT_EQ(jump_block_now(), bytes(jump_block.begin(), jump_block.end()));
    EXPECT_TRUE(done);
}

TEST_F(FlashUpdate, JumpBlockThatCannotBeWrittenStopsBeforeAnyErase)
{
    // Programming only clears bits: zeros there cannot become the block.
    memory.set_contents(jump_block_address, bytes(32, 0x00));
    // The default style does not erase the block's sector, so the zeros stay and the read back
    // cannot match.
    auto update = make_update();
    try {
        update->do_update(bytes(1000, 0x42), "6404620A0001");
        FAIL() << "the update went on";
    } catch (const hw::exception& e) {
        EXPECT_EQ(e.code(), hw::HW_hardware_fault);
    }
    EXPECT_EQ(status.get().text, "Critical error, aboring firmware update to protect device");
    EXPECT_TRUE(log.contains("Unable to inject Jump command, aborting firmware update!"));
    EXPECT_TRUE(memory.frames_of(0x20).empty());
    // A single attempt: the failed block is not tried again and no image page follows it.
    EXPECT_EQ(program_addresses(memory), (std::vector<std::uint32_t>{jump_block_address}));
    EXPECT_EQ(reboots, 0);
    EXPECT_FALSE(done);
}

TEST_F(FlashUpdate, DeviceNotReadyAfterTheRebootIsNotResponding)
{
    put_jump_block();
    starts_after_reboot = false;
    auto update = make_update();
    // Reset after the update is made, so the count covers only the reads within do_update.
    state_reads = 0;
    try {
        update->do_update(bytes(1000, 0x42), "6404620A0001");
        FAIL() << "the update reported success";
    } catch (const hw::exception& e) {
        EXPECT_EQ(e.code(), hw::HW_not_responding);
    }
    // The update gives up after 20 reads. The waits between them pass on the virtual clock.
    EXPECT_EQ(state_reads, 20);
    EXPECT_FALSE(done);
    // 100 is kept for a device that came back, even though the image has been written by now.
    EXPECT_NE(progress.get(), 100);
}

TEST_F(FlashUpdate, ImageReachingTheJumpBlockSectorIsRefusedBeforeAnythingIsWritten)
{
    put_jump_block();
    auto update = make_update();
    // Grown by one page it would need the sector at 0x7FF000 erased.
    try {
        // 0x7FF000 is a whole number of pages, so it gains one and ends at 0x7FF100, inside the
        // sector that holds the jump block.
        update->do_update(bytes(0x7FF000, 0x42), "6404620A0001");
        FAIL() << "the image was taken";
    } catch (const hw::exception& e) {
        EXPECT_EQ(e.code(), hw::HW_invalid_firmware);
    }
    EXPECT_TRUE(memory.frames_of(0x20).empty());
    EXPECT_TRUE(memory.frames_of(0x02).empty());
    EXPECT_FALSE(done);
}

TEST_F(FlashUpdate, IsNeededComparesWithAReadyDevice)
{
    auto update = make_update();
    EXPECT_TRUE(update->is_needed(6));
    EXPECT_TRUE(log.contains("Firmware version on device = 5 FW version on PC: 6"));
    EXPECT_FALSE(update->is_needed(5));
    // The hook reads this member at each call, so a change takes effect on an update that already
    // exists.
    state.version = 6;
    EXPECT_FALSE(update->is_needed(6));
    // Version 0 is below 6, yet the answer is no: the version of a device that is not ready is not
    // compared.
    state = {false, 0};
    EXPECT_FALSE(update->is_needed(6));
    EXPECT_TRUE(log.contains("Unexpected behavior, aboring update"));
}

class SmallFlashUpdate : public FlashUpdate
{
protected:
    // This memory ends at 0x3FFFFF, well below the jump block's sector at 0x7FF000.
    SmallFlashUpdate() : FlashUpdate(memory_of(0x9D, 0x15, 0x400000)) {}
};

TEST_F(SmallFlashUpdate, MemoryWithoutRoomForTheJumpBlockIsRefused)
{
    auto update = make_update();
    try {
        update->do_update(bytes(1000, 0x42), "6404620A0001");
        FAIL() << "the update went on";
    } catch (const hw::exception& e) {
        EXPECT_EQ(e.code(), hw::HW_hardware_fault);
    }
    EXPECT_TRUE(memory.frames_of(0x20).empty());
    EXPECT_TRUE(memory.frames_of(0x02).empty());
}

class UnknownFlashUpdate : public FlashUpdate
{
protected:
    // The size is that of the default memory, so the refusal can only come from the ids.
    UnknownFlashUpdate() : FlashUpdate(memory_of(0x12, 0x34, 0x800000)) {}
};

TEST_F(UnknownFlashUpdate, NoKnownMemoryIsAHardwareFaultWithNothingWritten)
{
    auto update = make_update();
    try {
        update->do_update(bytes(1000, 0x42), "6404620A0001");
        FAIL() << "the update went on";
    } catch (const hw::exception& e) {
        EXPECT_EQ(e.code(), hw::HW_hardware_fault);
    }
    EXPECT_TRUE(log.contains("No known flash memory answered, firmware update not started"));
    // 0x06 is write enable, which a memory needs before any program or erase; without it nothing
    // can have been changed.
    EXPECT_TRUE(memory.frames_of(0x06).empty());
    EXPECT_TRUE(memory.frames_of(0x02).empty());
    EXPECT_FALSE(done);
}

TEST(PlaceholderFirmware, MarkerVersionAndWhereItMayGo)
{
    const bytes image = flash_update::placeholder_image(6, 5000);
    EXPECT_EQ(image.size(), 5000u);
    EXPECT_EQ(flash_update::placeholder_version(image.data(), image.size()), std::optional<std::uint8_t>(6));
    EXPECT_TRUE(flash_update::is_placeholder(image));
    // A placeholder passes only when the second argument is true, while an image without the
    // marker passes even with false.
    EXPECT_FALSE(flash_update::may_flash(image, false));
    EXPECT_TRUE(flash_update::may_flash(image, true));

    const bytes real(5000, 0x42);
    EXPECT_FALSE(flash_update::is_placeholder(real));
    EXPECT_TRUE(flash_update::may_flash(real, false));
    // Ten bytes are too few to count as a placeholder, even when they are the start of one.
    const bytes cut(image.begin(), image.begin() + 10);
    EXPECT_FALSE(flash_update::is_placeholder(cut));
}

} // namespace
