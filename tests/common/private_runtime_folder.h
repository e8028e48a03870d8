#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// Points the user's runtime folder, where the run guard and the hand-over
// socket live, at a fresh owner-only temporary folder while it lives. A short
// one: a socket path may hold only about a hundred characters, which the
// build folder's own runtime folder can exceed.
class ScopedRuntimeFolder
{
public:
    ScopedRuntimeFolder()
        : folder_(QDir::tempPath() + QStringLiteral("/zrt-XXXXXX")), saved_(qgetenv("XDG_RUNTIME_DIR"))
    {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder_.path()));
    }
    ~ScopedRuntimeFolder()
    {
        if (saved_.isNull())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", saved_);
    }
    ScopedRuntimeFolder(const ScopedRuntimeFolder&) = delete;
    ScopedRuntimeFolder& operator=(const ScopedRuntimeFolder&) = delete;

    bool isValid() const { return folder_.isValid(); }
    QString path() const { return folder_.path(); }

private:
    QTemporaryDir folder_;
    QByteArray saved_;
};

// Gives every test of a program such a folder; register it once per program
// with ::testing::AddGlobalTestEnvironment.
class PrivateRuntimeFolderEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        folder_ = std::make_unique<ScopedRuntimeFolder>();
        ASSERT_TRUE(folder_->isValid());
    }
    void TearDown() override { folder_.reset(); }

private:
    std::unique_ptr<ScopedRuntimeFolder> folder_;
};
