/*
 * Turns clicks on a signal builder's row into signals that carry the script's id. The row starts
 * and stops nothing itself; the script's status comes back through statusChanged.
 */
#include "highlevel/mainwindow/dock/customdockwidget/builderdockitem.h"

BuilderDockItem::BuilderDockItem(QWidget* parent, quint64 script_id, const QString& name)
    : ScriptDockItem(parent, script_id, name, false)
{
}

void BuilderDockItem::statusChanged(script::status status)
{
    applyStatus(status, false);
}

void BuilderDockItem::onEditClicked()
{
    emit editBld(getId());
}

void BuilderDockItem::onRemoveClicked()
{
    emit deleteBld(getId());
}

void BuilderDockItem::onStopClicked()
{
    // isAnimating also holds while the script is stopping, so a second click then asks for a stop
    // again, not a relaunch.
    if (isAnimating())
        emit stopBld(getId());
    else
        emit relaunchBld(getId());
}

void BuilderDockItem::zoneClicked(zone target)
{
    switch (target) {
    case zone::name:
        onEditClicked();
        break;
    case zone::stop:
        onStopClicked();
        break;
    case zone::remove:
        onRemoveClicked();
        break;
    case zone::visibility:
    case zone::none:
        break;
    }
}
