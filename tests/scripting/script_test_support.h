/*
 * Gives the scripting tests a thread-safe recorder for console output and a fixture that redirects
 * the script library to a temporary folder. The fixture installs its own AppSettings as the global
 * one before each test and removes it afterwards, so code that looks up the global settings works
 * on that folder.
 */
#pragma once

#include "common/no_secrets.h"
#include "features/scripting/console.h"
#include "global/app_settings.h"
#include "global/secret_store.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include <ostream>

// Readable QString values in test failures.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace script_test {

// The callback fills this by position, so the fields must keep its argument order; swapping the
// two strings would still compile.
struct console_line
{
    QString message;
    QString prefix;
    std::int64_t sample;
    int level;
};

// Collects the lines of a script console; lines may come from any thread.
class console_log
{
public:
    // The callback holds a plain pointer to this log, so the log must outlive the console that
    // uses it.
    script::console::append_callback callback()
    {
        return [this](const QString& msg, const QString& prefix, std::int64_t sample, int level) {
            std::lock_guard<std::mutex> lock(mutex);
            lines.push_back({msg, prefix, sample, level});
        };
    }

    // Returns a copy, so callers can loop over it while other threads append.
    std::vector<console_line> all() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return lines;
    }

    QStringList messages() const
    {
        QStringList result;
        // all() takes the lock, and the mutex isn't recursive, so it must not be held here.
        for (const console_line& line : all())
            result << line.message;
        return result;
    }

    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex);
        lines.clear();
    }

private:
    mutable std::mutex mutex;
    std::vector<console_line> lines;
};

// Points the script library folder into a temporary folder for one test.
class library_folder_fixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(data.isValid());
        settings = std::make_unique<AppSettings>(data.path(), std::make_shared<NoSecrets>());
        AppSettings::setGlobal(settings.get());
        folder = settings->userScriptFolder();
        ASSERT_TRUE(QDir().mkpath(folder));
    }

    // Runs before the settings member is destroyed, so the global pointer never dangles.
    void TearDown() override { AppSettings::setGlobal(nullptr); }

    void write_script(const QString& name, const QByteArray& text) const
    {
        // No separator is added, so folder has to end with one.
        QFile file(folder + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    // Declared before settings, so the folder is deleted after them.
    QTemporaryDir data;
    std::unique_ptr<AppSettings> settings;
    QString folder;
};

} // namespace script_test
