#include "highlevel/mainwindow/dock/dock_page_tools.h"

#include "features/scripting/base.h"
#include "features/scripting/decoder/decoder.h"
#include "global/textformat/textformat.h"
#include "highlevel/mainwindow/dock/item_triggerposition.h"
#include "highlevel/workspace/script_manager.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "hw/drivers/driver-pa2/pa2_config.h"
#include "hw/drivers/driver-rmxg/vt7g_config.h"
#include "hw/pe6/config.h"
#include "hw/rm3/rm3_config.h"
#include "hw/rm5/config.h"
#include "vel_widgets/bubbles/vel_bubblelist.h"
#include "vel_widgets/bubbles/vel_bubbleslider.h"
#include "vel_widgets/controls/vel_infobox.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_messagebox.h"
#include "vel_widgets/controls/vel_warningbutton.h"

#include <QSignalBlocker>

#include <array>

// The incoherence warnings, the older family's summary and the page's
// questions and messages.

void DockPageTools::updateRMInfo() {}

// Overlay and builder sections.

void DockPageTools::autoUnlockSignalEditor() {}

void DockPageTools::autoUnlockSignalBuilder() {}

// Incoherence warnings: each shows or hides its button; pressing the
// button asks the user.

void DockPageTools::unsureKTSamplingRate(float) {}

void DockPageTools::onIncoherentSamplingRate(bool incoherent)
{
    warnTimings_->setVisible(incoherent && deviceType() == 3);
}

void DockPageTools::onWarningSamplingRate()
{
    askYesNo(tr("Timings incoherence"),
                                          tr("The signals displayed do not reflect device sampling rate. Adjust "
                                             "signals timings to match device configuration ?"));
}

void DockPageTools::unsureKTSamples(qint64) {}

void DockPageTools::onIncoherentMemory(bool incoherent)
{
    warnMemory_->setVisible(incoherent && deviceType() == 3);
}

void DockPageTools::onWarningMemory()
{
    askYesNo(tr("Memory incoherence"),
                                          tr("Device generator memory doesn't match displayed signals. Adapt "
                                             "signals to match device configuration ?"));
}

void DockPageTools::onIncoherentModeBusses(bool incoherent)
{
    warnBusses_->setVisible(incoherent);
}

void DockPageTools::onWarningStateModeBusses()
{
    askYesNo(
        tr("Mode incoherence"),
        tr("Some busses in this workspace are not compatible with External clock (state mode).\nRemove "
           "incompatible busses?"));
}

void DockPageTools::ensureStateModeProtocols() {}

void DockPageTools::onIncoherentModeProtocols(bool incoherent)
{
    warnProtocols_->setVisible(incoherent);
}

void DockPageTools::onWarningStateModeProtocols()
{
    const bool remove = askYesNo(
        tr("Mode incoherence"),
        tr("Some protocoles in this workspace are not compatible with External clock (state mode).\nRemove "
           "incompatible protocoles?"));
    if (!remove || !workspace_)
        return;
    // Removing changes the list: a copy is walked and the walk stops at the
    // first decoder removed.
    const auto decoders = workspace_->get_device()->get_script_manager().get_decoders();
    for (const auto& decoder : decoders) {
        if (removeIfNoStateMode(decoder))
            break;
    }
    ensureStateModeProtocols();
}

void DockPageTools::ensureStateModeTrigger() {}

void DockPageTools::onIncompatibleTrigger(bool incompatible)
{
    warnTrigger_->setVisible(incompatible);
}

void DockPageTools::onWarningStateModeTrigger()
{
    askYesNo(tr("Incompatible trigger"),
                                          tr("Timing related triggers are not compatible with external sampling "
                                             "clock (state-mode).\nDo you want to disable trigger to continue?"));
}

bool DockPageTools::askYesNo(const QString& title, const QString& text)
{
    Vel_widgets::Vel_messagebox box(Vel_widgets::Vel_messagebox::Question, title, text);
    auto* yes = new Vel_widgets::Vel_button(nullptr, Vel_widgets::Vel_icon_id::check, tr("Yes"));
    box.addButton(yes, QMessageBox::YesRole);
    box.addButton(new Vel_widgets::Vel_button(nullptr, Vel_widgets::Vel_icon_id::close, tr("No")),
                  QMessageBox::NoRole);
    box.exec();
    return box.clickedButton() == yes;
}

void DockPageTools::tellUser(int type, const QString& title, const QString& text)
{
    Vel_widgets::Vel_messagebox box(type, title, text);
    box.addButton(new Vel_widgets::Vel_button(nullptr, Vel_widgets::Vel_icon_id::check, tr("Ok")),
                  QMessageBox::AcceptRole);
    box.exec();
}
