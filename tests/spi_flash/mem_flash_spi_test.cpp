/*
 * Runs the mem_flash_spi driver against a simulated SPI NOR memory and checks both the data read
 * back and the recorded frames, each starting with its command byte. The driver takes its link as
 * a template parameter, so it talks either to the simulation directly or through test_link, which
 * can throw or stall before a call. Time comes from a clock that the driver's own pauses move, so
 * waits and timeouts pass without real delay. Most tests build a fresh memory and driver, run
 * operations, then compare frames, contents or the count of ignored writes.
 */
#include "hw/drivers/driver-mem-flash-spi/mem_flash_spi.h"
#include "hw/simulated/spi_nor/spi_nor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {

using bytes = std::vector<std::uint8_t>;
using flash = mem_flash_spi<sim::spi_nor>;

// The firmware updates' pauses and ready-wait limit, on a clock that moves
// only while the driver pauses: the simulated memory stays busy for a number
// of status reads, so the limit counts polls whatever the machine's load.
mem_flash_spi_timing simulated_timing()
{
    // Both functions below hold this pointer, so they share one time and keep it alive after the
    // return. Each call of simulated_timing starts a separate clock.
    auto now = std::make_shared<std::chrono::steady_clock::time_point>();
    mem_flash_spi_timing timing;
    timing.clock.now = [now] { return *now; };
    timing.clock.sleep = [now](std::chrono::microseconds duration) { *now += duration; };
    return timing;
}

// The memory behind a link that can fail or stall: before_call runs before
// every byte exchange and block write reaches the memory.
enum class link_call { transfer, write_block };

// Has the same three link functions as the simulation, which is all the template needs; there is
// no common base class.
class test_link
{
public:
    explicit test_link(sim::spi_nor& memory) : memory_(memory) {}

    // Passes without the hook, so a link made to fail can still deselect the memory.
    void spi_set_cs(std::uint8_t level) { memory_.spi_set_cs(level); }
    std::uint8_t spi_transfer(std::uint8_t byte)
    {
        // If the hook throws, the byte does not reach the memory.
        before(link_call::transfer);
        return memory_.spi_transfer(byte);
    }
    void spi_write_block(const std::vector<std::uint8_t>& block)
    {
        before(link_call::write_block);
        memory_.spi_write_block(block);
    }

    // Empty by default, and assigning nullptr empties it again; the link then just forwards.
    std::function<void(link_call)> before_call;

private:
    void before(link_call kind)
    {
        if (before_call) {
            before_call(kind);
        }
    }

    // Not owned: the memory must outlive the link.
    sim::spi_nor& memory_;
};

// Other settings, such as busy_polls, keep the simulation's defaults unless a test changes them in
// the returned value.
sim::spi_nor::config memory(std::uint8_t manufacturer, std::uint8_t device, std::uint32_t size)
{
    sim::spi_nor::config c;
    c.manufacturer = manufacturer;
    c.device = device;
    c.memory_size = size;
    return c;
}

// The standard fixes the output of mt19937 for a given seed, so the same arguments give the same
// bytes in each run. Different seeds keep old and new contents apart.
bytes random_bytes(std::size_t n, unsigned seed)
{
    std::mt19937 generator(seed);
    bytes b(n);
    for (auto& byte : b) {
        byte = static_cast<std::uint8_t>(generator());
    }
    return b;
}

// Byte 0 is the command, so the address starts at byte 1, highest byte first: 20 00 10 00 with
// three address bytes gives 0x1000. A frame that is too short makes at() throw instead of yielding
// a wrong address.
std::uint32_t address_of(const sim::spi_nor::frame& f, std::size_t address_bytes)
{
    std::uint32_t address = 0;
    for (std::size_t i = 1; i <= address_bytes; ++i) {
        address = (address << 8) | f.bytes.at(i);
    }
    return address;
}

// One expected page command: where it starts and how many data bytes it carries, without command
// and address.
struct chunk
{
    std::uint32_t address;
    std::size_t length;
};

struct program_case
{
    std::uint32_t address;
    std::size_t length;
    std::vector<chunk> expected;
};

class ProgramChunks : public ::testing::TestWithParam<program_case>
{
};

