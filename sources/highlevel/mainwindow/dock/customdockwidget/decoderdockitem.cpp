/*
 * Turns clicks on a decoder's row into signals with its id and shows what comes back: the run
 * status through statusChanged, shown or hidden results through visibleChanged. A click on the eye
 * only asks; the eye changes when visibleChanged is called.
 */
#include "highlevel/mainwindow/dock/customdockwidget/decoderdockitem.h"

DecoderDockItem::DecoderDockItem(QWidget* parent, quint64 script_id, const QString& name)
    : ScriptDockItem(parent, script_id, name, true)
{
}

void DecoderDockItem::statusChanged(script::status status)
{
    applyStatus(status, false);
}

void DecoderDockItem::visibleChanged(bool shown)
{
    if (shown == visible)
        return;
    visible = shown;
    update();
}

void DecoderDockItem::onEditClicked()
{
    emit editDec(getId());
}

void DecoderDockItem::onRemoveClicked()
{
    emit deleteDec(getId());
}

void DecoderDockItem::onVisibleClicked()
{
    emit tglVisible(getId());
}

void DecoderDockItem::onStopClicked()
{
    if (isAnimating())
        emit stopDec(getId());
    else
        emit relaunchDec(getId());
}

int DecoderDockItem::notchStep()
{
    // Reading the clock also restarts it, so this must run once per tick. After 25 ms, moving
    // left, the step is qRound(2.5) * -1 = -3 px.
    return timedStep(takeTickElapsed(), notchDirection());
}

void DecoderDockItem::zoneClicked(zone target)
{
    switch (target) {
    case zone::visibility:
        onVisibleClicked();
        break;
    case zone::name:
        onEditClicked();
        break;
    case zone::stop:
        onStopClicked();
        break;
    case zone::remove:
        onRemoveClicked();
        break;
    case zone::none:
        break;
    }
}
