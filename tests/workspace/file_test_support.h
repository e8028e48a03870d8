#pragma once

// What the workspace-file tests share: a temporary script library with the
// built-in UART decoder and a pattern script, the answerer of the file
// boxes, and small file helpers.

#include "workspace_fixture.h"

#include "features/scripting/decoder/builtin_scripts.h"
#include "highlevel/workspace/demo_offer.h"
#include "highlevel/workspace/workspace_file.h"
#include "highlevel/workspace/workspace_file_boxes.h"
#include "hw/drivers/driver-pa2/pa2_config.h"
#include "hw/drivers/driver-rmxg/vt7g_config.h"
#include "hw/kt/kt_config.h"
#include "hw/pe6/config.h"
#include "hw/rm3/rm3_config.h"
#include "hw/rm5/config.h"
#include "scripting/script_test_support.h"

#include <QBuffer>
#include <QByteArray>
#include <QDataStream>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace workspace_test {

// Notes every box a file path asks for, and the text it gives with it.
class file_box_answers
{
public:
    file_box_answers()
    {
        previous_ =
            workspace_file_boxes::install([this](workspace_file_boxes::box which, const QString& text) {
                std::lock_guard<std::mutex> lock(mutex_);
                boxes_.push_back(which);
                details_.push_back(text);
            });
    }
    ~file_box_answers() { workspace_file_boxes::install(previous_); }
    file_box_answers(const file_box_answers&) = delete;
    file_box_answers& operator=(const file_box_answers&) = delete;

    std::vector<workspace_file_boxes::box> take()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        details_.clear();
        return std::exchange(boxes_, {});
    }
    // The texts of the boxes not taken yet, in order.
    std::vector<QString> details() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return details_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<workspace_file_boxes::box> boxes_;
    std::vector<QString> details_;
    workspace_file_boxes::handler previous_;
};

// A value as the workspace file streams it.
template <typename T>
QByteArray streamed(const T& value)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QDataStream s(&buffer);
    workspace_file::prepare(s);
    s << value;
    return bytes;
}

// The configuration records of the bound family, as their byte forms.
inline std::pair<std::vector<std::uint8_t>, std::vector<std::uint8_t>> config_bytes(Workspace_device& d)
{
    std::vector<std::uint8_t> now;
    std::vector<std::uint8_t> taken;
    switch (d.get_type()) {
    case hw::device_t::kt:
        kt::serialize(d.get_kt_config(), now);
        kt::serialize(d.get_kt_capture_config(), taken);
        break;
    case hw::device_t::rm3x:
        rm3::serialize(d.get_rm3x_config(), now);
        rm3::serialize(d.get_rm3x_capture_config(), taken);
        break;
    case hw::device_t::vt7g:
        vt7g::serialize(d.get_vt7g_config(), now);
        vt7g::serialize(d.get_vt7g_capture_config(), taken);
        break;
    case hw::device_t::pa:
        d.get_pa2_config().serialize(now);
        d.get_pa2_capture_config().serialize(taken);
        break;
    case hw::device_t::rm5x:
        rm5::serialize(d.get_rm5x_config(), now);
        rm5::serialize(d.get_rm5x_capture_config(), taken);
        break;
    case hw::device_t::pe6:
        pe6::serialize(d.get_pe6_config(), now);
        pe6::serialize(d.get_pe6_capture_config(), taken);
        break;
    default:
        break;
    }
    return {now, taken};
}

inline QByteArray file_bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool put_file(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A library with uart.js (built in) and a pattern-generator script, the
// demo offer off, and answerers for every box.
class file_fixture : public script_test::library_folder_fixture
{
protected:
    void SetUp() override
    {
        library_folder_fixture::SetUp();
        ASSERT_TRUE(dir.isValid());
        script::register_builtin_scripts();
        QFile uart(script::builtin_scripts_folder() + QStringLiteral("uart.js"));
        ASSERT_TRUE(uart.open(QIODevice::ReadOnly));
        write_script(QStringLiteral("uart.js"), uart.readAll());
        write_script(QStringLiteral("pattern.js"), "function on_pattern_generate() {}\n");
        ZelvaroSet set = settings->getZelvaroSet();
        set.enable_demo_workspace = false;
        settings->setZelvaroSet(set);
        previous_offer = demo_offer::install([](Workspace&) {});
    }

    void TearDown() override
    {
        demo_offer::install(previous_offer);
        library_folder_fixture::TearDown();
    }

    QString path(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }

    // A bare workspace loaded from the file; null when loadFile said false.
    static std::unique_ptr<Workspace> load(const QString& file)
    {
        auto workspace = std::make_unique<Workspace>(nullptr);
        if (!workspace->loadFile(file)) {
            return nullptr;
        }
        return workspace;
    }

    QTemporaryDir dir;
    box_answers boxes;
    file_box_answers file_boxes;
    demo_offer::runner previous_offer;
};

} // namespace workspace_test