TEST_P(ProgramChunks, PagesNeverCrossABoundary)
{
    const program_case& c = GetParam();
    sim::spi_nor nor(memory(0xEF, 0x16, 0x800000));
    flash driver(nor, 0x9F, simulated_timing());
    const bytes data = random_bytes(c.length, 7);

    ASSERT_TRUE(driver.program(c.address, data, true));

    const auto pages = nor.frames_of(0x02);
    ASSERT_EQ(pages.size(), c.expected.size());
    for (std::size_t i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(address_of(pages[i], 3), c.expected[i].address) << "page " << i;
        // The 4 bytes taken off are the command and a three-byte address.
        EXPECT_EQ(pages[i].bytes.size() - 4, c.expected[i].length) << "page " << i;
        EXPECT_TRUE(pages[i].executed);
    }
    EXPECT_EQ(driver.read(c.address, static_cast<std::uint32_t>(c.length)), data);
}

// Pages are 256 bytes, so 300 bytes from 0x1F0 split into 16 up to 0x200, a full page, and the
// remaining 28 at 0x300. The last case puts just two bytes on either side of a boundary.
INSTANTIATE_TEST_SUITE_P(
    MemFlashSpi, ProgramChunks,
    ::testing::Values(program_case{0x100, 600, {{0x100, 256}, {0x200, 256}, {0x300, 88}}},
                      program_case{0x1F0, 300, {{0x1F0, 16}, {0x200, 256}, {0x300, 28}}},
                      program_case{0x0, 256, {{0x0, 256}}},
                      program_case{0x2FF, 2, {{0x2FF, 1}, {0x300, 1}}}));

TEST(MemFlashSpi, EraseSendsOneCommandPerSectorEachFollowedByStatusRounds)
{
    auto settings = memory(0xEF, 0x16, 0x800000);
    // A memory that is ready at once keeps the number of status reads fixed, so the whole sequence
    // can be compared.
    settings.busy_polls = 0;
    sim::spi_nor nor(settings);
    flash driver(nor, 0x9F, simulated_timing());
    // Probing beforehand and clearing the record keeps the identity read out of the comparison.
    driver.probe();
    nor.clear_frames();

    ASSERT_TRUE(driver.erase(0, 8192));

    std::vector<bytes> sent;
    for (const auto& f : nor.frames()) {
        sent.push_back(f.bytes);
    }
    // For each sector: write enable, erase with the address, then two status reads even though the
    // memory is not busy. The 0xFF is the filler byte sent to clock the status out.
    const std::vector<bytes> expected = {{0x06}, {0x20, 0x00, 0x00, 0x00}, {0x05, 0xFF}, {0x05, 0xFF},
                                         {0x06}, {0x20, 0x00, 0x10, 0x00}, {0x05, 0xFF}, {0x05, 0xFF}};
    EXPECT_EQ(sent, expected);
}

// The sectors are the start addresses in the order the erase commands are expected.
struct erase_case
{
    std::uint32_t address;
    std::uint32_t length;
    std::vector<std::uint32_t> sectors;
};

class EraseSectors : public ::testing::TestWithParam<erase_case>
{
};

TEST_P(EraseSectors, CoversEveryTouchedSector)
{
    const erase_case& c = GetParam();
    sim::spi_nor nor(memory(0xEF, 0x16, 0x800000));
    flash driver(nor, 0x9F, simulated_timing());

    ASSERT_TRUE(driver.erase(c.address, c.length));

    std::vector<std::uint32_t> sent;
    for (const auto& f : nor.frames_of(0x20)) {
        sent.push_back(address_of(f, 3));
    }
    EXPECT_EQ(sent, c.sectors);
}

// The start is rounded down to 4 KiB and each sector up to the last byte is erased: 0x800 + 0x1000
// ends at 0x1800 and so touches sectors 0x0 and 0x1000. A length of 0 succeeds without erasing
// anything, even at the unaligned 0x1234.
INSTANTIATE_TEST_SUITE_P(MemFlashSpi, EraseSectors,
                         ::testing::Values(erase_case{0, 8192, {0x0, 0x1000}},
                                           erase_case{0x7FFF00, 0x20, {0x7FF000}},
                                           erase_case{0x800, 0x1000, {0x0, 0x1000}},
                                           erase_case{0xFFF, 2, {0x0, 0x1000}}, erase_case{0x1000, 0, {}},
                                           erase_case{0x1234, 0, {}}));

