/*
 * Checks on a real temporary folder that owner_only creates and tightens files and folders without
 * rights for group or others, and that copyResourceFiles builds on the same rule when it fills a
 * user folder from a resource folder. The first test walks through the owner_only functions one
 * after the other and reuses its files, so the order of its steps matters. The fixture prepares
 * two scripts and one text file as resources, and its tests vary the user folder and the two
 * flags.
 */
#include "global/owner_only_files.h"
#include "global/resource_copy.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

constexpr QFileDevice::Permissions owner_rw = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Qt reports the rights of the current user besides those of owner, group and others. The mask
// drops these user bits: a file of mode 0600 run by its owner gives 0x6600, and 0x6000 is left,
// which equals owner_rw.
QFileDevice::Permissions modeBits(const QString& path)
{
    return QFile::permissions(path) & 0x7077;
}

// WriteOnly truncates, so earlier content is replaced. A failed ASSERT leaves only this helper,
// not the test that called it.
void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// A file that cannot be opened reads as empty, just like an empty one. Tests that care about the
// difference ask QFile::exists().
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class ResourceCopyTest : public ::testing::Test
{
protected:
    // The user folder is named here but not created, so each test decides what is in it before the
    // copy.
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        copy.resource_folder = folder.path() + QStringLiteral("/resources/");
        copy.user_folder = folder.path() + QStringLiteral("/user/");
        copy.name_filter = QStringLiteral("*.js");
        copy.place_text = QStringLiteral("in protocols local dir ");
        copy.failure_text = QStringLiteral("Error wile trying to create protocols ressources files");
        QDir().mkpath(copy.resource_folder);
        writeFile(copy.resource_folder + QStringLiteral("i2c.js"), "i2c v2");
        writeFile(copy.resource_folder + QStringLiteral("spi.js"), "spi v2");
        writeFile(copy.resource_folder + QStringLiteral("notes.txt"), "not a script");
    }

    QTemporaryDir folder;
    ResourceCopy copy;
};

} // namespace

