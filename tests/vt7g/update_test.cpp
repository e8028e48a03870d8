// VT7G firmware update and serial-number file against the emulated device's
// file store, and the digest the signatures are made of.

#include "features/devices/devices_monitor.h"
#include "hw/vt7g/firmware/firmware_images.h"
#include "hw/vt7g/update.h"
#include "vel_cpp/mbedtls_wrap/sha256.h"

#include "vt7g_core_fixture.h"

#include <cstdio>
#include <string>

namespace {

using namespace vt7g_test;
using image_t = std::vector<std::uint8_t>;

std::string hex(const vel::sha256_digest& digest)
{
    std::string text;
    // Two digits and the terminating zero that snprintf writes.
    char byte[3];
    for (std::uint8_t b : digest) {
        std::snprintf(byte, sizeof byte, "%02x", b);
        text += byte;
    }
    return text;
}

// Takes the characters only, without a terminating zero, so sizes and digests are those of the
// text itself.
image_t text_bytes(const std::string& text)
{
    return image_t(text.begin(), text.end());
}

TEST(Vt7gDigest, Sha256OfTheStandardVectors)
{
    struct vector_case
    {
        std::string message;
        const char* digest;
    };
    // The 56-byte message is the smallest length whose padding no longer fits in the same 64-byte
    // block, and the million letters run through many blocks.
    const vector_case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const vector_case& c : cases) {
        // Only the start of the message goes into the trace, or a failure would print a million
        // letters.
        SCOPED_TRACE(c.message.substr(0, 10));
        EXPECT_EQ(hex(vel::sha256(text_bytes(c.message))), c.digest);
    }
}

// Each test calls prepare itself instead of relying on SetUp, because the table test below needs a
// new device for each of its cases. After that a test arranges the file store, runs an update and
// compares the store's files, its request log and the reboot history.
class Vt7gUpdate : public Vt7gCoreFixture
{
protected:
    void prepare()
    {
        make("6405731-0001");
        open_and_watch();
        images[vt7g::fw_t::core] = vt7g::carried_image(vt7g::fw_t::core);
        images[vt7g::fw_t::controller] = vt7g::carried_image(vt7g::fw_t::controller);
        images[vt7g::fw_t::recovery] = vt7g::carried_image(vt7g::fw_t::recovery);
    }

    // Looked up through the current device on each call, so it stays right after prepare has made
    // another one.
    sim::vt7g_file_store& store() { return device->file_store(); }

    // The device holds this image and its hash file.
    void install(vt7g::fw_t kind, const image_t& image)
    {
        const std::string name = vt7g::update::file_name(kind);
        const vel::sha256_digest digest = vel::sha256(image);
        store().put(name, image);
        store().put(name + ".hash", image_t(digest.begin(), digest.end()));
    }
    void install_all()
    {
        for (const auto& entry : images)
            install(entry.first, entry.second);
    }

    // The order of the arguments is controller, recovery, core, the same as for the launch below.
    // All three have the same type, so a swap would compile.
    bool needed()
    {
        return core->is_update_needed(images[vt7g::fw_t::controller], images[vt7g::fw_t::recovery],
                                      images[vt7g::fw_t::core]);
    }

    // Runs the update and waits for its end: 0 done, else the failure code.
    int run_update(bool force)
    {
        core->launch_fw_update(force, images[vt7g::fw_t::controller], images[vt7g::fw_t::recovery],
                               images[vt7g::fw_t::core]);
        // This relies on the launch clearing the flag of the run before: a flag still set would
        // end the wait at once.
        EXPECT_TRUE(
            wait_until([&] { return core->update_done().load() || core->exceptions().is_set(); }, 60s));
        // The flag or the exception does not by itself say that the core is free. Waiting for idle
        // keeps the next launch in a test from failing as busy.
        EXPECT_TRUE(wait_until([&] { return core->is_idle(); }));
        return core->exceptions().is_set() ? code_of(core->exceptions()) : 0;
    }

    // The files created, in order.
    std::vector<std::string> created()
    {
        std::vector<std::string> names;
        for (const auto& request : store().requests())
            if (request.first == vt7g::file_loader::op_create)
                names.push_back(request.second);
        return names;
    }

    bool in_history(const state_entry& entry)
    {
        // Taken into a local first, since both iterators must come from the same container.
        const auto history = state_history();
        return std::find(history.begin(), history.end(), entry) != history.end();
    }

    // Filled by prepare. Reading a kind that is not there would add an empty image, and an empty
    // image counts as not needed, so a forgotten prepare could pass unnoticed.
    std::map<vt7g::fw_t, image_t> images;
};

