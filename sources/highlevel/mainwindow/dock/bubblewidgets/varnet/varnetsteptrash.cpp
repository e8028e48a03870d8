/*
 * Turns a drop of a dragged step or event into remove_step or remove_event, leaving the model
 * untouched. Entering drags are checked through accepts(), which also decides whether the lid icon
 * opens; the drop decodes the payload again and emits only if it passes the same test.
 */
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnetsteptrash.h"

#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnet_resources.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnetdragpayload.h"

#include <QDragEnterEvent>
#include <QMimeData>

namespace {

const QString trash_closed = QStringLiteral(":/icons/434343/trashcan");
const QString trash_open = QStringLiteral(":/icons/434343/trashcan_open");

// A step payload naming a step, or an event payload of a removable event.
bool trash_takes(const std::optional<VarnetDragPayload>& payload, bool event)
{
    if (!payload) {
        return false;
    }
    const VarnetDragPayload& p = *payload;
    if (!event) {
        return p.step >= 0;
    }
    // The kind must lie in 2 to 5, so an event payload of kind 1 or 6 is refused even with valid
    // indexes.
    return p.step >= 0 && p.event >= 0 && p.kind >= 2 && p.kind <= 5;
}

} // namespace

VarnetStepTrash::VarnetStepTrash(QWidget* parent) : QPushButton(parent)
{
    varnet::register_resources();
    setAccessibleName(QStringLiteral("VarnetStepTrash"));
    setFixedSize(150, 150);
    setIconSize(QSize(100, 100));
    setMouseTracking(true);
    setAcceptDrops(true);
    setIcon(QIcon(trash_closed));
}

bool VarnetStepTrash::accepts(const QMimeData* data)
{
    // The step format is tested first, so data carrying both formats is judged as a step;
    // dropEvent keeps the same order.
    if (data->hasFormat(VarnetDragPayload::step_mime)) {
        return trash_takes(VarnetDragPayload::fromBytes(data->data(VarnetDragPayload::step_mime)), false);
    }
    if (data->hasFormat(VarnetDragPayload::event_mime)) {
        return trash_takes(VarnetDragPayload::fromBytes(data->data(VarnetDragPayload::event_mime)), true);
    }
    return false;
}

void VarnetStepTrash::dragEnterEvent(QDragEnterEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (!data->hasFormat(VarnetDragPayload::step_mime) && !data->hasFormat(VarnetDragPayload::event_mime)) {
        event->ignore();
        return;
    }
    if (accepts(data)) {
        setIcon(QIcon(trash_open));
        event->accept();
    } else {
        event->ignore();
    }
}

void VarnetStepTrash::dragMoveEvent(QDragMoveEvent* event)
{
    // No check is needed here, as Qt sends move events only after the enter event was accepted.
    event->accept();
}

void VarnetStepTrash::dragLeaveEvent(QDragLeaveEvent* event)
{
    setIcon(QIcon(trash_closed));
    event->accept();
}

void VarnetStepTrash::dropEvent(QDropEvent* event)
{
    // Qt sends no leave event after a drop, so the closed icon has to be restored here as well.
    setIcon(QIcon(trash_closed));
    const QMimeData* data = event->mimeData();
    if (data->hasFormat(VarnetDragPayload::step_mime)) {
        const auto p = VarnetDragPayload::fromBytes(data->data(VarnetDragPayload::step_mime));
        if (trash_takes(p, false)) {
            emit remove_step(p->step);
        }
        // The event is accepted whatever the payload holds; a refused payload only means that no
        // signal goes out.
        event->accept();
    } else if (data->hasFormat(VarnetDragPayload::event_mime)) {
        const auto p = VarnetDragPayload::fromBytes(data->data(VarnetDragPayload::event_mime));
        if (trash_takes(p, true)) {
            emit remove_event(p->step, p->event);
        }
        event->accept();
    } else {
        event->ignore();
    }
}
