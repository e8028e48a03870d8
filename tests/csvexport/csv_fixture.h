#pragma once

// What the export tests share: an offline workspace (a VT7G serial number
// with no device plugged) whose transitions, markers, decoders and decoded
// items the test writes, settings in a temporary folder, and a record of
// what an export thread reports.

#include "common/no_secrets.h"
#include "common/wait_until.h"
#include "features/annotations/manager.h"
#include "features/scripting/decoder/decoder.h"
#include "features/trs/manager.h"
#include "features/trs/store.h"
#include "global/app_settings.h"
#include "highlevel/mainwindow/splitterview/csvexport/export_to_csv_thread.h"
#include "highlevel/workspace/script_manager.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "vel_widgets/theme/vel_color.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

inline void PrintTo(const QByteArray& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace csv_test {

// What one run of an export thread reported, recorded on the thread itself.
class Outcome
{
public:
    enum kind { none, started_only, finished, aborted, error };

    explicit Outcome(ExportToCsvThread& thread) : thread_(thread)
    {
        const auto direct = Qt::DirectConnection;
        connections_ << QObject::connect(
            &thread, &ExportToCsvThread::exportStart, &thread, [this](MODE_EXPORT) { set(started_only); },
            direct);
        connections_ << QObject::connect(
            &thread, &ExportToCsvThread::exportFinish, &thread, [this](MODE_EXPORT) { set(finished); },
            direct);
        connections_ << QObject::connect(
            &thread, &ExportToCsvThread::exportAbort, &thread, [this](MODE_EXPORT) { set(aborted); }, direct);
        connections_ << QObject::connect(
            &thread, &ExportToCsvThread::exportError, &thread,
            [this](MODE_EXPORT, const QString& text) {
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    error_ = text;
                }
                set(error);
            },
            direct);
        connections_ << QObject::connect(
            &thread, &ExportToCsvThread::progressChanged, &thread,
            [this](qint8 progress) {
                std::lock_guard<std::mutex> lock(mutex_);
                progress_.push_back(progress);
            },
            direct);
    }
    ~Outcome()
    {
        for (const QMetaObject::Connection& connection : connections_)
            QObject::disconnect(connection);
    }
    Outcome(const Outcome&) = delete;
    Outcome& operator=(const Outcome&) = delete;

    // The run's outcome, once the thread has ended.
    kind wait()
    {
        EXPECT_TRUE(thread_.wait(test_wait::generous_ms));
        std::lock_guard<std::mutex> lock(mutex_);
        return kind_;
    }
    QString errorText() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return error_;
    }
    std::vector<int> progress() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return progress_;
    }
    void reset()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        kind_ = none;
        error_.clear();
        progress_.clear();
    }

private:
    void set(kind k)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        kind_ = k;
    }

    ExportToCsvThread& thread_;
    QList<QMetaObject::Connection> connections_;
    mutable std::mutex mutex_;
    kind kind_ = none;
    QString error_;
    std::vector<int> progress_;
};

// Lets a test hold an export thread at the start of its run until released.
class Gate
{
public:
    void open()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            open_ = true;
        }
        condition_.notify_all();
    }
    void pass()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        condition_.wait(lock, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable condition_;
    bool open_ = false;
};

class CsvExportTest : public ::testing::Test
{
protected:
    // Sampling period of every test: a sample is one microsecond.
    static constexpr double period_s = 1e-6;

    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        settings = std::make_unique<AppSettings>(folder.filePath(QStringLiteral("data")),
                                                 std::make_shared<NoSecrets>());
        previous = AppSettings::global();
        AppSettings::setGlobal(settings.get());
        ASSERT_TRUE(QDir().mkpath(settings->userScriptFolder()));
        workspace = std::make_unique<Workspace>(QStringLiteral("6405732A0001"), nullptr);
        transitions().reset(period_s, trs::manager::all_channels);
    }

    void TearDown() override
    {
        workspace.reset();
        AppSettings::setGlobal(previous);
        Vel_widgets::Vel_color::instance()->setTheme(Vel_widgets::Vel_color::light_theme);
    }

    Workspace_device& device() { return *workspace->get_device(); }
    trs::manager& transitions() { return device().get_trs_manager(); }
    std::uint64_t channels() { return transitions().channels_count(); }

    // Appends transitions {sample, level} to a channel.
    void add(std::uint64_t channel, const std::vector<std::pair<std::uint64_t, int>>& list)
    {
        trs::channel_store_t store = transitions().get_channel_store(channel);
        std::lock_guard<std::mutex> lock(*store.mutex);
        for (const auto& [sample, level] : list)
            store.transitions->add(sample, level);
    }

    // Every channel starts at `level` on sample 0 (unless it has records)
    // and ends at `samples`.
    void start_all(int level)
    {
        for (std::uint64_t channel = 0; channel < channels(); ++channel)
            add(channel, {{0, level}});
    }
    void end_all(std::int64_t samples)
    {
        for (std::uint64_t channel = 0; channel < channels(); ++channel) {
            trs::channel_store_t store = transitions().get_channel_store(channel);
            std::lock_guard<std::mutex> lock(*store.mutex);
            store.transitions->set_end(samples, store.transitions->get_end_state().level);
        }
    }

    // Replaces the markers by ones at these samples, named "M1", "M2" ...
    void set_markers(const std::vector<qint64>& samples)
    {
        std::vector<annotations::marker> records;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            annotations::marker record;
            record.id = static_cast<qint64>(i) + 1;
            record.sample = samples[i];
            record.name = "M" + std::to_string(i + 1);
            records.push_back(record);
        }
        device().get_annotations().get_markers().replace_all(records, -1, -1);
    }

    CsvChannelsIterator* channel(std::uint64_t number, const QString& name)
    {
        return new CsvChannelsIterator(static_cast<quint8>(number), name, transitions().get_iterator(number));
    }

    // A decoder whose script does nothing, named `name`, that new data never
    // starts (a run would clear the items the test writes).
    std::shared_ptr<script::decoder> add_decoder(const QString& name)
    {
        const QString file = QStringLiteral("quiet.js");
        QFile script(settings->userScriptFolder() + file);
        if (!script.exists()) {
            EXPECT_TRUE(script.open(QIODevice::WriteOnly));
            script.write("/*\n<NAME>quiet</NAME>\n*/\nfunction on_decode_signals(resume) {}\n");
            script.close();
        }
        auto decoder = device().get_script_manager().add_decoder(file);
        // Items the test places must stay: no run of the decoder may clear
        // them, neither a later one nor one that started with the decoder.
        decoder->hold_restarts(true);
        decoder->stop();
        decoder->set_script_instance_name(name);
        return decoder;
    }

    QString path(const QString& name) const { return folder.filePath(name); }

    static QByteArray read(const QString& file)
    {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly))
            return QByteArray("<missing>");
        return in.readAll();
    }
    static void write(const QString& file, const QByteArray& bytes)
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
    }

    QTemporaryDir folder;
    std::unique_ptr<AppSettings> settings;
    AppSettings* previous = nullptr;
    std::unique_ptr<Workspace> workspace;
};

} // namespace csv_test
