#pragma once

// What the workspace-file fuzz target and its seed writer share: an
// offscreen application, settings and a script library in a temporary
// folder, and answerers for every box, so that no window opens and nothing
// of the user's is touched.

#include "global/app_settings.h"
#include "global/secret_store.h"
#include "highlevel/workspace/message_boxes.h"
#include "highlevel/workspace/workspace_file_boxes.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <memory>

namespace workspace_fuzz {

class silent_secrets : public SecretStore
{
public:
    bool read(const QString&, QString& value, QString&) override
    {
        value.clear();
        return true;
    }
    bool write(const QString&, const QString&, QString&) override { return true; }
};

class environment
{
public:
    environment(int& argc, char** argv)
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app_ = std::make_unique<QApplication>(argc, argv);
        settings_ = std::make_unique<AppSettings>(data_.path(), std::make_shared<silent_secrets>());
        AppSettings::setGlobal(settings_.get());
        QDir().mkpath(settings_->userScriptFolder());
        workspace_boxes::handlers answers;
        answers.ask_yes_no = [](const QString&) { return false; };
        answers.show_error = [](const QString&) {};
        workspace_boxes::install(answers);
        workspace_file_boxes::install([](workspace_file_boxes::box, const QString&) {});
    }

    QString script_folder() const { return settings_->userScriptFolder(); }

private:
    QTemporaryDir data_;
    std::unique_ptr<QApplication> app_;
    std::unique_ptr<AppSettings> settings_;
};

} // namespace workspace_fuzz