// An unaligned image: erasing from the image's start must clear the whole
// last sector too, or programming leaves old zero bits in it.
TEST(MemFlashSpi, UnalignedImageIsWrittenIntact)
{
    sim::spi_nor nor(memory(0xEF, 0x16, 0x800000));
    // Programming can only turn ones into zeros, so an image byte landing in a sector left
    // unerased would read back as 0. The image covers 0x800 to 0x17FF, which is two sectors.
    nor.set_contents(0, bytes(0x4000, 0x00));
    flash driver(nor, 0x9F, simulated_timing());
    const bytes image = random_bytes(0x1000, 3);

    ASSERT_TRUE(driver.erase(0x800, static_cast<std::uint32_t>(image.size())));
    ASSERT_TRUE(driver.program(0x800, image, true));

    EXPECT_EQ(driver.read(0x800, static_cast<std::uint32_t>(image.size())), image);
}

TEST(MemFlashSpi, ThirtyTwoBitMemoryUsesFourAddressBytesAndItsOwnCommands)
{
    sim::spi_nor nor(memory(0x9D, 0x18, 0x2000000));
    flash driver(nor, 0x9F, simulated_timing());
    const bytes data = random_bytes(16, 5);

    // The address needs 25 bits; cut to three bytes it would become 0x234560. Rounded down to its
    // sector it is 0x1234000, hence 01 23 40 00 in the erase frame below.
    ASSERT_TRUE(driver.erase(0x1234560, 16));
    ASSERT_TRUE(driver.program(0x1234560, data, true));
    EXPECT_EQ(driver.read(0x1234560, 16), data);

    EXPECT_EQ(driver.address_bits(), 32);
    EXPECT_EQ(driver.props().memory_org.memory_size, 0x2000000u);
    ASSERT_EQ(nor.frames_of(0x21).size(), 1u);
    EXPECT_EQ(nor.frames_of(0x21)[0].bytes, (bytes{0x21, 0x01, 0x23, 0x40, 0x00}));
    ASSERT_EQ(nor.frames_of(0x12).size(), 1u);
    EXPECT_EQ(address_of(nor.frames_of(0x12)[0], 4), 0x1234560u);
    ASSERT_EQ(nor.frames_of(0x13).size(), 1u);
    // A read frame also counts the bytes clocked while the data comes in: command, four address
    // bytes and 16 of data.
    EXPECT_EQ(nor.frames_of(0x13)[0].bytes.size(), 1u + 4u + 16u);
    // The commands with three address bytes must not appear at all on this memory.
    EXPECT_TRUE(nor.frames_of(0x02).empty());
    EXPECT_TRUE(nor.frames_of(0x03).empty());
    EXPECT_TRUE(nor.frames_of(0x20).empty());
}

// An address the memory takes only in part would wrap to sector 0, where
// the firmware image starts: a range past the end of the address space is
// refused before any command, a range ending on it is taken.
TEST(MemFlashSpi, RangesPastTheEndOfTheAddressSpaceAreRefused)
{
    struct row
    {
        std::uint8_t device;
        std::uint32_t size;
        std::uint32_t address;
        std::uint32_t length;
        bool refused;
    };
    // In 32 bits, 0xFFFFF000 + 0x2000 wraps to 0x1000, so comparing a plain 32-bit sum with the
    // end would let the range through. The limit is the address space and not the memory size:
    // with 24 bits, 0xFFF000 + 0x1000 ends exactly on 0x1000000 and is taken, although this memory
    // holds only 0x400000 bytes.
    const row rows[] = {
        {0x18, 0x2000000, 0xFFFFF000u, 0x2000, true},  {0x18, 0x2000000, 0xFFFFFFFFu, 2, true},
        {0x18, 0x2000000, 0xFFFFF000u, 0x1000, false}, {0x15, 0x400000, 0xFFF000u, 0x2000, true},
        {0x15, 0x400000, 0x1000000u, 1, true},         {0x15, 0x400000, 0xFFF000u, 0x1000, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.address);
        sim::spi_nor nor(memory(0x9D, r.device, r.size));
        flash driver(nor, 0x9F, simulated_timing());
        const bytes image = random_bytes(0x100, 3);
        // Does two jobs: it gets the probe over with, so that a refused call leaves the cleared
        // record empty, and it places data at 0 that a wrapped address would damage.
        ASSERT_TRUE(driver.program(0, image, true));
        nor.clear_frames();
        // Only hw::exception counts as a refusal, and its code is checked as well; any other
        // exception escapes and fails the test.
        const auto refused = [&](const std::function<void()>& call) {
            try {
                call();
            } catch (const hw::exception& e) {
                EXPECT_EQ(e.code(), hw::HW_invalid_argument);
                return true;
            }
            return false;
        };
        EXPECT_EQ(refused([&] { driver.erase(r.address, r.length); }), r.refused);
        // Zeros, because they would clear bits of the image at 0 if the address wrapped.
        EXPECT_EQ(refused([&] { driver.program(r.address, bytes(r.length, 0), true); }), r.refused);
        if (r.refused) {
            EXPECT_TRUE(nor.frames().empty());
        }
        EXPECT_EQ(driver.read(0, 0x100), image);
    }
}

