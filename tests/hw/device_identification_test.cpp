/*
 * Checks how a serial number is turned into a family, a model, a name, a picture path and web
 * addresses, and how the registry of serials behaves. The lookups take the serial text alone, so
 * most checks are tables of serials with their expected results. Failing lookups raise
 * hw::exception, whose code is compared through code_of. The registry tests cover a local object
 * first and then the process-wide one, which several threads fill at once.
 */
#include "hw/device_identification.h"
#include "hw/exception.h"
#include "hw/serial_registry.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Turns the outcome of a lookup into a number that can be compared. An exception of another type
// is not caught here and fails the calling test.
std::int32_t code_of(void (*call)(const char*), const char* serial)
{
    try {
        call(serial);
    } catch (const hw::exception& e) {
        return e.code();
    }
    // Reached when the lookup raised nothing; the tests expect HW_invalid_serial_number, which is
    // 4, so -1 cannot pass for it.
    return -1;
}

// Drops the result so that lookups with different return types fit the one function pointer type
// code_of takes.
void family_of(const char* serial)
{
    hw::get_device_type(serial);
}

void model_of(const char* serial)
{
    hw::get_model(serial);
}

struct identified
{
    const char* serial;
    hw::device_t family;
    hw::model_t model;
    const char* name;
    // Kept apart from the name because models can share a picture: VT7L, VT7M and VT7H all use
    // "VT7G", and PA2 uses "rm".
    const char* picture_base;
};

class IdentificationTable : public ::testing::TestWithParam<identified>
{
};

TEST_P(IdentificationTable, FamilyModelNameAndPicture)
{
    const identified& row = GetParam();
    EXPECT_EQ(hw::get_device_type(row.serial), row.family);
    EXPECT_EQ(hw::get_model(row.serial), row.model);
    EXPECT_EQ(hw::get_model_name(row.serial), row.name);
    const std::string base = std::string(":/lowlevel/device_pics/") + row.picture_base;
    EXPECT_EQ(hw::get_device_picture(row.serial, true), base + ".png");
    EXPECT_EQ(hw::get_device_picture(row.serial, false), base + "_off.png");
}

// Serials appear bare, with "-DEMO" and with other endings, because the first seven digits must
// decide the model whatever follows them. "6403125" and "6403125-DEMO" therefore give the same
// row.
INSTANTIATE_TEST_SUITE_P(
    EveryModel, IdentificationTable,
    ::testing::Values(identified{"6403121-DEMO", hw::device_t::kt, hw::model_t::kt1, "KT1", "KT1"},
                      identified{"6403122XYZ", hw::device_t::kt, hw::model_t::kt2, "KT2", "KT2"},
                      identified{"6403123", hw::device_t::kt, hw::model_t::kt3, "KT3", "KT3"},
                      identified{"6403124-0001", hw::device_t::kt, hw::model_t::kt4, "KT4", "KT4"},
                      identified{"6403125", hw::device_t::pe6, hw::model_t::pe6, "PE6", "PE6"},
                      identified{"6403125-DEMO", hw::device_t::pe6, hw::model_t::pe6, "PE6", "PE6"},
                      identified{"6401317-DEMO", hw::device_t::pa, hw::model_t::pa2, "PA2", "rm"},
                      identified{"6404610-DEMO", hw::device_t::rm3x, hw::model_t::rm3, "RM3", "RM3"},
                      identified{"6404611-DEMO", hw::device_t::rm3x, hw::model_t::rm3i, "RM3i", "RM3i"},
                      identified{"6404620-DEMO", hw::device_t::rm5x, hw::model_t::rm5, "RM5", "RM5"},
                      identified{"6404621-DEMO", hw::device_t::rm5x, hw::model_t::rm5i, "RM5i", "RM5i"},
                      identified{"6405731-DEMO", hw::device_t::vt7g, hw::model_t::vt7l, "VT7L", "VT7G"},
                      identified{"6405732abc", hw::device_t::vt7g, hw::model_t::vt7m, "VT7M", "VT7G"},
                      identified{"6405733-DEMO", hw::device_t::vt7g, hw::model_t::vt7h, "VT7H", "VT7G"}));

// Ties the enumerators to plain numbers, so that renumbering or reordering the enums fails here
// instead of silently changing what a stored number means.
TEST(Identification, ModelCodesAreTheStoredValues)
{
    EXPECT_EQ(static_cast<int>(hw::get_device_type("6403125-DEMO")), 8);
    EXPECT_EQ(static_cast<int>(hw::get_model("6403125-DEMO")), 150);
    EXPECT_EQ(static_cast<int>(hw::get_model("6405733")), 7733);
    EXPECT_EQ(static_cast<int>(hw::get_device_type("6404621")), 7);
}

