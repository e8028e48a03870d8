#include "highlevel/mainwindow/dock/dock_page_tools.h"

#include "highlevel/mainwindow/dock/customdockwidget/decoderdocklistwidget.h"
#include "highlevel/mainwindow/dock/customdockwidget/ocibuilderdocklistwidget.h"
#include "highlevel/mainwindow/dock/customdockwidget/scriptbuilderdocklistwidget.h"
#include "highlevel/scripts/wizard/decoder/decoderwizard.h"
#include "highlevel/workspace/script_manager.h"
#include "highlevel/workspace/workspace_device.h"
#include "vel_widgets/sections/vel_toolbox.h"

#include <QWidget>

// The three script lists of the Protocols, Signal builder and Pattern
// generator sections. Everything the page does with them goes through the
// four routines below.

void DockPageTools::connectScriptLists()
{
    auto* decoders = static_cast<ScriptDockListWidget*>(decoderList_);
    auto* builders = static_cast<ScriptDockListWidget*>(builderList_);
    auto* patterns = static_cast<ScriptDockListWidget*>(ociList_);
    // A list that grows or shrinks resizes its section.
    connect(decoders, &ScriptDockListWidget::sizeAdjusted, protoBox_, &Vel_widgets::Vel_toolbox::adjustSize);
    connect(builders, &ScriptDockListWidget::sizeAdjusted, sbBox_, &Vel_widgets::Vel_toolbox::adjustSize);
    connect(patterns, &ScriptDockListWidget::sizeAdjusted, pgBox_, &Vel_widgets::Vel_toolbox::adjustSize);
    // Every refresh of the decoders checks them against the sampling clock.
    connect(decoders, &ScriptDockListWidget::sizeAdjusted, this, &DockPageTools::ensureStateModeProtocols);
}

void DockPageTools::initializeScriptLists(Workspace* ws)
{
    for (QWidget* list : {decoderList_, builderList_, ociList_})
        static_cast<ScriptDockListWidget*>(list)->initialize(ws);
    // The state-mode warnings describe the workspace now bound, or none.
    ensureStateModeProtocols();
    ensureStateModeTrigger();
}

void DockPageTools::themeScriptLists()
{
    for (QWidget* list : {decoderList_, builderList_, ociList_})
        static_cast<ScriptDockListWidget*>(list)->themeChanged();
}

void DockPageTools::removeDecoderFromList(script::id id)
{
    // The list is always bound to the page's workspace; it asks the user.
    static_cast<DecoderDockListWidget*>(decoderList_)->onDecoderRemove(id);
}
