#pragma once

// The fixed panel at the left of the main window that holds the tools page.
// It has no title bar and cannot be closed, moved or floated by the user; it
// is shown while no workspace is open or while the current workspace's dock
// page is the tools page.

#include "global/workspace_settings/workspace_layout_set.h"
#include "highlevel/mainwindow/dock/dock_page_tools.h"
#include "vel_widgets/theme/vel_style_rules.h"

#include <QDockWidget>
#include <QMetaObject>
#include <QPointer>

#include <memory>

class Workspace;

class WorkspaceDock : public QDockWidget
{
    Q_OBJECT

public:
    // With Style_rules::carried_above neither the dock nor its page sets a
    // style sheet: the window above carries styleRules().
    explicit WorkspaceDock(QWidget* parent, Vel_widgets::Style_rules rules = Vel_widgets::Style_rules::on_self);
    ~WorkspaceDock() override;
    WorkspaceDock(const WorkspaceDock&) = delete;
    WorkspaceDock& operator=(const WorkspaceDock&) = delete;

    // Restyles the dock and its tools page from the current theme.
    void themeChanged();

    // The style rules of the dock and of its page in the current theme,
    // scoped to them by name: they hold in the dock's own sheet or in the
    // sheet of any widget above it.
    static QString styleRules();

    DockPageTools* toolsPage() { return tools_.get(); }
    Workspace* workspace() const { return workspace_; }

public slots:
    // The current workspace changed (to may be null when the last one closed).
    void workspaceChanged(Workspace* from, Workspace* to);
    // Shows the dock for the tools page (or with no workspace), hides it
    // otherwise.
    void onDockPageChanged(ws_dock_page_t page);

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    Vel_widgets::Style_rules styleRules_;
    QPointer<Workspace> workspace_;
    QWidget title_;
    // Built in the constructor once the dock has its style sheet: the page's
    // controls take it as they are built instead of being restyled after.
    std::unique_ptr<DockPageTools> tools_;
    // Only the bound workspace's page changes reach the dock.
    QMetaObject::Connection dockPageConnection_;
};