struct identity_case
{
    std::uint8_t command;
    std::uint8_t manufacturer;
    std::uint8_t device;
    bool identified;
    // The size the driver should report; not looked at when the pair is unknown.
    std::uint32_t memory_size;
};

class Identity : public ::testing::TestWithParam<identity_case>
{
};

TEST_P(Identity, PairFromTheRightReplies)
{
    const identity_case& c = GetParam();
    // The simulated size is the same for all pairs, so the size checked below has to come from the
    // identity and not from the memory's real extent.
    sim::spi_nor nor(memory(c.manufacturer, c.device, 0x40000));
    flash driver(nor, c.command, simulated_timing());

    driver.probe();

    EXPECT_EQ(driver.identified(), c.identified);
    EXPECT_EQ(driver.manufacturer_id(), c.manufacturer);
    EXPECT_EQ(driver.device_id(), c.device);
    if (c.identified) {
        EXPECT_EQ(driver.props().memory_org.memory_size, c.memory_size);
        EXPECT_EQ(driver.props().memory_org.page_size, 256u);
        EXPECT_EQ(driver.props().memory_org.sector_size, 4096u);
        EXPECT_EQ(nor.frames_of(c.command).size(), 1u);
    } else {
        // An unknown pair is not accepted as an answer: the probe goes on to its last attempt
        // before giving up.
        EXPECT_EQ(nor.frames_of(c.command).size(), 300u);
    }
}

// Both bytes decide: device 0x17 is 0x800000 bytes with manufacturer 0x01, 0x1000000 with 0xC2,
// and unknown with 0xEF. The pair 0xEF, 0x16 must come out the same through either identity
// command.
INSTANTIATE_TEST_SUITE_P(MemFlashSpi, Identity,
                         ::testing::Values(identity_case{0x9F, 0xEF, 0x16, true, 0x800000},
                                           identity_case{0x90, 0xEF, 0x16, true, 0x800000},
                                           identity_case{0x9F, 0x01, 0x17, true, 0x800000},
                                           identity_case{0x9F, 0x9D, 0x15, true, 0x400000},
                                           identity_case{0x9F, 0xC2, 0x17, true, 0x1000000},
                                           identity_case{0x90, 0x62, 0x12, true, 0x40000},
                                           identity_case{0x9F, 0xEF, 0x17, false, 0},
                                           identity_case{0x9F, 0xC2, 0x18, false, 0},
                                           identity_case{0x9F, 0x12, 0x34, false, 0}));

TEST(MemFlashSpi, SecondProbeSendsNothing)
{
    sim::spi_nor nor(memory(0xEF, 0x16, 0x800000));
    flash driver(nor, 0x9F, simulated_timing());
    driver.probe();
    ASSERT_TRUE(driver.identified());
    // A memory once identified is remembered. One that was not is probed again by each operation,
    // as UnknownMemoryIsLeftAlone shows.
    const std::size_t frames = nor.frames().size();

    driver.probe();

    EXPECT_EQ(nor.frames().size(), frames);
}

