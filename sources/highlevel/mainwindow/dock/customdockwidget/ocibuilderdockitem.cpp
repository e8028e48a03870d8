/*
 * Passes clicks on the name and remove zones on as signals with the script's id; the status
 * display is left to the shared row.
 */
#include "highlevel/mainwindow/dock/customdockwidget/ocibuilderdockitem.h"

OCIBuilderDockItem::OCIBuilderDockItem(QWidget* parent, quint64 script_id, const QString& name)
    : ScriptDockItem(parent, script_id, name, false)
{
}

void OCIBuilderDockItem::statusChanged(script::status status)
{
    applyStatus(status, true);
}

void OCIBuilderDockItem::onEditClicked()
{
    emit editBld(getId());
}

void OCIBuilderDockItem::onRemoveClicked()
{
    emit deleteBld(getId());
}

void OCIBuilderDockItem::zoneClicked(zone target)
{
    switch (target) {
    case zone::name:
        onEditClicked();
        break;
    case zone::remove:
        onRemoveClicked();
        break;
    // This row has neither an eye nor a stop zone, so painting does not make these the hover
    // target.
    case zone::visibility:
    case zone::stop:
    case zone::none:
        break;
    }
}