TEST(Identification, FamilyWithoutModelAndModelWithoutFamily)
{
    // KT and VT7 family codes followed by digits that make no part number.
    EXPECT_EQ(hw::get_device_type("6403999"), hw::device_t::kt);
    // The four digits 6403 are enough for the family, but a model needs a full match, so the same
    // serial passes one lookup and fails the other.
    EXPECT_EQ(code_of(model_of, "6403999"), hw::HW_invalid_serial_number);
    EXPECT_EQ(hw::get_device_type("6405999"), hw::device_t::vt7g);
    EXPECT_EQ(code_of(model_of, "6405999"), hw::HW_invalid_serial_number);

    // Mirrow: a model and a name, but no family.
    EXPECT_EQ(static_cast<int>(hw::get_model("6402390-DEMO")), 250);
    EXPECT_EQ(hw::get_model_name("6402390-DEMO"), "MIRROW");
    EXPECT_EQ(code_of(family_of, "6402390-DEMO"), hw::HW_invalid_serial_number);
}

TEST(Identification, OnlyTheBeginningCounts)
{
    // "X6403122" holds a valid number, but not at its start. "6404" is cut too short to choose
    // between 640461 (rm3x) and 640462 (rm5x), and "640463" matches neither.
    for (const char* serial : {"", "X6403122", "640", "6404", "640463"}) {
        SCOPED_TRACE(serial);
        EXPECT_EQ(code_of(family_of, serial), hw::HW_invalid_serial_number);
        EXPECT_EQ(code_of(model_of, serial), hw::HW_invalid_serial_number);
    }
}

TEST(Identification, LookupsWithoutModel)
{
    // Without a model the picture base is empty and just the ending is left, with no exception,
    // while get_model_name raises for the same serial.
    EXPECT_EQ(hw::get_device_picture("nothing", true), ".png");
    EXPECT_EQ(hw::get_device_picture("nothing", false), "_off.png");
    EXPECT_THROW(hw::get_model_name("nothing"), hw::exception);
    // An unknown serial gets the same address as 6403125, so a caller always has a page to open
    // here.
    EXPECT_EQ(hw::get_product_url("nothing"), hw::get_product_url("6403125"));
    EXPECT_NE(hw::get_product_url("6403122"), hw::get_product_url("6404610"));
    EXPECT_FALSE(hw::get_product_url("6402390").empty());
}

TEST(Identification, CompatibilityPageIsASecureAddressOfTheMaker)
{
    const std::string url = hw::get_compatibility_url();
    // rfind with position 0 can match at index 0 alone, which makes it a test for a prefix.
    EXPECT_EQ(url.rfind("https://", 0), 0u);
    // The address given for an unknown serial serves as the common beginning that the
    // compatibility page must extend.
    const std::string home = hw::get_product_url("nothing");
    EXPECT_EQ(url.rfind(home, 0), 0u) << url;
    EXPECT_NE(url, home);
}

TEST(SerialRegistry, AddsOnceAndRemovesEveryCopy)
{
    hw::serial_registry registry;
    registry.add("6403122-1");
    registry.add("6403122-1");
    registry.add("6405731-2");
    EXPECT_EQ(registry.serials(), (std::vector<std::string>{"6403122-1", "6405731-2"}));
    EXPECT_TRUE(registry.contains("6405731-2"));
    // One removal must be enough after two adds: the second add left no hidden copy behind.
    registry.remove("6403122-1");
    EXPECT_FALSE(registry.contains("6403122-1"));
    EXPECT_EQ(registry.serials().size(), 1u);
}

// Four threads make 400 adds of ten distinct serials, because i % 10 repeats. Exactly ten entries
// must remain, which needs the check for a duplicate and the insertion to be one step under
// concurrent callers.
TEST(SerialRegistry, ProcessWideInstanceIsSharedAcrossThreads)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 100; ++i) {
                hw::opened_serials().add("shared-" + std::to_string(i % 10));
            }
        });
    }
    // The threads are joined before the registry is read, so the count below is final.
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(&hw::opened_serials(), &hw::opened_serials());
    EXPECT_EQ(hw::opened_serials().serials().size(), 10u);
    // The instance outlives this test, so its entries are taken out again; a later test in the
    // same process would otherwise find them.
    for (int i = 0; i < 10; ++i) {
        hw::opened_serials().remove("shared-" + std::to_string(i));
    }
}

} // namespace
