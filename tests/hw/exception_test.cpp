/*
 * Checks the exception types of the hardware layer and of the driver wrappers, along with the
 * names given to error codes. Each type has a fixed what() text, and the number it was built with
 * is read through its own accessor. The tests catch by std::exception, as general handlers do.
 */
#include "hw/driver_exceptions.h"
#include "hw/exception.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

TEST(HardwareException, WhatIsFixedAndCodeSurvivesCopies)
{
    try {
        throw hw::exception(hw::HW_not_responding);
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Hardware Error");
        // what() carries no code, so a handler that caught the base class has to cast down to
        // reach it.
        const auto* hw_error = dynamic_cast<const hw::exception*>(&e);
        ASSERT_NE(hw_error, nullptr);
        hw::exception copy = *hw_error;
        EXPECT_EQ(copy.code(), 12);
    }
    // A code outside the list is kept as given.
    EXPECT_EQ(hw::exception(18).code(), 18);
}

TEST(HardwareException, ErrorNames)
{
    EXPECT_STREQ(hw::error_name(hw::HW_busy), "HW_busy");
    EXPECT_STREQ(hw::error_name(4), "HW_invalid_serial_number");
    EXPECT_STREQ(hw::error_name(100), "HW_hardware_fault");
    // 999 is a listed code with its own name, distinct from the fallback text that 18 and -1
    // receive below.
    EXPECT_STREQ(hw::error_name(999), "HW_unknown_error");
    EXPECT_STREQ(hw::error_name(16), "HW_data_not_aligned");
    EXPECT_STREQ(hw::error_name(hw::HW_forged), "HW_forged");
    EXPECT_EQ(hw::HW_forged, 17);
    EXPECT_STREQ(hw::error_name(18), "UNKONW");
    EXPECT_STREQ(hw::error_name(-1), "UNKONW");
}

// Throws a copy and catches it through the base class, which shows both the inheritance and the
// overridden what(). The text is returned as a string because the exception is gone once the
// handler ends.
template <typename E>
std::string what_of(const E& error)
{
    try {
        throw error;
    } catch (const std::exception& e) {
        return e.what();
    }
}

TEST(DriverExceptions, WhatTextsAndFields)
{
    EXPECT_EQ(what_of(d2xx::exception(4)), "FTDI Error");
    EXPECT_EQ(what_of(d3xx::exception(32)), "FTDI-D3XX Error");
    EXPECT_EQ(what_of(libusb::exception(-4)), "LIBUSB Error");
    EXPECT_EQ(what_of(vel_com::except(1)), "VELCOM Error");

    // The largest 32-bit value must come back unchanged, with no narrowing or sign change.
    EXPECT_EQ(d2xx::exception(0xFFFFFFFFu).status(), 0xFFFFFFFFu);
    EXPECT_EQ(d3xx::exception(255).status(), 255);
    EXPECT_EQ(libusb::exception(-12).code(), -12);
    const vel_com::except original(1);
    const vel_com::except copy = original;
    EXPECT_EQ(copy.code(), 1);
}

} // namespace
