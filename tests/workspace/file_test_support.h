#pragma once

// What the workspace-file tests share: a temporary script library with the
// built-in UART decoder and a pattern script, the answerer of the file
// boxes, and small file helpers.

#include "workspace_fixture.h"

#include "features/scripting/decoder/builtin_scripts.h"
#include "highlevel/workspace/demo_offer.h"
#include "highlevel/workspace/workspace_file_boxes.h"
#include "scripting/script_test_support.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <mutex>
#include <vector>

namespace workspace_test {

// Notes every box a file path asks for.
class file_box_answers
{
public:
    file_box_answers()
    {
        previous_ = workspace_file_boxes::install([this](workspace_file_boxes::box which) {
            std::lock_guard<std::mutex> lock(mutex_);
            boxes_.push_back(which);
        });
    }
    ~file_box_answers() { workspace_file_boxes::install(previous_); }
    file_box_answers(const file_box_answers&) = delete;
    file_box_answers& operator=(const file_box_answers&) = delete;

    std::vector<workspace_file_boxes::box> take()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::exchange(boxes_, {});
    }

private:
    std::mutex mutex_;
    std::vector<workspace_file_boxes::box> boxes_;
    workspace_file_boxes::handler previous_;
};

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
