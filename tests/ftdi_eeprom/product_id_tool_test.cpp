/*
 * Runs product_id_tool against simulated D2XX devices: the tool looks for a device by its
 * description and reads or rewrites the product id in EEPROM word 2. A test plugs in devices, may
 * arrange for a chosen FT_ call to fail, calls get_pid() or set_pid(), and then compares the
 * result, the device memory, the logged FT_ calls and the number of handles still open. "Halvin
 * KT" devices have their 128 words read and written back with a new checksum. "MIRROW" devices are
 * programmed through a program_data_writer, which can blank the user area, so the tool saves the
 * device id first and restores it afterwards.
 */
#include "features/devices/eeprom/product_id_tool.h"
#include "hw/drivers/ftdi/ftdi_lock.h"
#include "hw/simulated/sim_environment.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using ftdi_eeprom::product_id_tool;

// Debug lines of the tool, for the checks on what it logs.
class log_capture
{
public:
    log_capture()
    {
        // The list is static and outlives each test, so it is emptied before the handler starts to
        // add lines; otherwise a check could match a line of an earlier test.
        lines().clear();
        previous_ = qInstallMessageHandler(&log_capture::handle);
    }
    // Puts the earlier handler back, so that messages after the test go where they went before.
    ~log_capture() { qInstallMessageHandler(previous_); }

    static QStringList& lines()
    {
        // Qt takes a plain function pointer as its handler, which can carry no object, so handle()
        // and contains() share this static list.
        static QStringList captured;
        return captured;
    }
    bool contains(const QString& text) const
    {
        return std::any_of(lines().begin(), lines().end(),
                           [&](const QString& l) { return l.contains(text); });
    }

private:
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        lines().append(message);
    }

    QtMessageHandler previous_;
};

// The chip's program-data record rewrite as the Mirrow devices show it: the
// product id changes and the user area comes back empty.
class chip_program_writer : public ftdi_eeprom::program_data_writer
{
public:
    explicit chip_program_writer(std::shared_ptr<sim::d2xx_device> device) : device_(std::move(device)) {}

    d2xx::status_t write_product_id(d2xx::handle_t, std::uint16_t product_id) override
    {
        ++calls;
        device_->set_eeprom_word(2, product_id);
        // Blanks all 64 bytes as well, so a device id found in the user area after set_pid() can
        // only have been put back by the tool.
        device_->set_user_area(std::vector<std::uint8_t>(64, 0));
        return d2xx::status::ok;
    }

    // Lets a test prove that the tool gave up before it programmed the chip.
    int calls = 0;

private:
    std::shared_ptr<sim::d2xx_device> device_;
};

class ProductIdTool : public ::testing::Test
{
protected:
    std::shared_ptr<sim::d2xx_device> plug(const std::string& serial, const std::string& description)
    {
        auto device = std::make_shared<sim::d2xx_device>(serial, description);
        env_.d2xx().plug(device);
        return device;
    }

    static void fill_kt_eeprom(sim::d2xx_device& device)
    {
        // The factor is odd, so all 128 words differ even after the cut to 16 bits, and a word
        // written to the wrong place shows. Word 2 becomes 2 * 0x1357 + 0x2468 = 0x4B16.
        for (std::uint32_t i = 0; i < 128; ++i) {
            device.set_eeprom_word(i, static_cast<std::uint16_t>(i * 0x1357 + 0x2468));
        }
    }

    // Members are built in this order and destroyed in reverse: the simulated hardware is there
    // before the tool and goes last, after the message handler has been put back.
    sim::environment env_;
    log_capture log_;
    product_id_tool tool_{std::make_shared<ftdi_eeprom::d2xx_program_data_writer>(),
                          std::chrono::milliseconds(0)};
};

TEST_F(ProductIdTool, NoDeviceAnswersFailureWithoutALogLine)
{
    EXPECT_EQ(tool_.get_n_ftdi_devices(), 0u);
    EXPECT_EQ(tool_.get_pid(), -1);
    EXPECT_FALSE(tool_.set_pid(0x6015));
    EXPECT_TRUE(log_capture::lines().isEmpty()) << log_capture::lines().join('\n').toStdString();
}

TEST_F(ProductIdTool, CountFailureIsLoggedAndAllOnes)
{
    // Fails the first listing call. The count then has to be count_failed and not 0, so that a
    // caller can tell an error from an empty bus.
    env_.faults().fail_call("FT_ListDevices", 1, static_cast<int>(d2xx::status::io_error));
    EXPECT_EQ(tool_.get_n_ftdi_devices(), product_id_tool::count_failed);
    EXPECT_TRUE(log_.contains("Error getting devices count"));
}

