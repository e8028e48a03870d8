#include "highlevel/mainwindow/dock/dock_page_tools.h"

#include "highlevel/workspace/script_manager.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"

#include <QWidget>

// The three script lists of the Protocols, Signal builder and Pattern
// generator sections. Everything the page does with them goes through the
// four routines below, so the lists' own widgets plug in here alone.

void DockPageTools::buildScriptLists()
{
    decoderList_ = new QWidget(protoBox_);
    builderList_ = new QWidget(sbBox_);
    ociList_ = new QWidget(pgBox_);
}

void DockPageTools::initializeScriptLists(Workspace*) {}

void DockPageTools::themeScriptLists() {}

void DockPageTools::removeDecoderFromList(script::id id)
{
    if (workspace_)
        workspace_->get_device()->get_script_manager().remove_decoder(id);
}
