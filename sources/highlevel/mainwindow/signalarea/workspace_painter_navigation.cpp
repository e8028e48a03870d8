#include "highlevel/mainwindow/signalarea/workspace_painter.h"

// The navigation bar, its minimap and the "Hide other channels" slot.

void WorkspacePainter::onHideOther() {}

void WorkspacePainter::buildMinimap() {}
