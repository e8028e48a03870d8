#include "common/log_capture.h"
#include "hw/d3xx/d3xx_library.h"
#include "hw/d3xx/d3xx_listing.h"
#include "hw/d3xx/d3xx_runtime_loader.h"
#include "hw/drivers/ftdi/d2xx_runtime_api.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

// The maker's libraries are not installed where the tests run; where they
// are, these checks do not apply.
namespace {

bool installed(const char* file)
{
    void* module = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (module) {
        dlclose(module);
    }
    return module != nullptr;
}

// Without the library nothing is listed or opened, and the log says so once,
// as information of the device layer: not as a user's action (info level).
TEST(RuntimeLibraries, MissingD2xxLibraryListsNothingAndSaysSoOnceAtDebugLevel)
{
    if (installed(d2xx::runtime_api::library_file)) {
        GTEST_SKIP() << "D2XX library installed";
    }
    LogCapture log;
    d2xx::runtime_api library;
    std::uint32_t count = 7;
    EXPECT_NE(library.list_count(count), d2xx::status::ok);
    EXPECT_EQ(count, 0u);
    d2xx::handle_t handle = nullptr;
    EXPECT_EQ(library.open_ex("6403121A1", d2xx::open_by_serial_number, handle),
              d2xx::status::device_not_found);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(log.debugLines(), QStringList{QStringLiteral("FTDI D2XX library libftd2xx.so is not installed, "
                                                           "no D2XX device will be listed")});
    EXPECT_TRUE(log.infoLines().isEmpty());
}

// The maker's Linux package has the plain library only: that is the one
// loaded. Without it every D3XX operation fails with the load error, which
// the log tells once at debug level, as for any missing driver library, and
// never the standard output.
TEST(RuntimeLibraries, D3xxLoadsTheLinuxLibraryAndSaysOnceInTheLogWhenItIsMissing)
{
    const d3xx::runtime_loader loader;
    EXPECT_TRUE(loader.offers(d3xx::variant::plain));
    EXPECT_FALSE(loader.offers(d3xx::variant::wu));
    EXPECT_STREQ(d3xx::runtime_loader::plain_library_file, "libftd3xx.so");
    if (installed(d3xx::runtime_loader::plain_library_file)) {
        GTEST_SKIP() << "D3XX library installed";
    }
    d3xx::set_library_loader(nullptr);
    LogCapture log;
    testing::internal::CaptureStdout();
    for (int pass = 0; pass < 3; ++pass) {
        try {
            d3xx::list_devices("640462", false);
            FAIL() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "could not load the dynamic library");
        }
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string());
    EXPECT_EQ(log.debugLines(),
              QStringList{QStringLiteral(
                  "FTDI D3XX library libftd3xx.so is not installed, no D3XX device will be listed")});
    EXPECT_TRUE(log.infoLines().isEmpty());
    EXPECT_EQ(d3xx::chosen_variant(), d3xx::variant::none);
}

} // namespace
