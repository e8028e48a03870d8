/*
 * Counts a workspace's connections to the tools page by cutting them: for each signal the receiver
 * count is read, the page's slot is disconnected, and the drop in the count is returned with the
 * signal's name. A call consumes what it measures, so a second call on the same workspace finds
 * these connections gone.
 */
#include "dock_fixture.h"

#include "highlevel/workspace/script_manager.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_ui.h"
#include "highlevel/workspace/workspace_views.h"

#include <QMetaMethod>

namespace {

// QObject's own receiver count, which is protected.
struct BindingReceiverCount : QObject
{
    static int of(const QObject* sender, const QMetaMethod& signal)
    {
        // Qt's receivers expects the string the SIGNAL macro builds: the signal code digit, then
        // the signature.
        const QByteArray name = QByteArray::number(QSIGNAL_CODE) + signal.methodSignature();
        // Access is checked on the derived class named here, but the pointer's type belongs to
        // QObject, so it applies to any sender.
        return (sender->*(&BindingReceiverCount::receivers))(name.constData());
    }
};

} // namespace

std::vector<std::pair<QString, int>> DockPageToolsProbe::dropBindingConnections(Workspace& ws)
{
    std::vector<std::pair<QString, int>> counts;
    const auto drop = [&](auto* sender, auto signal, auto slot) {
        const QMetaMethod method = QMetaMethod::fromSignal(signal);
        const int before = BindingReceiverCount::of(sender, method);
        // This removes every connection between the signal and the slot, so a doubled binding
        // counts 2. Other receivers stay and cancel out in the subtraction.
        QObject::disconnect(sender, signal, &p, slot);
        counts.emplace_back(QString::fromLatin1(method.name()), before - BindingReceiverCount::of(sender, method));
    };
    Script_manager* scripts = &ws.get_device()->get_script_manager();
    drop(&ws, &Workspace::report, &DockPageTools::onReport);
    drop(&ws, &Workspace::needUpdateStatusInfo, &DockPageTools::onNeedUpdateStatusInfo);
    drop(scripts, &Script_manager::oci_list_changed, &DockPageTools::updateButtonState);
    drop(scripts, &Script_manager::actualise_trigger_gui, &DockPageTools::updateButtonState);
    drop(ws.get_ui(), &Workspace_UI::needInitStatusInfo, &DockPageTools::onNeedInitStatusInfo);
    drop(&ws, &Workspace::bussesUpdated, &DockPageTools::ensureStateModeBusses);
    drop(&ws, &Workspace::updateToolButtonState, &DockPageTools::updateViewButtonState);
    drop(&ws, &Workspace::needWriteWSMenuState, &DockPageTools::writeWSMenuState);
    drop(&ws, &Workspace::needReadWSMenuState, &DockPageTools::readWSMenuState);
    drop(ws.get_views(), &Workspace_Views::packetModelChanged, &DockPageTools::onPacketModelChanged);
    drop(ws.get_views(), &Workspace_Views::hexModelChanged, &DockPageTools::onHexModelChanged);
    drop(ws.get_views(), &Workspace_Views::rawModelChanged, &DockPageTools::onRawModelChanged);
    return counts;
}
