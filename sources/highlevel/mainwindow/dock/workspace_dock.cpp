#include "highlevel/mainwindow/dock/workspace_dock.h"

#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_ui.h"
#include "vel_widgets/theme/vel_color.h"

#include <QCloseEvent>

using Vel_widgets::Vel_color;

namespace {
constexpr int workspace_dock_width = 250;
constexpr int workspace_dock_min_height = 400;
} // namespace

WorkspaceDock::WorkspaceDock(QWidget* parent, Vel_widgets::Style_rules rules)
    : QDockWidget(parent, Qt::WindowFlags())
    , styleRules_(rules)
    , title_(this)
{
    setObjectName(QStringLiteral("WorkspaceDock"));
    // The title widget and the style sheet go on while the dock is empty:
    // either restyles every widget already in it.
    // An empty title widget of height 0: no title bar is drawn.
    title_.setFixedHeight(0);
    setTitleBarWidget(&title_);
    if (styleRules_ == Vel_widgets::Style_rules::on_self)
        setStyleSheet(styleRules());
    // The page's rules are among the dock's.
    tools_ = std::make_unique<DockPageTools>(this, Vel_widgets::Style_rules::carried_above);

    setFeatures(QDockWidget::NoDockWidgetFeatures);
    setAllowedAreas(Qt::LeftDockWidgetArea);
    setContextMenuPolicy(Qt::PreventContextMenu);
    setContentsMargins(0, 0, 0, 0);
    setFixedWidth(workspace_dock_width);
    setMinimumHeight(workspace_dock_min_height);

    tools_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    tools_->setFixedWidth(workspace_dock_width);
    tools_->setMinimumHeight(workspace_dock_min_height);
    setWidget(tools_.get());
    tools_->initialize(nullptr);
}

WorkspaceDock::~WorkspaceDock()
{
    // The members leave the dock's children as they are destroyed: the
    // tools page first, then the title widget.
    disconnect(dockPageConnection_);
}

QString WorkspaceDock::styleRules()
{
    // The dock and everything in it on the background, in the text colour.
    return QStringLiteral("QDockWidget#WorkspaceDock, QDockWidget#WorkspaceDock * "
                          "{background-color: %1;border: none; color: %2;}")
               .arg(Vel_color::getColor(Vel_color::Role::Background).name(),
                    Vel_color::getColor(Vel_color::Role::Text).name()) +
           DockPageTools::styleRules();
}

void WorkspaceDock::themeChanged()
{
    if (styleRules_ == Vel_widgets::Style_rules::on_self)
        setStyleSheet(styleRules());
    tools_->themeChanged();
}

void WorkspaceDock::workspaceChanged(Workspace* from, Workspace* to)
{
    tools_->workspaceChanged(from, to);
    // Page changes of a workspace that is no longer current must not hide
    // or show the dock: only the bound one's stay connected.
    disconnect(dockPageConnection_);
    dockPageConnection_ = {};
    workspace_ = to;
    if (!to) {
        onDockPageChanged(ws_dock_page_t::tools);
        return;
    }
    onDockPageChanged(to->get_ui()->get_dock_page());
    dockPageConnection_ =
        connect(to->get_ui(), &Workspace_UI::dockPageChanged, this, &WorkspaceDock::onDockPageChanged);
}

void WorkspaceDock::onDockPageChanged(ws_dock_page_t page)
{
    setVisible(!workspace_ || page == ws_dock_page_t::tools);
}

void WorkspaceDock::closeEvent(QCloseEvent* e)
{
    if (workspace_) {
        Workspace_UI* ui = workspace_->get_ui();
        workspace_->change_display([ui] { ui->set_dock_page(ws_dock_page_t::hidden); });
    }
    e->accept();
}
