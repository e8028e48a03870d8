#pragma once

#include <QtGlobal>

namespace Vel_widgets {
class Vel_customprogressbar;
}

// Shows a transfer's progress on a bar: the percentage when the size is
// known, a busy bar while it is not (the answer does not tell its size).
void showTransferProgress(Vel_widgets::Vel_customprogressbar* bar, qint64 bytesReceived, qint64 bytesTotal);