// The size limits keep the other tests meaningful: with a tiny image an update would never have to
// split its data.
TEST_F(Vt7gUpdate, TheCarriedImagesArePlaceholdersOfEachKind)
{
    prepare();
    for (const auto& entry : images) {
        SCOPED_TRACE(vt7g::update::file_name(entry.first));
        EXPECT_TRUE(vt7g::update::is_placeholder(entry.second));
        EXPECT_GT(entry.second.size(), 2000u);
    }
    // The core image is the large one: many chunks.
    EXPECT_GT(images[vt7g::fw_t::core].size(), 10000u);
}

TEST_F(Vt7gUpdate, MatchingSignaturesNeedNothing)
{
    prepare();
    install_all();
    EXPECT_FALSE(needed());
    EXPECT_EQ(core->status().get().state, 1);
    EXPECT_EQ(core->status().get().text, "");
    // Asked in the order recovery, controller, core.
    const std::vector<state_entry> history = state_history();
    // Guards the begin() + 3 below; entries after the first three are left out of the comparison.
    ASSERT_GE(history.size(), 3u);
    const std::vector<state_entry> checks(history.begin(), history.begin() + 3);
    EXPECT_EQ(checks, (std::vector<state_entry>{{2, "Checking firmware: Recovery firmware"},
                                                {2, "Checking firmware: Controller firmware"},
                                                {2, "Checking firmware: Core firmware"}}));
    // The check by itself must leave the store as it was: no file created or deleted.
    EXPECT_EQ(store().count(vt7g::file_loader::op_create), 0u);
    EXPECT_EQ(store().count(vt7g::file_loader::op_delete), 0u);

    // Without force, a run finds nothing to write and does not reboot.
    EXPECT_EQ(run_update(false), 0);
    EXPECT_TRUE(created().empty());
    EXPECT_TRUE(device->reboot_history().empty());
}

// What is written and how the device reboots, by what differs.
TEST_F(Vt7gUpdate, WhatDiffersIsWrittenThenTheDeviceReboots)
{
    // arrange runs after prepare, so it finds a new device with an empty choice of differences to
    // make. created lists the files in the order they must be created, and reboots the codes the
    // device must have received.
    struct update_case
    {
        const char* name;
        std::function<void()> arrange;
        bool force;
        std::vector<std::string> created;
        std::vector<std::uint8_t> reboots;
    };
    // What counts is the hash file. In the first case fpga.bin itself still matches, yet image and
    // hash are both written again. The reboot code follows from what was written: 2 when it was
    // the core image alone, 3 as soon as the recovery image is among them.
    const update_case cases[] = {
        {"a missing core hash file: the core image",
         [this] {
             install_all();
             store().remove("fpga.bin.hash");
         },
         false,
         {"fpga.bin", "fpga.bin.hash"},
         {2}},
        {"only the core image differs: a normal reboot",
         [this] {
             install_all();
             install(vt7g::fw_t::core, text_bytes("an older core image"));
         },
         false,
         {"fpga.bin", "fpga.bin.hash"},
         {2}},
        {"the recovery image differs: into the bootloader",
         [this] {
             install_all();
             install(vt7g::fw_t::recovery, text_bytes("an older recovery image"));
         },
         false,
         {"recovery_mcu.bin", "recovery_mcu.bin.hash"},
         {3}},
        {"force: all three, core, recovery, controller",
         [this] { install_all(); },
         true,
         {"fpga.bin", "fpga.bin.hash", "recovery_mcu.bin", "recovery_mcu.bin.hash", "mcu.bin",
          "mcu.bin.hash"},
         {3}},
    };
    for (const update_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes down the device of the case before and empties the recorded states; the test's own
        // TearDown handles the last one.
        if (device) {
            TearDown();
            device->pull_out_of(env);
            states.clear();
        }
        prepare();
        c.arrange();
        // Noted after arrange, so that the names gathered below belong to this case's update.
        const std::size_t requests_before = store().requests().size();
        // In the forced case everything matches already, so the check would rightly answer no.
        if (!c.force) {
            EXPECT_TRUE(needed());
        }
        ASSERT_EQ(run_update(c.force), 0);
        std::vector<std::string> names;
        const auto requests = store().requests();
        for (std::size_t i = requests_before; i < requests.size(); ++i)
            if (requests[i].first == vt7g::file_loader::op_create)
                names.push_back(requests[i].second);
        EXPECT_EQ(names, c.created);
        EXPECT_EQ(device->reboot_history(), c.reboots);
        // Holds for the images that were not written too, since arrange had installed them
        // unchanged.
        for (const auto& entry : images) {
            EXPECT_EQ(store().file(vt7g::update::file_name(entry.first)), entry.second);
        }
        EXPECT_TRUE(core->update_done());
        EXPECT_EQ(core->status().get().state, 1);
        // Asking again shows that the hash files were renewed as well, not just the images.
        EXPECT_FALSE(needed());
    }
}