TEST(MemFlashSpi, ProbeRetriesWhileTheMemoryWakesUp)
{
    auto settings = memory(0xEF, 0x16, 0x800000);
    // Pins the edge of the retries. With 297 silent reads the 298th is answered and the probe
    // stops there; with one more silent read the first answer comes on the 299th, which is too
    // late. Changing the number of attempts moves both values.
    settings.silent_identity_reads = 297;
    sim::spi_nor late(settings);
    flash late_driver(late, 0x9F, simulated_timing());
    late_driver.probe();
    EXPECT_TRUE(late_driver.identified());
    EXPECT_EQ(late.frames_of(0x9F).size(), 298u);

    settings.silent_identity_reads = 298;
    sim::spi_nor too_late(settings);
    flash too_late_driver(too_late, 0x9F, simulated_timing());
    too_late_driver.probe();
    EXPECT_FALSE(too_late_driver.identified());
}

TEST(MemFlashSpi, UnknownMemoryIsLeftAlone)
{
    sim::spi_nor nor(memory(0x12, 0x34, 0x40000));
    flash driver(nor, 0x9F, simulated_timing());
    driver.probe();
    nor.clear_frames();
    const std::size_t probe_frames = 300;

    // An unknown memory is reported by false or an empty result, not by an exception. Three
    // operations at 300 identity reads give 900 frames, and equal totals below prove that no other
    // command was among them.
    EXPECT_FALSE(driver.erase(0, 4096));
    EXPECT_FALSE(driver.program(0, bytes(16, 0), true));
    EXPECT_TRUE(driver.read(0, 16).empty());

    // Each operation probes again and sends nothing else.
    EXPECT_EQ(nor.frames().size(), 3 * probe_frames);
    EXPECT_EQ(nor.frames_of(0x9F).size(), 3 * probe_frames);
}

TEST(MemFlashSpi, MemoryStuckBusyIsReportedNotWaitedForForever)
{
    sim::spi_nor nor(memory(0xEF, 0x16, 0x800000));
    // The memory still identifies itself while stuck, so the failure comes from the wait after the
    // page command. The driver's pauses are what carries the clock to the limit; a wait loop
    // without a pause would not end here.
    nor.set_stuck_busy(true);
    flash driver(nor, 0x9F, simulated_timing());

    try {
        driver.program(0, bytes{0x12, 0x34}, true);
        // Without this, a program() that returned normally would pass unnoticed.
        FAIL() << "program returned";
    } catch (const hw::exception& e) {
        EXPECT_EQ(e.code(), hw::HW_not_responding);
    }

    // Once the memory recovers, the next operation first waits for the
    // unfinished page, then reads it.
    nor.set_stuck_busy(false);
    nor.clear_frames();
    // The data is there despite the exception: a timeout says that the memory did not report
    // ready, not that the page was lost.
    EXPECT_EQ(driver.read(0, 2), (bytes{0x12, 0x34}));
    ASSERT_EQ(nor.frames().size(), 3u);
    EXPECT_EQ(nor.frames()[0].bytes.front(), 0x05);
    EXPECT_EQ(nor.frames()[1].bytes.front(), 0x05);
    EXPECT_EQ(nor.frames()[2].bytes.front(), 0x03);
}

// Without waiting per page the memory would still be busy with one page when
// the next arrives, and drop it.
TEST(MemFlashSpi, ProgramWithoutWaitLosesNoPage)
{
    auto settings = memory(0xEF, 0x16, 0x800000);
    // Stays busy for several status reads, so a page sent too early would be ignored and counted.
    settings.busy_polls = 5;
    sim::spi_nor nor(settings);
    flash driver(nor, 0x9F, simulated_timing());
    const bytes data = random_bytes(1000, 11);

    ASSERT_TRUE(driver.program(0x40, data, false));
    EXPECT_EQ(driver.read(0x40, static_cast<std::uint32_t>(data.size())), data);
    EXPECT_EQ(nor.ignored_writes(), 0u);
    // From 0x40 the first page takes 192 bytes, three full pages take 768, and 40 remain.
    EXPECT_EQ(nor.frames_of(0x02).size(), 5u);
}