TEST_F(ProductIdTool, OtherDevicesOnlyOpenTheFirstAndLeaveItUnknown)
{
    auto first = plug("A1", "Some FIFO");
    plug("A2", "Other");

    // Reading opens nothing when no description matches, whereas set_pid() below falls back to the
    // first device in the list, finds its type unknown and closes it without a write.
    EXPECT_EQ(tool_.get_pid(), -1);
    EXPECT_EQ(env_.log().count("FT_OpenEx"), 0u);

    EXPECT_FALSE(tool_.set_pid(0x6015));
    EXPECT_EQ(env_.log().texts("FT_OpenEx"), (std::vector<std::string>{"FT_OpenEx(Some FIFO, 2)"}));
    EXPECT_EQ(env_.log().count("FT_Close"), 1u);
    EXPECT_EQ(env_.d2xx().open_handle_count(), 0u);
    EXPECT_TRUE(log_.contains("Unknown device type"));
    EXPECT_TRUE(log_.contains("Found:  Some FIFO"));
    EXPECT_EQ(env_.log().count("FT_WriteEE"), 0u);
}

TEST_F(ProductIdTool, FirstMatchingDescriptionInListOrderIsUsed)
{
    plug("A1", "Other");
    auto kt = plug("A2", "Halvin KT2");
    auto mirrow = plug("A3", "MIRROW");
    kt->set_eeprom_word(2, 0x6014);
    mirrow->set_eeprom_word(2, 0x1234);

    // The device "Other" is skipped although it is listed first, and the search ends at the KT
    // device. The MIRROW device behind it is neither opened nor logged as found.
    EXPECT_EQ(tool_.get_pid(), 0x6014);
    EXPECT_EQ(env_.log().texts("FT_OpenEx"), (std::vector<std::string>{"FT_OpenEx(Halvin KT2, 2)"}));
    EXPECT_EQ(env_.d2xx().open_handle_count(), 0u);
    EXPECT_FALSE(log_.contains("Found:  MIRROW"));
}

TEST_F(ProductIdTool, OpenFailureIsLoggedWithItsStatus)
{
    plug("A1", "Halvin KT1");
    // One failure for each of the two opens below: the first is used up by get_pid(), the second
    // by set_pid(). Their messages differ in "DEVICE" and "Device", and the comparison is
    // case-sensitive, so each line is tied to its own method.
    env_.faults().fail_call("FT_OpenEx", 1, static_cast<int>(d2xx::status::device_not_opened));
    env_.faults().fail_call("FT_OpenEx", 2, static_cast<int>(d2xx::status::device_not_opened));

    EXPECT_EQ(tool_.get_pid(), -1);
    EXPECT_TRUE(log_.contains("DEV MON: FAILED to open FT DEVICE @ index : 0 error =  3"));
    EXPECT_FALSE(tool_.set_pid(0x6015));
    EXPECT_TRUE(log_.contains("DEV MON: FAILED to open FT Device @ index : 0 error =  3"));
}

TEST_F(ProductIdTool, ProductIdReadFailureIsNotAProductId)
{
    plug("A1", "Halvin KT1");
    env_.faults().fail_call("FT_ReadEE", 1, static_cast<int>(d2xx::status::eeprom_read_failed));

    // The handle was already open when the read failed, so the tool has to close it on this path
    // too.
    EXPECT_EQ(tool_.get_pid(), -1);
    EXPECT_EQ(env_.d2xx().open_handle_count(), 0u);
}

TEST_F(ProductIdTool, KtWritesProductIdAndChecksum)
{
    auto kt = plug("A1", "Halvin KT3");
    fill_kt_eeprom(*kt);

    ASSERT_TRUE(tool_.set_pid(0x6015));

    EXPECT_EQ(kt->eeprom_word(2), 0x6015);
    // The new checksum goes into the last word, 127, while a word that is not concerned, such as
    // word 3 with 0x5E6D, keeps its value.
    EXPECT_EQ(kt->eeprom_word(127), 0xD90E);
    EXPECT_EQ(kt->eeprom_word(3), static_cast<std::uint16_t>(3 * 0x1357 + 0x2468));
    // The whole EEPROM is written, from word 0 up, and not just the two words that change.
    EXPECT_EQ(env_.log().count("FT_WriteEE"), 128u);
    EXPECT_EQ(env_.log().texts("FT_WriteEE").front(), "FT_WriteEE(h1, 0, 0x2468)");
    EXPECT_EQ(env_.d2xx().open_handle_count(), 0u);
    EXPECT_TRUE(log_.contains("Working on KT device"));
    EXPECT_TRUE(log_.contains("new Checksum is d90e"));
    EXPECT_TRUE(log_.contains("EEprom @  64 ="));
    EXPECT_FALSE(log_.contains("EEprom @  18 ="));
    EXPECT_EQ(tool_.get_pid(), 0x6015);
}

