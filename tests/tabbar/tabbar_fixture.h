#pragma once

// A tab bar over demo workspaces, with an isolated settings store and a
// scripted answer to the save question before a tab closes.

#include "common/demo_workspaces.h"
#include "common/no_secrets.h"
#include "global/app_settings.h"
#include "highlevel/mainwindow/tabbar/workspace_tabbar.h"
#include "highlevel/workspace/workspace.h"

#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>

namespace tabbar_test {

using namespace demo_workspaces;

// The tab bar with its close question answered from a queue (0 save and
// close, 1 close without save, 2 cancel) and each question recorded.
class AnsweredTabBar : public WorkspaceTabBar
{
public:
    AnsweredTabBar() : WorkspaceTabBar(nullptr) {}

    std::deque<int> answers;
    QStringList questions;

protected:
    int askSaveBeforeClose(const QString& text) override
    {
        questions << text;
        if (answers.empty())
            return 2;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

// Runs a file command of the bar (they run on a worker) and waits for its
// end: the outcome it reported; false when it did not start.
inline bool finished(WorkspaceTabBar& bar, const std::function<bool()>& command)
{
    QSignalSpy ended(&bar, &WorkspaceTabBar::fileFinished);
    if (!command())
        return false;
    if (ended.isEmpty() && !ended.wait(60000))
        return false;
    return ended.count() == 1 && ended.first().first().toBool();
}

class TabBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        environment();
        ASSERT_TRUE(folder.isValid());
        settings = std::make_unique<AppSettings>(folder.path(), std::make_shared<NoSecrets>());
        AppSettings::setGlobal(settings.get());
        bar = std::make_unique<AnsweredTabBar>();
    }
    void TearDown() override
    {
        bar.reset();
        AppSettings::setGlobal(nullptr);
    }

    // A new demo workspace with a display name, unsaved, added to the bar.
    Workspace* add(const QString& name, const QString& serial = kt2_demo)
    {
        auto* ws = new Workspace(serial, nullptr);
        WorkspaceFileSet info;
        info.name = name;
        ws->set_file_info(info);
        bar->onAdd(ws);
        return ws;
    }

    QString path(const QString& name) const { return folder.path() + QLatin1Char('/') + name; }

    QTemporaryDir folder;
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<AnsweredTabBar> bar;
};

} // namespace tabbar_test
