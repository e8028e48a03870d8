#pragma once

// What the workspace-file fuzz target and its seed writer share: an
// offscreen application, settings and a script library in a temporary
// folder, answerers for every box, so that no window opens and nothing of
// the user's is touched, and the families whose capture rings would pass
// the fuzzer's allocation limit bound with small rings.

#include "global/app_settings.h"
#include "highlevel/workspace/device_family.h"
#include "highlevel/workspace/family_pa2.h"
#include "highlevel/workspace/family_pe6.h"
#include "highlevel/workspace/family_rm5.h"
#include "highlevel/workspace/family_vt7g.h"
#include "highlevel/workspace/message_boxes.h"
#include "highlevel/workspace/workspace_file_boxes.h"
#include "tests/common/no_secrets.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <memory>

namespace workspace_fuzz {

// Pre-trigger ring records of each capture group: the families' own rings
// (10 million records each) pass the fuzzer's allocation limit, and no
// capture runs here.
constexpr std::uint64_t small_ring_records = 4096;

template <typename Part>
std::unique_ptr<workspace_family::part> make_small(const workspace_family::context& ctx)
{
    return std::make_unique<Part>(ctx, small_ring_records);
}

class environment
{
public:
    environment(int& argc, char** argv)
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app_ = std::make_unique<QApplication>(argc, argv);
        settings_ = std::make_unique<AppSettings>(data_.path(), std::make_shared<NoSecrets>());
        AppSettings::setGlobal(settings_.get());
        QDir().mkpath(settings_->userScriptFolder());
        workspace_boxes::handlers answers;
        answers.ask_yes_no = [](const QString&) { return false; };
        answers.show_error = [](const QString&) {};
        workspace_boxes::install(answers);
        workspace_file_boxes::install([](workspace_file_boxes::box, const QString&) {});
        workspace_family::install(hw::device_t::vt7g, &make_small<workspace_family::vt7g_part>);
        workspace_family::install(hw::device_t::pa, &make_small<workspace_family::pa2_part>);
        workspace_family::install(hw::device_t::rm5x, &make_small<workspace_family::rm5_part>);
        workspace_family::install(hw::device_t::pe6, &make_small<workspace_family::pe6_part>);
    }

    QString script_folder() const { return settings_->userScriptFolder(); }

private:
    QTemporaryDir data_;
    std::unique_ptr<QApplication> app_;
    std::unique_ptr<AppSettings> settings_;
};

} // namespace workspace_fuzz