// Reading or rewriting the product id is one bus operation: the FTDI lock is
// held from the search to the close, so no D2XX operation of the program and
// no listing of the devices monitor comes in between, and the operation
// counts as device I/O up to its end, so the monitor's quiet time starts then.
TEST_F(ProductIdTool, EachOperationHoldsTheFtdiLockAndCountsAsIoToItsEnd)
{
    auto kt = plug("A1", "Halvin KT3");
    fill_kt_eeprom(*kt);
    // The lock is tried from a second thread, since the thread under test owns it during the
    // operation: a try_lock there would succeed on a recursive mutex and be undefined on a plain
    // one. A lock obtained by the probe is given back at once.
    const auto lock_is_free = [] {
        return std::async(std::launch::async,
                          [] {
                              if (!d2xx::ftdi_lock().try_lock()) {
                                  return false;
                              }
                              d2xx::ftdi_lock().unlock();
                              return true;
                          })
            .get();
    };
    // get_pid comes first because it expects the filled value 0x4B16, which set_pid then replaces.
    const std::pair<const char*, std::function<void()>> operations[] = {
        {"get_pid", [this] { EXPECT_EQ(tool_.get_pid(), 0x1357 * 2 + 0x2468); }},
        {"set_pid", [this] { EXPECT_TRUE(tool_.set_pid(0x6015)); }},
    };
    for (const auto& operation : operations) {
        SCOPED_TRACE(operation.first);
        // Starts the stamp before the operation. If the operation did not renew it at its end, its
        // age would include the 20 ms spent in FT_OpenEx.
        d2xx::restart_stamp();
        std::vector<std::string> unlocked_at;
        std::chrono::steady_clock::time_point closing;
        for (const char* call : {"FT_ListDevices", "FT_OpenEx", "FT_ReadEE", "FT_Close"}) {
            env_.faults().on_call(call, 1, [&, call] {
                if (lock_is_free()) {
                    unlocked_at.push_back(call);
                }
            });
        }
        // Some time passes inside the operation, so that a stamp restarted
        // only at its start would be older than its end.
        env_.faults().on_call("FT_OpenEx", 1,
                              [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); });
        env_.faults().on_call("FT_Close", 1, [&] { closing = std::chrono::steady_clock::now(); });

        operation.second();

        // The age is read before the time since closing is taken. For a stamp renewed at the close
        // or later, the age can then not exceed that time; in the other order a passing
        // millisecond could fail the check.
        const std::int64_t stamp_age_ms = d2xx::stamp_age_ms();
        const auto since_closing =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - closing);
        // The streamed text is evaluated only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(unlocked_at.empty()) << unlocked_at.front();
        EXPECT_LE(stamp_age_ms, since_closing.count());
        EXPECT_TRUE(lock_is_free());
    }
}

TEST_F(ProductIdTool, KtChecksumIgnoresTheUserArea)
{
    std::uint16_t words[128] = {};
    words[2] = 0x6015;
    EXPECT_EQ(ftdi_eeprom::kt_checksum(words), 0xE55F);
    // Words 18 to 63 are filled with values from 0xBF01 on, and word 127, where the checksum
    // itself is stored, is changed as well. The result must stay 0xE55F, so none of them may enter
    // the sum.
    for (int i = 18; i <= 63; ++i) {
        words[i] = static_cast<std::uint16_t>(0xBEEF + i);
    }
    words[127] = 0x1111;
    EXPECT_EQ(ftdi_eeprom::kt_checksum(words), 0xE55F);
}

TEST_F(ProductIdTool, KtReadOrWriteFailureStopsAndCloses)
{
    auto kt = plug("A1", "Halvin KT4");
    fill_kt_eeprom(*kt);

    // The sixth read fails, and no write may follow: the tool has to hold the complete content
    // before it changes the first word.
    env_.faults().fail_call("FT_ReadEE", 6, static_cast<int>(d2xx::status::eeprom_read_failed));
    EXPECT_FALSE(tool_.set_pid(0x6015));
    EXPECT_TRUE(log_.contains("could not read eeprom content, aborting"));
    EXPECT_EQ(env_.log().count("FT_WriteEE"), 0u);
    EXPECT_EQ(env_.d2xx().open_handle_count(), 0u);

    env_.faults().fail_call("FT_WriteEE", 10, static_cast<int>(d2xx::status::eeprom_write_failed));
    EXPECT_FALSE(tool_.set_pid(0x6015));
    EXPECT_TRUE(log_.contains("could not write eeprom content, FATAL ERROR, aborting"));
    // The first set_pid() wrote nothing, so all ten calls belong to the second one. It stops at
    // the failing tenth write and does not go on to the remaining 118 words.
    EXPECT_EQ(env_.log().count("FT_WriteEE"), 10u);
    EXPECT_EQ(env_.d2xx().open_handle_count(), 0u);
}