TEST_F(Vt7gUpdate, StatusTextsOfAnUpdate)
{
    prepare();
    install_all();
    // Forced, so that the texts of all three images turn up although the store already matches.
    ASSERT_EQ(run_update(true), 0);
    // One text for each step, taken from different images. Whole strings are compared, so a change
    // of a single letter in a status text has to be made here too.
    for (const state_entry& entry : {state_entry{10, "Updating firmware: Core firmware"},
                                     state_entry{10, "Verifying firmware integrity...Controller firmware"},
                                     state_entry{10, "Writing firmware signature...Recovery firmware"},
                                     state_entry{10, "Veryfing firmware signature integrity...Core firmware"},
                                     state_entry{10, "Rebooting to apply firmware update"},
                                     state_entry{10, "Waiting for device startup"}}) {
        EXPECT_TRUE(in_history(entry)) << entry.second;
    }
    // However many texts came before, the run must end in state 1 with the text cleared.
    EXPECT_EQ(state_history().back(), state_entry(1, ""));
    EXPECT_EQ(log.count("Rebooting in bootloader mode...\n"), 1u);
}

// An empty image is never needed; forced, it is created, closed and checked
// against the CRC of nothing.
TEST_F(Vt7gUpdate, AnEmptyImage)
{
    prepare();
    install_all();
    // The stored hash is still that of the carried image, so the digests differ; the answer is no
    // because the image is empty.
    images[vt7g::fw_t::core].clear();
    EXPECT_FALSE(needed());
    // Gives the file some content, so that finding it empty afterwards proves it was made anew.
    store().put("fpga.bin", text_bytes("old"));
    ASSERT_EQ(run_update(true), 0);
    EXPECT_EQ(store().file("fpga.bin"), image_t{});
    const auto requests = store().requests();
    const auto create =
        std::find(requests.begin(), requests.end(), std::make_pair(std::uint8_t{6}, std::string("fpga.bin")));
    ASSERT_NE(create, requests.end());
    // The entries directly after the create are checked, so no other request may come between the
    // three.
    EXPECT_EQ(*(create + 1), std::make_pair(std::uint8_t{8}, std::string("fpga.bin")));
    EXPECT_EQ(*(create + 2), std::make_pair(std::uint8_t{4}, std::string("fpga.bin")));
}

// Refused file steps end the run with code 14 and no reboot; the done flag
// of the previous run is cleared before the thread starts.
TEST_F(Vt7gUpdate, FailuresLeaveTheDoneFlagClear)
{
    prepare();
    install_all();
    // Nothing differs, so this run only serves to set the done flag that the failing run must then
    // clear.
    ASSERT_EQ(run_update(false), 0);
    ASSERT_TRUE(core->update_done());

    store().set_refused(vt7g::file_loader::op_close, true);
    EXPECT_EQ(run_update(true), hw::HW_invalid_firmware);
    EXPECT_FALSE(core->update_done());
    EXPECT_TRUE(device->reboot_history().empty());

    // A serial-number write that succeeds sets the flag again, so the refused one after it has
    // something to clear.
    store().set_refused(vt7g::file_loader::op_close, false);
    core->update_sn(text_bytes("6405731-0001"));
    ASSERT_TRUE(wait_until([&] { return core->update_done().load(); }));
    store().set_refused(vt7g::file_loader::op_create, true);
    core->update_sn(text_bytes("6405731-0002"));
    ASSERT_TRUE(wait_until([&] { return core->exceptions().is_set(); }));
    EXPECT_EQ(code_of(core->exceptions()), hw::HW_invalid_firmware);
    EXPECT_FALSE(core->update_done());
}

// The last request names sn.txt itself, so no hash file is written after it, unlike for an image.
TEST_F(Vt7gUpdate, TheSerialNumberFile)
{
    prepare();
    store().put("sn.txt", text_bytes("old"));
    core->update_sn(text_bytes("6405731-0099"));
    ASSERT_TRUE(wait_until([&] { return core->update_done().load() || core->exceptions().is_set(); }));
    EXPECT_FALSE(core->exceptions().is_set());
    EXPECT_EQ(store().file("sn.txt"), text_bytes("6405731-0099"));
    EXPECT_EQ(store().requests().back(), std::make_pair(std::uint8_t{4}, std::string("sn.txt")));
}

