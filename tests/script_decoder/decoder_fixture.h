#pragma once

#include "common/no_secrets.h"
#include "common/wait_until.h"
#include "features/extended_channels/vac_manager.h"
#include "features/scripting/decoder/decoder.h"
#include "features/trs/manager.h"
#include "features/views_storage/decitems/global_store.h"
#include "features/views_storage/hex_datastorage.h"
#include "features/views_storage/packetdata/packet_storage.h"
#include "features/views_storage/raw_datastorage.h"
#include "global/app_settings.h"
#include "global/secret_store.h"
#include "vel_cpp/utils/vel_semaphore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <ostream>
#include <utility>
#include <vector>

// Readable QString values in test failures.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace decoder_test {

struct console_line
{
    QString message;
    std::int64_t sample;
    int level;
};

// Collects script console lines, which may come from any thread.
class console_log
{
public:
    script::console::append_callback callback()
    {
        return [this](const QString& msg, const QString&, std::int64_t sample, int level) {
            std::lock_guard<std::mutex> lock(mutex);
            lines.push_back({msg, sample, level});
        };
    }

    std::vector<console_line> all() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return lines;
    }

    QStringList messages() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        QStringList result;
        for (const console_line& line : lines)
            result << line.message;
        return result;
    }

    bool contains(const QString& part) const
    {
        for (const QString& message : messages()) {
            if (message.contains(part))
                return true;
        }
        return false;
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

// Polls the condition; false only when it stayed false for the whole limit.
template <typename Condition>
bool wait_until(Condition condition, int limit_ms = test_wait::generous_ms)
{
    return test_wait::until(condition, limit_ms);
}

// A transition to write into a channel.
struct edge
{
    std::uint64_t sample;
    int level;
};

// A temporary script library, the stores of one workspace and a decoder
// over them, made on demand for a script file of the library.
class decoder_fixture : public ::testing::Test
{
protected:
    static constexpr std::uint64_t channels = 4;

    void SetUp() override
    {
        ASSERT_TRUE(data.isValid());
        settings = std::make_unique<AppSettings>(data.path(), std::make_shared<NoSecrets>());
        AppSettings::setGlobal(settings.get());
        folder = settings->userScriptFolder();
        ASSERT_TRUE(QDir().mkpath(folder));
        transitions.set_sampling_period(1e-6);
    }

    void TearDown() override
    {
        dec.reset();
        AppSettings::setGlobal(nullptr);
    }

    void write_script(const QString& name, const QByteArray& text) const
    {
        QFile file(folder + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    QVector<QColor> colors() const
    {
        QVector<QColor> list;
        for (std::uint64_t i = 0; i < transitions.channels_count(); ++i)
            list << QColor::fromRgb(0x10 * static_cast<int>(i), 0xA0, 0xFF);
        return list;
    }

    std::unique_ptr<script::decoder> make_decoder(const QString& file_name)
    {
        return make_decoder(file_name, vacs);
    }

    std::unique_ptr<script::decoder> make_decoder(const QString& file_name, vac::manager& channels)
    {
        return make_decoder(file_name, channels, log.callback());
    }

    // With a console of the test's own; the lines come on the script's thread
    // while the call waits for the callback.
    std::unique_ptr<script::decoder> make_decoder(const QString& file_name, vac::manager& channels,
                                                  script::console::append_callback console)
    {
        return std::make_unique<script::decoder>(file_name, std::move(console), QStringLiteral("VT7M"),
                                                 &transitions, &progress, hex, packets, raw, items, colors(),
                                                 channels);
    }

    void use_decoder(const QString& file_name) { dec = make_decoder(file_name); }

    // Runs script code as the body of a function on the decoder's engine,
    // as if the decoder's script called it.
    // A decoder made here starts no run of its own: what was written before
    // has been reported first.
    QScriptValue call(const QString& body, std::uint32_t limit_ms = test_wait::generous_ms)
    {
        if (!dec) {
            settle();
            use_decoder(QStringLiteral("none.js"));
        }
        return dec->get_engine().run(false, QStringLiteral("function f() {\n") + body + QStringLiteral("\n}"),
                                     QStringLiteral("f"), vel::timeout{limit_ms, false});
    }

    // As call(), while this thread serves the events that the virtual analog
    // channels' manager waits for.
    QScriptValue call_serving_events(const QString& body)
    {
        if (!dec) {
            settle();
            use_decoder(QStringLiteral("none.js"));
        }
        auto answer = std::async(std::launch::async, [&] { return call(body); });
        while (answer.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return answer.get();
    }

    // Writes the edges of one channel and ends it at end_sample.
    void write_channel(std::uint64_t channel, const std::vector<edge>& edges, std::int64_t end_sample)
    {
        trs::store* store = transitions.get_channel_store(channel).transitions;
        int level = 0;
        for (const edge& e : edges) {
            store->add(e.sample, e.level);
            level = e.level;
        }
        store->set_end(end_sample, static_cast<std::uint8_t>(level));
    }

    // Waits until the store's watcher has reported everything written so
    // far, so that no report can start a decoder made afterwards.
    void settle() { transitions.wait_until_watched(); }

    std::vector<script::dec_item> stored_items()
    {
        std::vector<script::dec_item> list;
        for (decitems::iterator& it : items.iterators()) {
            it.seek(0, 0);
            for (;;) {
                if (auto item = it.current())
                    list.push_back(*item);
                if (!it.has_next())
                    break;
                it.next(-1);
            }
        }
        return list;
    }

    QTemporaryDir data;
    std::unique_ptr<AppSettings> settings;
    QString folder;
    console_log log;
    vel::semaphore progress{1, 0};
    vel::semaphore data_ready{1, 0};
    trs::manager transitions{channels, &data_ready};
    HexDatastorage hex;
    PacketStorage packets;
    RawDatastorage raw;
    decitems::global_store items;
    vac::manager vacs;
    std::unique_ptr<script::decoder> dec;
};

} // namespace decoder_test