TEST_F(ProductIdTool, MirrowKeepsAllFourDeviceIdBytes)
{
    auto mirrow = plug("A1", "MIRROW V2");
    std::vector<std::uint8_t> user_area(64, 0);
    user_area[0] = 0x11;
    user_area[1] = 0x22;
    user_area[2] = 0x33;
    user_area[3] = 0x44;
    mirrow->set_user_area(user_area);
    // The writer needs the plugged device to change its memory, so this test builds its own tool
    // in place of the fixture's.
    auto writer = std::make_shared<chip_program_writer>(mirrow);
    product_id_tool tool(writer, std::chrono::milliseconds(0));

    ASSERT_TRUE(tool.set_pid(0x6015));

    EXPECT_EQ(mirrow->eeprom_word(2), 0x6015);
    const auto after = mirrow->user_area();
    EXPECT_EQ(std::vector<std::uint8_t>(after.begin(), after.begin() + 4),
              (std::vector<std::uint8_t>{0x11, 0x22, 0x33, 0x44}));
    // Just the four bytes of the device id are written back, not the whole user area.
    EXPECT_EQ(env_.log().texts("FT_EE_UAWrite"), (std::vector<std::string>{"FT_EE_UAWrite(h1, 4)"}));
    EXPECT_TRUE(log_.contains("Working on RM device"));
    EXPECT_TRUE(log_.contains("RM device update to Os X 10.9 done"));
    EXPECT_TRUE(log_.contains("restoring device ID"));
    EXPECT_EQ(env_.d2xx().open_handle_count(), 0u);
}

TEST_F(ProductIdTool, MirrowWithEmptyDeviceIdIsLeftUntouched)
{
    auto mirrow = plug("A1", "MIRROW");
    mirrow->set_eeprom_word(2, 0x1234);
    auto writer = std::make_shared<chip_program_writer>(mirrow);
    product_id_tool tool(writer, std::chrono::milliseconds(0));

    // With no device id to save there is nothing to restore later, so the tool gives up before the
    // writer is called.
    EXPECT_FALSE(tool.set_pid(0x6015));

    EXPECT_EQ(writer->calls, 0);
    EXPECT_EQ(mirrow->eeprom_word(2), 0x1234);
    EXPECT_EQ(env_.log().count("FT_EE_UAWrite"), 0u);
    EXPECT_EQ(env_.log().count("FT_WriteEE"), 0u);
    EXPECT_TRUE(log_.contains("empty device ID, aborting to preserve EEPROM."));
    EXPECT_EQ(env_.d2xx().open_handle_count(), 0u);
}

TEST_F(ProductIdTool, MirrowProgramFailureStillRestoresTheDeviceId)
{
    auto mirrow = plug("A1", "MIRROW");
    mirrow->set_user_area({1, 2, 3, 4});

    // The fixture's tool uses the D2XX writer, whose call fails here with status 17. The restore
    // has to run all the same, because a failed programming may already have touched the user
    // area.
    EXPECT_FALSE(tool_.set_pid(0x6015));

    EXPECT_TRUE(log_.contains("RM device update to Os X 10.9 FAILED!! reason= 17"));
    EXPECT_TRUE(log_.contains("restoring device ID"));
    EXPECT_EQ(mirrow->user_area(), (std::vector<std::uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(env_.d2xx().open_handle_count(), 0u);
}

TEST_F(ProductIdTool, MirrowUnreadableDeviceIdIsNotRestoredFromGarbage)
{
    auto mirrow = plug("A1", "MIRROW");
    mirrow->set_user_area({1, 2, 3, 4});
    auto writer = std::make_shared<chip_program_writer>(mirrow);
    product_id_tool tool(writer, std::chrono::milliseconds(0));
    env_.faults().fail_call("FT_EE_UARead", 1, static_cast<int>(d2xx::status::eeprom_read_failed));

    // The bytes held after a failed read are not a device id; writing them back would destroy the
    // real one. Nothing is programmed either.
    EXPECT_FALSE(tool.set_pid(0x6015));

    EXPECT_EQ(writer->calls, 0);
    EXPECT_EQ(env_.log().count("FT_EE_UAWrite"), 0u);
    EXPECT_EQ(env_.d2xx().open_handle_count(), 0u);
}

TEST_F(ProductIdTool, ProductIdOutsideSixteenBitsIsRefused)
{
    auto kt = plug("A1", "Halvin KT1");
    // Cut to 16 bits, 0x16015 would turn into the valid-looking 0x6015 and -2 into 0xFFFE. The
    // range check therefore comes before the device is opened.
    EXPECT_FALSE(tool_.set_pid(0x16015));
    EXPECT_FALSE(tool_.set_pid(-2));
    EXPECT_EQ(env_.log().count("FT_OpenEx"), 0u);
    EXPECT_EQ(kt->eeprom_word(2), 0);
}

} // namespace