TEST_F(Vt7gUpdate, ABusyCoreFailsTheUpdate)
{
    prepare();
    device->set_capture_signal(capture_signal(18, 2000, 500, 1));
    // Without a trigger the capture cannot finish by itself, which keeps the core busy while the
    // update is launched.
    device->set_trigger_on_arm(false);
    core->start();
    ASSERT_TRUE(wait_state(4));
    // Launched directly, since run_update would also wait for the core to become idle and the
    // capture is stopped only at the end.
    core->launch_fw_update(true, images[vt7g::fw_t::controller], images[vt7g::fw_t::recovery],
                           images[vt7g::fw_t::core]);
    ASSERT_TRUE(wait_until([&] { return core->exceptions().is_set(); }));
    EXPECT_EQ(code_of(core->exceptions()), hw::HW_busy);
    EXPECT_EQ(core->status().get().state, 1);
    EXPECT_EQ(core->status().get().text, "");
    // The busy core is noticed before the first file request, so the store is untouched.
    EXPECT_EQ(store().requests().size(), 0u);
    core->stop();
}

// The device comes back on the reopen window's last pass (its 37th look at
// the bus): back. One look later: not back, code 12 and the done flag clear.
TEST_F(Vt7gUpdate, TheReopenWindow)
{
    prepare();
    install_all();
    // One differing image is enough to make the update write and then reboot, which is the part
    // under test.
    install(vt7g::fw_t::core, text_bytes("older"));
    device->set_reboot(37, 2);
    EXPECT_EQ(run_update(false), 0);
    EXPECT_EQ(log.count("Waiting for device...9000"), 1u);
    EXPECT_EQ(log.count("Unable to reopen deivice"), 0u);
    EXPECT_TRUE(core->update_done());

    // Back only after the window.
    device->set_reboot(38, 2);
    // The first run has stored the current core image, so an older one must go in again; otherwise
    // nothing would be written and no reboot would follow.
    install(vt7g::fw_t::core, text_bytes("older"));
    EXPECT_EQ(run_update(false), hw::HW_not_responding);
    EXPECT_EQ(log.count("Unable to reopen deivice"), 1u);
    EXPECT_FALSE(core->update_done());
    EXPECT_EQ(core->status().get().state, 1);

    // Back, but its FPGA does not start within the start-up window.
    EXPECT_TRUE(device->away());
    // The failed run left the device away and the core without it, so both are brought back by
    // hand before the next run.
    device->come_back();
    core->open(serial);
    // Now the first look finds the device, but its start-up takes far longer than the wait. The
    // failure code is the same as for a device that never returned.
    device->set_reboot(1, 1000000);
    install(vt7g::fw_t::core, text_bytes("older"));
    EXPECT_EQ(run_update(false), hw::HW_not_responding);
    EXPECT_FALSE(core->update_done());
}

// Placeholder images never reach a real device: not needed, and forced
// they fail before any file request.
TEST_F(Vt7gUpdate, PlaceholdersNeverReachRealHardware)
{
    prepare();
    env.usb().set_posing_as_real(true);
    // The store holds no hash files here, which would normally make an update needed; the
    // placeholder images alone turn the answer to no.
    EXPECT_FALSE(needed());
    EXPECT_EQ(run_update(true), hw::HW_invalid_firmware);
    EXPECT_TRUE(store().requests().empty());
    env.usb().set_posing_as_real(false);
}

// The whole update through the emulator: images stored, CRCs reported, the
// device gone on reboot and back starting up, the devices monitor never
// reporting it gone; afterwards nothing is needed.
TEST_F(Vt7gUpdate, EndToEnd)
{
    // Nothing is installed, so all three images are missing and get written, which leads to the
    // single reboot with code 3 checked below.
    prepare();
    devices_monitor monitor;
    // The callback and the test body share the list, so both take this lock.
    std::mutex gone_mutex;
    std::vector<std::string> gone;
    devices_monitor::cb_struct callbacks;
    callbacks.device_disconnected = [&](const std::string& sn) {
        std::lock_guard<std::mutex> lock(gone_mutex);
        gone.push_back(sn);
    };
    monitor.set_callbacks(callbacks);
    monitor.start();
    // Waits until the monitor has seen the device; a device it never knew could not be reported as
    // gone, and the last check would prove nothing.
    ASSERT_TRUE(wait_until([&] { return monitor.is_connected(serial); }));

    // The device is back for the third look at the bus after leaving,
    // whether the update or the devices monitor looks.
    device->set_reboot(3, 3);
    EXPECT_TRUE(needed());
    ASSERT_EQ(run_update(false), 0);
    for (const auto& entry : images) {
        EXPECT_EQ(store().file(vt7g::update::file_name(entry.first)), entry.second);
    }
    EXPECT_EQ(device->reboot_history(), (std::vector<std::uint8_t>{3}));
    // A version code of 0 in the log shows that the start-up wait did meet the device before its
    // FPGA was running.
    EXPECT_GE(log.count("Waiting for device, FPGA version code = 0"), 1u);
    EXPECT_FALSE(needed());
    // The monitor is still running here, so the list is read under the lock.
    std::lock_guard<std::mutex> lock(gone_mutex);
    EXPECT_TRUE(gone.empty());
}

} // namespace
