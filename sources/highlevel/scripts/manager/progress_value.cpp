/*
 * Maps byte counts to a percentage or a busy bar.
 */
#include "highlevel/scripts/manager/progress_value.h"

#include "vel_widgets/controls/vel_customprogressbar.h"

void showTransferProgress(Vel_widgets::Vel_customprogressbar* bar, qint64 bytesReceived, qint64 bytesTotal)
{
    if (bytesReceived > 0 && bytesTotal <= 0) {
        bar->setIndefinite(true);
        return;
    }
    bar->setIndefinite(false);
    // Multiplying first keeps the integer division useful: 512 of 2048 bytes give 25, not 0.
    const qint64 value = bytesReceived > 0 ? (bytesReceived * 100) / bytesTotal : 0;
    bar->setValue(static_cast<qreal>(value));
}