// A link failing in the middle of a command must not leave the memory
// selected: the next command of the update would be taken as more bytes of
// the broken one.
TEST(MemFlashSpi, LinkFailureInsideACommandReleasesTheMemory)
{
    using driver_t = mem_flash_spi<test_link>;
    struct interrupted
    {
        const char* where;
        link_call kind;
        std::size_t number; // among the calls of that kind in the operation
        // Probing before the hook is installed keeps the identity read out of the call count.
        bool probe_first;
        std::function<void(driver_t&)> operation;
    };
    const bytes image = random_bytes(300, 13);
    // Each number picks a point inside the operation by counting calls of one kind. If the driver
    // divides its commands into calls differently, the failure lands elsewhere and the numbers
    // have to follow.
    const interrupted cases[] = {
        {"identity", link_call::transfer, 3, false, [](driver_t& d) { d.probe(); }},
        {"erase command", link_call::write_block, 2, true, [](driver_t& d) { d.erase(0x1000, 0x1000); }},
        {"status read", link_call::transfer, 2, true, [](driver_t& d) { d.erase(0x1000, 0x1000); }},
        {"page data", link_call::write_block, 3, true, [&](driver_t& d) { d.program(0x1000, image, true); }},
        {"read", link_call::transfer, 10, true, [](driver_t& d) { d.read(0x1000, 64); }},
    };
    for (const interrupted& c : cases) {
        SCOPED_TRACE(c.where);
        sim::spi_nor nor(memory(0xEF, 0x16, 0x800000));
        test_link link(nor);
        driver_t driver(link, 0x9F, simulated_timing());
        if (c.probe_first) {
            driver.probe();
        }
        std::size_t calls = 0;
        link.before_call = [&](link_call kind) {
            // The kind is tested first, so calls of the other kind are not counted. The count
            // matches once, so calls made after the failure go through.
            if (kind == c.kind && ++calls == c.number) {
                throw hw::exception(hw::HW_not_responding);
            }
        };
        EXPECT_THROW(c.operation(driver), hw::exception);
        // The exception has to reach the caller, but only after the memory has been deselected.
        EXPECT_FALSE(nor.selected());

        // The update goes on: its next commands reach the memory whole.
        link.before_call = nullptr;
        // The broken command may itself have been counted as ignored, so only an increase from
        // here on matters.
        const std::size_t ignored = nor.ignored_writes();
        ASSERT_TRUE(driver.erase(0x2000, 0x1000));
        ASSERT_TRUE(driver.program(0x2000, image, true));
        EXPECT_EQ(driver.read(0x2000, static_cast<std::uint32_t>(image.size())), image);
        EXPECT_EQ(nor.ignored_writes(), ignored);
    }
}

// The ready wait's limit runs on the driver's clock. A test thread stalled
// by a loaded machine between two status reads (here on purpose) must not
// make a memory that finishes look as if it never answers.
TEST(MemFlashSpi, StalledLinkDoesNotRunTheReadyWaitOut)
{
    sim::spi_nor nor(memory(0xEF, 0x16, 0x800000));
    test_link link(nor);
    mem_flash_spi<test_link> driver(link, 0x9F, simulated_timing());
    driver.probe();
    bool stalled = false;
    // Sleeps once, on the first byte exchange after the probe. The 50 ms are real time, which the
    // simulated clock does not see.
    link.before_call = [&](link_call kind) {
        if (kind == link_call::transfer && !stalled) {
            stalled = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    };
    const bytes data = random_bytes(16, 17);

    ASSERT_TRUE(driver.program(0x100, data, true));

    // Shows that the hook ran; otherwise the test could pass without a stall.
    EXPECT_TRUE(stalled);
    EXPECT_EQ(driver.read(0x100, 16), data);
}

TEST(MemFlashSpi, WholeImageWrittenAndReadBackEqual)
{
    auto settings = memory(0x62, 0x12, 0x40000);
    settings.busy_polls = 1;
    sim::spi_nor nor(settings);
    // Old random contents make a skipped erase visible: its zero bits would remain in the
    // read-back. The image fills the memory, 64 sectors or 1024 pages.
    nor.set_contents(0, random_bytes(0x40000, 1));
    flash driver(nor, 0x90, simulated_timing());
    const bytes image = random_bytes(0x40000, 2);

    ASSERT_TRUE(driver.erase(0, static_cast<std::uint32_t>(image.size())));
    ASSERT_TRUE(driver.program(0, image, true));

    EXPECT_EQ(driver.read(0, static_cast<std::uint32_t>(image.size())), image);
    // No write arrived while the memory was still busy with the one before.
    EXPECT_EQ(nor.ignored_writes(), 0u);
}

} // namespace