TEST(OwnerOnlyFiles, CreatedFilesAndFoldersAreOwnerOnly)
{
    QTemporaryDir folder;
    const QString nested = folder.path() + QStringLiteral("/a/b/config.ini");
    // Neither a nor b exists yet, so ensureFile() has to create the parent folders too.
    ASSERT_TRUE(owner_only::ensureFile(nested));
    EXPECT_EQ(modeBits(nested), owner_rw);

    // An existing file keeps what it holds and loses the rights of others.
    const QString existing = folder.path() + QStringLiteral("/existing");
    writeFile(existing, "kept");
    QFile::setPermissions(existing, owner_rw | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    ASSERT_TRUE(owner_only::ensureFile(existing));
    EXPECT_EQ(readFile(existing), QByteArray("kept"));
    EXPECT_EQ(modeBits(existing), owner_rw);
    // The owner's own rights are left as they are.
    QFile::setPermissions(existing, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    EXPECT_TRUE(owner_only::restrictToOwner(existing));
    EXPECT_EQ(modeBits(existing), QFileDevice::ReadOwner);
    QFile::setPermissions(existing, owner_rw);
    EXPECT_FALSE(owner_only::restrictToOwner(folder.path() + QStringLiteral("/none")));

    const QString session = folder.path() + QStringLiteral("/x/last_session/");
    ASSERT_TRUE(owner_only::makeFolder(session));
    // A folder also needs the execute right, without which its owner could not enter it.
    EXPECT_EQ(modeBits(session), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    const QString log = folder.path() + QStringLiteral("/Zelvaro.log");
    {
        QFile file;
        ASSERT_TRUE(owner_only::openForAppend(file, log));
        file.write("one\n");
    }
    {
        // The second opening must add to the file: with truncation only "two" would be left below.
        QFile file;
        ASSERT_TRUE(owner_only::openForAppend(file, log));
        file.write("two\n");
    }
    EXPECT_EQ(readFile(log), QByteArray("one\ntwo\n"));
    EXPECT_EQ(modeBits(log), owner_rw);
    // A log an older version left readable by all is tightened when opened.
    QFile::setPermissions(log, owner_rw | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    {
        QFile file;
        ASSERT_TRUE(owner_only::openForAppend(file, log));
    }
    EXPECT_EQ(modeBits(log), owner_rw);

    // A copy without a source must fail and leave no empty target behind.
    EXPECT_FALSE(
        owner_only::copyFile(folder.path() + QStringLiteral("/none"), folder.path() + QStringLiteral("/c")));
    EXPECT_FALSE(QFile::exists(folder.path() + QStringLiteral("/c")));
    EXPECT_FALSE(owner_only::copyFile(existing, log)); // never over an existing file
    EXPECT_EQ(readFile(log), QByteArray("one\ntwo\n"));
}

TEST_F(ResourceCopyTest, CopiesMissingScriptsOwnerOnly)
{
    QDir().mkpath(copy.user_folder);
    writeFile(copy.user_folder + QStringLiteral("i2c.js"), "i2c edited by the user");
    // With both flags false only missing files are copied: the edited i2c.js stays, spi.js
    // arrives, and notes.txt is held back by the *.js filter.
    ASSERT_TRUE(copyResourceFiles(copy, false, false));
    EXPECT_EQ(readFile(copy.user_folder + QStringLiteral("i2c.js")), QByteArray("i2c edited by the user"));
    EXPECT_EQ(readFile(copy.user_folder + QStringLiteral("spi.js")), QByteArray("spi v2"));
    EXPECT_EQ(modeBits(copy.user_folder + QStringLiteral("spi.js")), owner_rw);
    EXPECT_FALSE(QFile::exists(copy.user_folder + QStringLiteral("notes.txt")));

    // The first flag lets the copy replace files that exist, so the user's edit gives way to the
    // resource.
    ASSERT_TRUE(copyResourceFiles(copy, true, false));
    EXPECT_EQ(readFile(copy.user_folder + QStringLiteral("i2c.js")), QByteArray("i2c v2"));
}

TEST_F(ResourceCopyTest, CleanEmptiesTheUserFolderFirst)
{
    QDir().mkpath(copy.user_folder);
    writeFile(copy.user_folder + QStringLiteral("mine.js"), "user script");
    // The second flag removes even files that have no counterpart among the resources, such as
    // mine.js, before the copy.
    ASSERT_TRUE(copyResourceFiles(copy, false, true));
    EXPECT_FALSE(QFile::exists(copy.user_folder + QStringLiteral("mine.js")));
    EXPECT_TRUE(QFile::exists(copy.user_folder + QStringLiteral("i2c.js")));
}

TEST_F(ResourceCopyTest, MissingResourcesStillCreateTheUserFolder)
{
    copy.resource_folder = folder.path() + QStringLiteral("/none/");
    // A resource folder that does not exist counts as success with nothing to copy.
    ASSERT_TRUE(copyResourceFiles(copy, false, false));
    EXPECT_TRUE(QDir(copy.user_folder).exists());
}

TEST_F(ResourceCopyTest, FailedCopyIsReportedAndTheOthersAreStillMade)
{
    QDir().mkpath(copy.user_folder);
    // A dangling link where i2c.js should go: it cannot be created there.
    ASSERT_TRUE(QFile::link(folder.path() + QStringLiteral("/nowhere/x"),
                            copy.user_folder + QStringLiteral("i2c.js")));
    // One failed file makes the whole result false, yet spi.js must still arrive, so a failure may
    // not end the loop over the files.
    EXPECT_FALSE(copyResourceFiles(copy, false, false));
    EXPECT_EQ(readFile(copy.user_folder + QStringLiteral("spi.js")), QByteArray("spi v2"));
}
