/*
 * Runs script::library against real files in a temporary folder and checks which descriptors come
 * back. Tests write files with the fixture's write_script, then ask get_scripts(true), which scans
 * first, or get_scripts(false), which works from the last scan. The later tests let the library's
 * own thread do the scanning through start() and stop().
 */
#include "features/scripting/library.h"
#include "script_test_support.h"

#include "common/wait_until.h"

#include <QDir>

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace {

class LibraryTest : public script_test::library_folder_fixture
{
protected:
    static QStringList file_names(const std::vector<script::descriptor>& scripts)
    {
        QStringList names;
        for (const script::descriptor& d : scripts)
            names << d.file_name;
        return names;
    }
};

TEST_F(LibraryTest, ListsScriptFilesIgnoringCase)
{
    script::library lib;
    EXPECT_TRUE(lib.get_scripts(true).empty());

    write_script(QStringLiteral("b.js"), "<NAME>Bee</NAME>");
    write_script(QStringLiteral("A.js"), "");
    write_script(QStringLiteral("c.JS"), "");
    write_script(QStringLiteral("notes.txt"), "");
    write_script(QStringLiteral(".hidden.js"), "");
    ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("d.js")));

    // The only scan so far saw an empty folder, so the files written since then do not show up
    // without a new one.
    EXPECT_TRUE(lib.get_scripts(false).empty());
    const auto scripts = lib.get_scripts(true);
    // The suffix matches in either case, so c.JS is listed. notes.txt and the hidden file drop
    // out, while the directory d.js stays in.
    EXPECT_EQ(file_names(scripts), QStringList({QStringLiteral("A.js"), QStringLiteral("b.js"),
                                                QStringLiteral("c.JS"), QStringLiteral("d.js")}));
    EXPECT_EQ(scripts[1].name, QStringLiteral("Bee"));
    // A directory has no text to read a name from, so the file name stands in and no capabilities
    // are found.
    EXPECT_EQ(scripts[3].name, QStringLiteral("d.js"));
    EXPECT_TRUE(scripts[3].capabilities.empty());
}

TEST_F(LibraryTest, CreatesAMissingFolder)
{
    ASSERT_TRUE(QDir(folder).removeRecursively());
    script::library lib;
    lib.rescan();
    EXPECT_TRUE(QDir(folder).exists());
}

TEST_F(LibraryTest, SnapshotsKeepTheScanButReadFilesAfresh)
{
    write_script(QStringLiteral("a.js"), "<NAME>old</NAME>");
    write_script(QStringLiteral("b.js"), "<NAME>gone soon</NAME> function on_decode_signals() {}");
    script::library lib;
    lib.rescan();
    write_script(QStringLiteral("a.js"), "<NAME>new</NAME> function on_build_trigger() {}");
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("b.js")));
    write_script(QStringLiteral("c.js"), "");

    // The list of files dates from the rescan, so c.js is absent and the deleted b.js remains. The
    // text is read now, so a.js already has its new name and capability.
    const auto scripts = lib.get_scripts(false);
    ASSERT_EQ(file_names(scripts), QStringList({QStringLiteral("a.js"), QStringLiteral("b.js")}));
    EXPECT_EQ(scripts[0].name, QStringLiteral("new"));
    EXPECT_EQ(scripts[0].capabilities, std::vector<script::capability>{script::capability::trigger});
    EXPECT_EQ(scripts[1].name, QStringLiteral("b.js"));
    EXPECT_TRUE(scripts[1].capabilities.empty());
    EXPECT_EQ(file_names(lib.get_scripts(true)),
              QStringList({QStringLiteral("a.js"), QStringLiteral("c.js")}));
}

TEST_F(LibraryTest, ThreadScansAtOnceAndStopsWithoutWaitingForTheNextScan)
{
    // Either would come a whole rescan period late if it waited for it; half
    // of it is still many seconds.
    const auto long_before_a_rescan = std::chrono::milliseconds(script::library::rescan_period_ms / 2);
    // The file must exist before start(), or the first scan would miss it and the wait below would
    // run out.
    write_script(QStringLiteral("a.js"), "");
    script::library lib;
    lib.start();
    ASSERT_TRUE(test_wait::until([&] { return !lib.get_scripts(false).empty(); },
                                 static_cast<int>(long_before_a_rescan.count())));
    EXPECT_EQ(file_names(lib.get_scripts(false)), QStringList{QStringLiteral("a.js")});
    // stop() runs on another thread so that its duration can be bounded. The future is destroyed
    // before lib and its destructor waits for the call, so lib outlives it even when the check
    // fails.
    auto stopping = std::async(std::launch::async, [&] { lib.stop(); });
    EXPECT_EQ(stopping.wait_for(long_before_a_rescan), std::future_status::ready);
}

TEST_F(LibraryTest, StoppedLibraryDoesNotStartAgain)
{
    script::library lib;
    lib.stop();
    lib.start();
    lib.stop();
    write_script(QStringLiteral("a.js"), "");
    // Written after the last stop(), a.js shows that a stopped library still scans on request.
    EXPECT_EQ(file_names(lib.get_scripts(true)), QStringList{QStringLiteral("a.js")});
}

} // namespace
